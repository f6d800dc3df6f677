/*
 * Keeps the sinks connected to an object's event interfaces, calls them, and answers the
 * enumerations COM clients ask for. Advise stores a sink's answer to the point's interface under a
 * cookie, FireDispatch calls a copy of that list, and Unadvise takes an entry out again. Both
 * enumerations copy raw pointers into a SnapshotEnumerator, which takes its own references, so
 * later changes to the lists do not reach it. References to a point are counted on its container,
 * so holding a point holds the whole object.
 */
#include "ConnectionPoint.h"

#include "Module.h"
#include "SimpleObject.h"

#include <olectl.h>

#include <new>

namespace com {
namespace {

// These members are called by clients directly, outside any exception barrier: an
// allocation that fails is their answer E_OUTOFMEMORY, never an exception through the
// vtable.
template <class Work>
HRESULT OutOfMemoryAnswered(Work&& work) noexcept {
    // Only bad_alloc becomes an answer; anything else that work throws meets the noexcept and ends
    // the process.
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// A snapshot enumerator over owned interface references (IEnumConnections,
// IEnumConnectionPoints). `Traits` reaches the interface inside an item. A client may
// hold it after the object is gone, so it keeps the module loaded itself.
template <class Enum, class Item, class Traits>
class SnapshotEnumerator final : public SimpleObject<Enum> {
public:
    // Takes a reference to each item's interface.
    explicit SnapshotEnumerator(std::vector<Item> items) : items_(std::move(items)) {
        // The vector holds raw pointers, so the counts are taken by hand, and only once the vector
        // is in place: an allocation that fails earlier leaves no reference to undo.
        for (Item& item : items_) Traits::Unknown(item)->AddRef();
    }
    ~SnapshotEnumerator() override {
        for (Item& item : items_) Traits::Unknown(item)->Release();
    }

    STDMETHODIMP Next(ULONG count, Item* out, ULONG* fetched) override {
        // A client asking for a single item may leave out fetched, since S_OK or S_FALSE already
        // tells it whether one came.
        if (!out || (count > 1 && !fetched)) return E_POINTER;
        ULONG given = 0;
        for (; given < count && position_ < items_.size(); ++given, ++position_) {
            out[given] = items_[position_];
            Traits::Unknown(out[given])->AddRef();
        }
        if (fetched) *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override {
        // position_ never passes the size, so this cannot wrap. With three items and position_ at
        // 1, left is 2: Skip(5) stops at 3 with S_FALSE, Skip(2) stops there too but with S_OK.
        const size_t left = items_.size() - position_;
        position_ += count < left ? count : left;
        return count <= left ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override {
        position_ = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(Enum** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return OutOfMemoryAnswered([&] {
            // Copying the vector copies pointers, not counts; the constructor adds the clone's own
            // references, so either enumerator can go first.
            auto* copy = new SnapshotEnumerator(items_);
            copy->position_ = position_;
            *out = copy;
            return S_OK;
        });
    }

private:
    std::vector<Item> items_;
    size_t position_ = 0;
    ModuleLock moduleLock_;
};

struct ConnectionTraits {
    static IUnknown* Unknown(const CONNECTDATA& item) { return item.pUnk; }
};
struct PointTraits {
    static IUnknown* Unknown(IConnectionPoint* item) { return item; }
};
using ConnectionEnumerator = SnapshotEnumerator<IEnumConnections, CONNECTDATA, ConnectionTraits>;
using PointEnumerator = SnapshotEnumerator<IEnumConnectionPoints, IConnectionPoint*, PointTraits>;

// Hands an enumerator over `items` (one reference) to an out parameter.
template <class Made, class Enum, class Item>
HRESULT HandOut(std::vector<Item> items, Enum** out) {
    *out = new Made(std::move(items));
    return S_OK;
}

}  // namespace

std::vector<ComPtr<IUnknown>> ConnectionPoint::Sinks() const {
    std::vector<ComPtr<IUnknown>> sinks;
    for (const Connection& connection : connections_) sinks.push_back(connection.sink);
    return sinks;
}

void ConnectionPoint::FireDispatch(DISPID id) const {
    // A sink that an earlier handler disconnects is still called in this round, kept alive by the
    // snapshot; one connected meanwhile waits for the next event.
    for (const ComPtr<IUnknown>& sink : Sinks()) {
        auto dispatch = sink.As<IDispatch>();
        if (!dispatch) continue;
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
    }
}

STDMETHODIMP ConnectionPoint::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // IConnectionPointContainer is refused here although the count is shared; clients reach the
    // container through GetConnectionPointContainer.
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IConnectionPoint)) return E_NOINTERFACE;
    *out = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP ConnectionPoint::GetConnectionInterface(IID* iid) {
    if (!iid) return E_POINTER;
    *iid = iid_;
    return S_OK;
}

STDMETHODIMP ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
    if (!container) return E_POINTER;
    *container = container_;
    container_->AddRef();
    return S_OK;
}

STDMETHODIMP ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (cookie) *cookie = 0;
    if (!sink || !cookie) return E_POINTER;
    ComPtr<IUnknown> answered;
    if (FAILED(sink->QueryInterface(iid_, answered.PutVoid())) || !answered) return CONNECT_E_CANNOTCONNECT;
    return OutOfMemoryAnswered([&] {
        // Cookies start at 1, so the 0 set on entry means no connection. The counter moves only
        // after push_back succeeds, and Unadvise gives no number back: after cookies 1 and 2,
        // dropping 1 still makes the next one 3.
        connections_.push_back({nextCookie_, answered});
        *cookie = nextCookie_++;
        return S_OK;
    });
}

STDMETHODIMP ConnectionPoint::Unadvise(DWORD cookie) {
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        if (it->cookie == cookie) {
            const ComPtr<IUnknown> leaving = it->sink;  // released after the list is consistent
            connections_.erase(it);
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

STDMETHODIMP ConnectionPoint::EnumConnections(IEnumConnections** connections) {
    if (!connections) return E_POINTER;
    *connections = nullptr;
    return OutOfMemoryAnswered([&] {
        std::vector<CONNECTDATA> items;
        // These pointers are borrowed: connections_ holds the references until the enumerator's
        // constructor adds its own.
        for (const Connection& connection : connections_) items.push_back({connection.sink.Get(), connection.cookie});
        return HandOut<ConnectionEnumerator>(std::move(items), connections);
    });
}

STDMETHODIMP ConnectionPointContainer::EnumConnectionPoints(IEnumConnectionPoints** points) {
    if (!points) return E_POINTER;
    *points = nullptr;
    return OutOfMemoryAnswered([&] {
        return HandOut<PointEnumerator>(std::vector<IConnectionPoint*>(points_.begin(), points_.end()), points);
    });
}

STDMETHODIMP ConnectionPointContainer::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
    if (!point) return E_POINTER;
    *point = nullptr;
    // If two points carry the same interface, the one added first is found.
    for (ConnectionPoint* candidate : points_) {
        if (IsEqualIID(candidate->Interface(), iid)) {
            *point = candidate;
            candidate->AddRef();
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

}  // namespace com
