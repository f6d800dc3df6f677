// An outgoing interface that a class declares in its type library but never fires:
// clients can find its connection point, advise and unadvise as COM requires, and no
// call ever reaches their sinks. Embedded in the object that answers
// IConnectionPointContainer with it; every reference counts on that object.
#pragma once

#include "ConnectionPoint.h"
#include "Object.h"

#include <olectl.h>

namespace com {

class SilentEventSource final : public ConnectionPointContainer {
public:
    // `owner` is the object this source is part of; its controlling unknown (which may
    // be an aggregating outer object) owns every reference.
    SilentEventSource(const ObjectRoot& owner, REFIID events) : owner_(owner), point_(this, events) {
        AddConnectionPoint(&point_);
    }
    SilentEventSource(const SilentEventSource&) = delete;
    SilentEventSource& operator=(const SilentEventSource&) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        return owner_.ControllingUnknown()->QueryInterface(iid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return owner_.ControllingUnknown()->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return owner_.ControllingUnknown()->Release(); }

    // Drops every advised sink (the owner's final release).
    void DisconnectAll() { point_.DisconnectAll(); }

private:
    const ObjectRoot& owner_;
    ConnectionPoint point_;
};

}  // namespace com
