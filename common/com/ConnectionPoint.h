// Outgoing interfaces of an apartment-threaded object: one ConnectionPoint per event
// interface with its connected sinks, and the IConnectionPointContainer that finds
// them. The points live inside their object and share its reference count.
#pragma once

#include "ComPtr.h"

#include <ocidl.h>

#include <vector>

namespace com {

class ConnectionPoint final : public IConnectionPoint {
public:
    // `container` is the owning object's container interface: the point's references
    // are the owner's, and GetConnectionPointContainer answers it.
    ConnectionPoint(IConnectionPointContainer* container, REFIID iid) : container_(container), iid_(iid) {}
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;

    const IID& Interface() const { return iid_; }

    // The connected sinks in connection order, as a snapshot: a sink may disconnect
    // while it is being called.
    std::vector<ComPtr<IUnknown>> Sinks() const;
    // Calls every sink's IDispatch::Invoke with `id`, no arguments, DISPATCH_METHOD and
    // the user's default locale; the results are ignored.
    void FireDispatch(DISPID id) const;
    // Releases every sink (the owner is going away).
    void DisconnectAll() { connections_.clear(); }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return container_->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return container_->Release(); }

    // IConnectionPoint
    STDMETHODIMP GetConnectionInterface(IID* iid) override;
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override;
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
    STDMETHODIMP Unadvise(DWORD cookie) override;
    STDMETHODIMP EnumConnections(IEnumConnections** connections) override;

private:
    struct Connection {
        DWORD cookie;
        ComPtr<IUnknown> sink;  // as the sink answered the point's interface
    };

    IConnectionPointContainer* container_;
    IID iid_;
    std::vector<Connection> connections_;
    DWORD nextCookie_ = 1;
};

// The container half. An object derives from it, answers IConnectionPointContainer in
// its QueryInterface, and lists its points (members of the object) once.
class ConnectionPointContainer : public IConnectionPointContainer {
public:
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) override;
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

protected:
    void AddConnectionPoint(ConnectionPoint* point) { points_.push_back(point); }

private:
    std::vector<ConnectionPoint*> points_;
};

}  // namespace com
