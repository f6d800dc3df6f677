/*
 * Keeps the connection records of an event source with a single connection point. A client gets
 * the point from FindConnectionPoint or EnumConnectionPoints; Advise then stores its sink under a
 * new cookie, Unadvise drops it by that cookie, and EnumConnections lists what is stored. Both
 * enumerators come from one template that works on a copied list, so connections made or dropped
 * later do not disturb a walk in progress.
 */
#include "SilentEventSource.h"

#include "Module.h"

#include <new>
#include <utility>

namespace com {
namespace {

// IEnumConnectionPoints and IEnumConnections over a snapshot taken when the enumerator
// was made; each item holds its own reference.
template <class Enum, class Item, const IID& EnumIid>
class Snapshot final : public Enum {
public:
    // Takes over one reference per item and adds none itself: whoever fills the list must call
    // AddRef on each item first, because the destructor releases them all.
    explicit Snapshot(std::vector<Item> items, size_t position = 0) : items_(std::move(items)), position_(position) {}
    ~Snapshot() {
        for (Item& item : items_) Unknown(item)->Release();
    }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, EnumIid)) return E_NOINTERFACE;
        *out = static_cast<Enum*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&references_); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    STDMETHODIMP Next(ULONG wanted, Item* out, ULONG* fetched) override {
        if (!out) return E_POINTER;
        // Without `fetched`, a caller asking for several items could not tell how many slots of a
        // short answer are filled.
        if (wanted > 1 && !fetched) return E_INVALIDARG;
        ULONG count = 0;
        // With three items and position 2, Next(5) fills one slot, reports 1 and answers S_FALSE;
        // the caller must release each item it receives.
        for (; count < wanted && position_ < items_.size(); ++count, ++position_) {
            out[count] = items_[position_];
            Unknown(out[count])->AddRef();
        }
        if (fetched) *fetched = count;
        return count == wanted ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override {
        const size_t left = items_.size() - position_;
        // Stops at the end: with three items and position 1, Skip(5) moves by 2 to position 3 and
        // answers S_FALSE.
        position_ += count < left ? count : left;
        return count <= left ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override {
        position_ = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(Enum** out) override {
        if (!out) return E_POINTER;
        // The clone's destructor will release the whole list, including items already passed,
        // which Reset can bring back. So each item gets a second reference before the copy, taken
        // back if the allocation fails.
        for (Item& item : items_) Unknown(item)->AddRef();
        *out = new (std::nothrow) Snapshot(items_, position_);
        if (!*out)
            for (Item& item : items_) Unknown(item)->Release();
        return *out ? S_OK : E_OUTOFMEMORY;
    }

private:
    // The two overloads let the template count references for either item type.
    static IUnknown* Unknown(IConnectionPoint* point) { return point; }
    static IUnknown* Unknown(const CONNECTDATA& data) { return data.pUnk; }

    std::vector<Item> items_;
    size_t position_;
    // Starts with the creator's reference, so a new enumerator goes into `out` without an AddRef.
    LONG references_ = 1;
    ModuleLock moduleLock_;
};

using PointEnumerator = Snapshot<IEnumConnectionPoints, IConnectionPoint*, IID_IEnumConnectionPoints>;
using ConnectionEnumerator = Snapshot<IEnumConnections, CONNECTDATA, IID_IEnumConnections>;

}  // namespace

STDMETHODIMP SilentEventSource::EnumConnectionPoints(IEnumConnectionPoints** out) {
    if (!out) return E_POINTER;
    // This reference belongs to the enumerator's one item; it is given back below if no enumerator
    // could be made.
    point_.AddRef();
    *out = new (std::nothrow) PointEnumerator({&point_});
    if (!*out) point_.Release();
    return *out ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP SilentEventSource::FindConnectionPoint(REFIID iid, IConnectionPoint** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, point_.events)) return CONNECT_E_NOCONNECTION;
    *out = &point_;
    point_.AddRef();
    return S_OK;
}

STDMETHODIMP SilentEventSource::Point::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IConnectionPoint)) return E_NOINTERFACE;
    *out = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP SilentEventSource::Point::GetConnectionInterface(IID* iid) {
    if (!iid) return E_POINTER;
    *iid = events;
    return S_OK;
}

STDMETHODIMP SilentEventSource::Point::GetConnectionPointContainer(IConnectionPointContainer** out) {
    if (!out) return E_POINTER;
    *out = source;
    source->AddRef();
    return S_OK;
}

STDMETHODIMP SilentEventSource::Point::Advise(IUnknown* sink, DWORD* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!sink) return E_POINTER;
    ComPtr<IUnknown> events_sink;
    // The sink must supply the event interface itself; whatever error it gives, the client sees
    // CONNECT_E_CANNOTCONNECT. The pointer obtained here, not `sink`, is what gets stored.
    if (FAILED(sink->QueryInterface(events, events_sink.PutVoid()))) return CONNECT_E_CANNOTCONNECT;
    // Unadvise leaves lastCookie alone, so the cookie of a removed sink is not handed to the next
    // one.
    sinks.push_back({++lastCookie, std::move(events_sink)});
    *cookie = lastCookie;
    return S_OK;
}

STDMETHODIMP SilentEventSource::Point::Unadvise(DWORD cookie) {
    for (auto it = sinks.begin(); it != sinks.end(); ++it) {
        if (it->cookie == cookie) {
            // Erasing invalidates the iterator, so the loop must end here.
            sinks.erase(it);
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

STDMETHODIMP SilentEventSource::Point::EnumConnections(IEnumConnections** out) {
    if (!out) return E_POINTER;
    std::vector<CONNECTDATA> items;
    for (const Sink& entry : sinks) {
        // CONNECTDATA holds a plain pointer, so the reference that the enumerator will release is
        // added by hand.
        entry.sink->AddRef();
        items.push_back({entry.sink.Get(), entry.cookie});
    }
    *out = new (std::nothrow) ConnectionEnumerator(items);
    if (!*out)
        for (CONNECTDATA& item : items) item.pUnk->Release();
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace com
