// An outgoing interface that a class declares in its type library but never fires:
// clients can find its connection point, advise and unadvise as COM requires, and no
// call ever reaches their sinks. Embedded in the object that answers
// IConnectionPointContainer with it; every reference counts on that object.
#pragma once

#include "ComPtr.h"
#include "Object.h"

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <vector>

namespace com {

class SilentEventSource final : public IConnectionPointContainer {
public:
    // `owner` is the object this source is part of; its controlling unknown (which may
    // be an aggregating outer object) owns every reference.
    SilentEventSource(const ObjectRoot& owner, REFIID events) : owner_(owner), point_(this, events) {}
    SilentEventSource(const SilentEventSource&) = delete;
    SilentEventSource& operator=(const SilentEventSource&) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        return owner_.ControllingUnknown()->QueryInterface(iid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return owner_.ControllingUnknown()->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return owner_.ControllingUnknown()->Release(); }

    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** out) override;
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** out) override;

    // Drops every advised sink (the owner's final release).
    void DisconnectAll() { point_.sinks.clear(); }

private:
    struct Point final : IConnectionPoint {
        Point(SilentEventSource* source, REFIID events) : source(source), events(events) {}

        STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
        STDMETHODIMP_(ULONG) AddRef() override { return source->AddRef(); }
        STDMETHODIMP_(ULONG) Release() override { return source->Release(); }

        STDMETHODIMP GetConnectionInterface(IID* iid) override;
        STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** out) override;
        STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
        STDMETHODIMP Unadvise(DWORD cookie) override;
        STDMETHODIMP EnumConnections(IEnumConnections** out) override;

        SilentEventSource* source;
        IID events;
        struct Sink {
            DWORD cookie;
            ComPtr<IUnknown> sink;
        };
        std::vector<Sink> sinks;
        DWORD lastCookie = 0;
    };

    const ObjectRoot& owner_;
    Point point_;
};

}  // namespace com
