// Connection points when memory runs out: this program replaces the C++ allocation
// functions so that one allocation is refused, at each position in turn, over a run that
// connects three sinks, enumerates the connections and the points, steps and clones the
// enumerators. Every call answers S_OK with a whole result or E_OUTOFMEMORY (and only
// when it met the refusal); no exception leaves a call; a refused Advise connects
// nothing and keeps no reference; nothing is leaked.
#include <FailingAllocation.h>

#include <com/ComPtr.h>
#include <com/ConnectionPoint.h>
#include <com/Module.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// {6B1C3E52-2F0A-4C1D-9E27-5A4D8C3B7F01}, {6B1C3E52-2F0A-4C1D-9E27-5A4D8C3B7F02}
const IID kFirstEvents = {0x6b1c3e52, 0x2f0a, 0x4c1d, {0x9e, 0x27, 0x5a, 0x4d, 0x8c, 0x3b, 0x7f, 0x01}};
const IID kSecondEvents = {0x6b1c3e52, 0x2f0a, 0x4c1d, {0x9e, 0x27, 0x5a, 0x4d, 0x8c, 0x3b, 0x7f, 0x02}};

constexpr int kSinks = 3;

// A sink of either event interface that counts its references (the test's own is 1).
class Sink final : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, kFirstEvents) && !IsEqualIID(iid, kSecondEvents))
            return E_NOINTERFACE;
        *out = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++references); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--references); }

    LONG references = 1;
};

// An event source with two points; it lives on the stack and only counts references.
// The sinks are declared first so that they outlive the points' connections.
class Source final : public com::ConnectionPointContainer {
public:
    Source() {
        AddConnectionPoint(&first);
        AddConnectionPoint(&second);
    }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IConnectionPointContainer))
            return E_NOINTERFACE;
        *out = static_cast<IConnectionPointContainer*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++references); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--references); }

    Sink sinks[kSinks];
    LONG references = 1;
    com::ConnectionPoint first{this, kFirstEvents};
    com::ConnectionPoint second{this, kSecondEvents};
};

// Arms the refusal of the allocation at `at`, counted over the calls of one run; once it
// has been met, later calls run with memory to spare. Checks the answer of each call.
class Refusal {
public:
    explicit Refusal(long at) : left_(at) {}

    bool Met() const { return met_; }

    template <class Call>
    HRESULT operator()(const char* what, Call&& call) {
        if (left_ >= 0) failing_allocation::Arm(left_, true);
        HRESULT hr = S_OK;
        bool escaped = false;
        try {
            hr = call();
        } catch (...) {
            escaped = true;
        }
        const bool metHere = left_ >= 0 && failing_allocation::refused != 0;
        const long left = failing_allocation::allocationsLeft;
        failing_allocation::Disarm();
        if (left_ >= 0) left_ = metHere ? -1 : left;
        met_ = met_ || metHere;
        if (escaped) {
            ADD_FAILURE() << what << ": an exception left the call";
            return E_UNEXPECTED;
        }
        EXPECT_TRUE(hr == S_OK || (hr == E_OUTOFMEMORY && metHere))
            << what << " answered 0x" << std::hex << static_cast<unsigned long>(hr)
            << (metHere ? " after the refusal" : " without meeting the refusal");
        return hr;
    }

private:
    long left_;
    bool met_ = false;
};

std::pair<const void*, DWORD> Key(const CONNECTDATA& item) { return {item.pUnk, item.dwCookie}; }
std::pair<const void*, DWORD> Key(IConnectionPoint* item) { return {item, 0}; }
IUnknown* Unknown(const CONNECTDATA& item) { return item.pUnk; }
IUnknown* Unknown(IConnectionPoint* item) { return item; }

// Everything an enumerator yields from where it stands, asked for in one Next.
template <class Enum, class Item>
std::vector<std::pair<const void*, DWORD>> Rest(Enum* enumerator, size_t most) {
    std::vector<Item> items(most + 1);
    ULONG fetched = 0;
    EXPECT_EQ(enumerator->Next(static_cast<ULONG>(items.size()), items.data(), &fetched), S_FALSE);
    std::vector<std::pair<const void*, DWORD>> keys;
    for (ULONG i = 0; i < fetched && i < items.size(); ++i) {
        keys.push_back(Key(items[i]));
        Unknown(items[i])->Release();
    }
    return keys;
}

// A fresh enumerator over `want` (not empty): its first item by Next, then a clone
// that stands where it stands; both yield the rest.
template <class Enum, class Item>
void ExpectSnapshot(Enum* enumerator, const std::vector<Item>& want, Refusal& refuse) {
    ASSERT_FALSE(want.empty());
    Item first{};
    ULONG fetched = 0;
    ASSERT_EQ(refuse("Next", [&] { return enumerator->Next(1, &first, &fetched); }), S_OK);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(Key(first), Key(want[0]));
    Unknown(first)->Release();

    std::vector<std::pair<const void*, DWORD>> rest;
    for (size_t i = 1; i < want.size(); ++i) rest.push_back(Key(want[i]));
    com::ComPtr<Enum> clone;
    if (refuse("Clone", [&] { return enumerator->Clone(clone.Put()); }) == S_OK) {
        ASSERT_TRUE(clone);
        EXPECT_EQ((Rest<Enum, Item>(clone.Get(), want.size())), rest) << "the clone";
    } else {
        EXPECT_FALSE(clone);
    }
    EXPECT_EQ((Rest<Enum, Item>(enumerator, want.size())), rest) << "the original";
}

void Exercise(Source& source, Refusal& refuse) {
    std::vector<CONNECTDATA> connected;
    for (Sink& sink : source.sinks) {
        DWORD cookie = 0xffffffff;
        if (refuse("Advise", [&] { return source.first.Advise(&sink, &cookie); }) == S_OK)
            connected.push_back({&sink, cookie});
        else
            EXPECT_EQ(cookie, 0u);
    }

    com::ComPtr<IEnumConnections> connections;
    if (refuse("EnumConnections", [&] { return source.first.EnumConnections(connections.Put()); }) == S_OK) {
        ASSERT_TRUE(connections);
        ExpectSnapshot(connections.Get(), connected, refuse);
    } else {
        EXPECT_FALSE(connections);
    }

    com::ComPtr<IEnumConnectionPoints> points;
    if (refuse("EnumConnectionPoints", [&] { return source.EnumConnectionPoints(points.Put()); }) == S_OK) {
        ASSERT_TRUE(points);
        const std::vector<IConnectionPoint*> all = {&source.first, &source.second};
        ExpectSnapshot(points.Get(), all, refuse);
    } else {
        EXPECT_FALSE(points);
    }
}

TEST(ConnectionPointMemory, EachRefusedAllocationIsAnsweredOutOfMemoryOrGetsThrough) {
    const LONG moduleLocks = com::Module::LockCount();
    long at = 0;
    for (;; ++at) {
        SCOPED_TRACE(testing::Message() << "allocation " << at << " refused");
        Refusal refuse(at);
        {
            Source source;
            Exercise(source, refuse);
            EXPECT_EQ(source.references, 1) << "a reference to the source is left";
            source.first.DisconnectAll();
            for (const Sink& sink : source.sinks) EXPECT_EQ(sink.references, 1) << "a reference to a sink is left";
        }
        EXPECT_EQ(com::Module::LockCount(), moduleLocks) << "an enumerator is left";
        if (!refuse.Met()) break;
        ASSERT_LT(at, 100) << "the run never gets through";
    }
    EXPECT_GT(at, 0) << "the run made no allocation";
}

}  // namespace
