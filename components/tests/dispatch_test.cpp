// Late-bound calls of Dictionary, List and Trace through their own IDispatch (which
// answers the members that scripts call in loops without the type library) against the
// same calls through ITypeInfo::Invoke of the library's type library: every case must
// come out the same in everything a caller sees (HRESULT, result, exception
// information, argument error, the thread's error info, the object's state, and what a
// trace sent to its mailslot). The calls that the fast path must answer are listed, and
// the fast path's own count shows that exactly those took it.
#include "Dictionary.h"
#include "Kestrine.h"
#include "List.h"
#include "Trace.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <com/Object.h>
#include <com/Variant.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace kestrine;

namespace {

// The arguments of one call, given left to right, with named ones apart.
class Arguments {
public:
    // The builder methods return the object itself, so a case can chain its arguments in the order
    // a script writes them. Params later turns that order round for COM.
    Arguments& String(const wchar_t* text) { return Push(com::Variant::FromString(text)); }
    Arguments& Long(LONG value) { return Push(com::Variant::FromLong(value)); }
    // Sets the type tag and the matching union field by hand, since a VT_I2 must reach Invoke as
    // it is. A 16-bit integer is what VBScript passes for a small literal, so it is a type of its
    // own in the cases, beside the 32-bit Long.
    Arguments& Short(SHORT value) {
        com::Variant v;
        v.vt = VT_I2;
        v.iVal = value;
        return Push(std::move(v));
    }
    Arguments& Double(double value) {
        com::Variant v;
        v.vt = VT_R8;
        v.dblVal = value;
        return Push(std::move(v));
    }
    // VARIANT_TRUE is -1, not 1, so a boolean used as an index, as in "list item get, index as
    // boolean", is a different number from the one it seems to be.
    Arguments& Bool(VARIANT_BOOL value) {
        com::Variant v;
        v.vt = VT_BOOL;
        v.boolVal = value;
        return Push(std::move(v));
    }
    Arguments& Empty() { return Push(com::Variant()); }
    Arguments& Null() {
        com::Variant v;
        v.vt = VT_NULL;
        return Push(std::move(v));
    }
    // An omitted optional argument in Automation's own notation: VT_ERROR with
    // DISP_E_PARAMNOTFOUND. It still fills a slot and counts in cArgs, unlike an argument list
    // that is simply shorter, so the cases try both forms.
    Arguments& Missing() {
        com::Variant v;
        v.vt = VT_ERROR;
        v.scode = DISP_E_PARAMNOTFOUND;
        return Push(std::move(v));
    }
    Arguments& Array() {
        com::Variant v;
        v.vt = VT_ARRAY | VT_VARIANT;
        // A vector of one VARIANT element with lower bound 0. The element's content does not
        // matter, as the cases use the array for a type that is no plain key.
        v.parray = SafeArrayCreateVector(VT_VARIANT, 0, 1);
        return Push(std::move(v));
    }
    Arguments& Object() {
        com::ComPtr<kestrine::Dictionary> object;
        EXPECT_EQ(com::CreateObject(object), S_OK);
        object->put_Name(com::Bstr(L"argument").Get());
        com::Variant v;
        v.vt = VT_DISPATCH;
        // Detach gives up the pointer's reference without releasing it, so the variant now holds
        // that reference. Using Get here would leave two owners for one count.
        v.pdispVal = object.Detach();
        return Push(std::move(v));
    }
    // A string by reference (VT_BSTR | VT_BYREF), as some hosts pass variables.
    Arguments& StringByRef(const wchar_t* text) {
        // The by-reference argument points into this variant, so its address must not change.
        // Holding it through a unique_ptr ensures that: when referred_ grows, the pointers move
        // and the variants stay where they are.
        referred_.push_back(std::make_unique<com::Variant>(com::Variant::FromString(text)));
        VARIANT v;
        v.vt = VT_BSTR | VT_BYREF;
        v.pbstrVal = &referred_.back()->bstrVal;
        return PushBorrowed(v);
    }
    // A variable by reference (VT_VARIANT | VT_BYREF), as VBScript passes variables.
    Arguments& VariableString(const wchar_t* text) { return Variable(com::Variant::FromString(text)); }
    Arguments& VariableShort(SHORT value) {
        com::Variant v;
        v.vt = VT_I2;
        v.iVal = value;
        return Variable(std::move(v));
    }
    // The callee gets the address of the boxed number (VT_I4 | VT_BYREF), not a VARIANT that holds
    // it. Variable builds the other by-reference form, with one more level to follow.
    Arguments& LongByRef(LONG value) {
        referred_.push_back(std::make_unique<com::Variant>(com::Variant::FromLong(value)));
        VARIANT v;
        v.vt = VT_I4 | VT_BYREF;
        v.plVal = &referred_.back()->lVal;
        return PushBorrowed(v);
    }
    // Makes the last argument a named one.
    Arguments& Named(DISPID id) {
        // Moves the newest positional argument over to named_ and records its id at the same index
        // in ids_. At least one argument must have been pushed before. For
        // String(L"c").Long(3).Named(kPutValue), positional_ keeps "c", named_ gets 3 and ids_
        // gets DISPID_PROPERTYPUT.
        named_.push_back(positional_.back());
        positional_.pop_back();
        ids_.push_back(id);
        return *this;
    }

    // Lays the arguments out as DISPPARAMS demands: named ones first, in the order of their ids,
    // then the positional ones from last to first. String(L"c").Long(3).Named(kPutValue) gives the
    // slots [3, "c"] with cArgs 2 and cNamedArgs 1; without Named the slots are the same, but
    // cNamedArgs is 0. The result points into slots_ and ids_, so it holds only while this object
    // lives and is not changed, and until Params is called again.
    DISPPARAMS Params() {
        slots_.clear();
        for (const VARIANT& v : named_) slots_.push_back(v);
        for (auto it = positional_.rbegin(); it != positional_.rend(); ++it) slots_.push_back(*it);
        DISPPARAMS params{};
        // With no arguments the pointer is null and not whatever data() gives for an empty vector,
        // so a call without arguments looks the same on both paths.
        params.rgvarg = slots_.empty() ? nullptr : slots_.data();
        params.cArgs = static_cast<UINT>(slots_.size());
        params.rgdispidNamedArgs = ids_.empty() ? nullptr : ids_.data();
        params.cNamedArgs = static_cast<UINT>(ids_.size());
        return params;
    }

private:
    Arguments& Variable(com::Variant value) {
        // The outer VARIANT is only a pointer to this boxed one. The box keeps the value's own
        // type, so a callee must follow the reference before it can see that it holds, say, a
        // VT_I2.
        referred_.push_back(std::make_unique<com::Variant>(std::move(value)));
        VARIANT v;
        v.vt = VT_VARIANT | VT_BYREF;
        v.pvarVal = referred_.back().get();
        return PushBorrowed(v);
    }
    // Keeps the value alive in owned_ and puts a plain copy of its bits in the argument list. A
    // raw VARIANT has no destructor, so the copy frees nothing and the string or object inside
    // keeps one owner.
    Arguments& Push(com::Variant value) {
        owned_.push_back(std::make_unique<com::Variant>(std::move(value)));
        return PushBorrowed(*owned_.back());
    }
    Arguments& PushBorrowed(const VARIANT& v) {
        positional_.push_back(v);
        return *this;
    }

    // Owners of what the argument slots refer to: owned_ for values passed directly, referred_ for
    // those passed by reference. The vectors of raw VARIANTs below borrow from these two, so an
    // Arguments object must outlive the call it describes.
    std::vector<std::unique_ptr<com::Variant>> owned_;
    std::vector<std::unique_ptr<com::Variant>> referred_;
    std::vector<VARIANT> positional_;
    std::vector<VARIANT> named_;
    // Runs parallel to named_: ids_[i] is the id of named_[i], and Params relies on that when it
    // puts named_ at the front of the slots.
    std::vector<DISPID> ids_;
    std::vector<VARIANT> slots_;
};

enum class Target { Dictionary, List, Trace };

// One late-bound call as data, so that the same call can be made twice on two equal objects. An
// entry may stop early: the two flags then keep their defaults, and a null `arguments` means a
// call without arguments. A null `member` with id 0 addresses the default member, as DISPID_VALUE
// is 0.
struct Case {
    const char* name;
    Target target;
    const wchar_t* member;  // resolved with GetIDsOfNames; null: `id`
    DISPID id;
    WORD flags;
    std::function<void(Arguments&)> arguments;
    // When false, a null pointer is passed in place of the result, or of the exception information
    // for the flag below. A callee must cope with both, and a failure without an EXCEPINFO has to
    // be reported in some other way that Outcome can still see.
    bool withResult = true;
    bool withException = true;
};

// The cast to an unsigned type gives a failing HRESULT its usual form: E_FAIL prints as 80004005.
std::wstring Hex(HRESULT hr) {
    std::wostringstream out;
    out << std::hex << static_cast<unsigned long>(hr);
    return out.str();
}

// The mailslot that the tests' traces write to, read after each call.
const wchar_t kMailslotName[] = L"kestrine-dispatch-test";
// Global, because TextOf reaches it with nothing but an object in hand. SetUp opens it and
// TearDown closes it, so a trace may be described only between the two.
HANDLE g_mailslot = INVALID_HANDLE_VALUE;

// Empties the mailslot and puts each message in angle brackets, so two writes of "a" and "b" give
// <a><b> and differ from one write of "ab". Emptying it matters as much as reading: a line left
// behind would show up in the state of the next trace.
std::wstring MailslotLines() {
    std::wstring lines;
    for (;;) {
        DWORD next = MAILSLOT_NO_MESSAGE, count = 0;
        if (!GetMailslotInfo(g_mailslot, nullptr, &next, &count, nullptr) || next == MAILSLOT_NO_MESSAGE) break;
        // The buffer takes the size that GetMailslotInfo gave for the next message, because a
        // mailslot read into a buffer that is too small fails instead of returning a part.
        std::string message(next, '\0');
        DWORD read = 0;
        if (!ReadFile(g_mailslot, message.data(), next, &read, nullptr)) break;
        message.resize(read);
        lines += L"<" + std::wstring(message.begin(), message.end()) + L">";
    }
    return lines;
}

// Reads the trace through its property getters and not through Invoke, so looking at the state
// does not depend on the dispatch code under test. It also drains the mailslot, so a second call
// for the same trace would no longer show what was sent.
std::wstring TraceState(ITrace* trace) {
    com::Bstr prefix, area, name;
    VARIANT_BOOL time = 0, machine = 0;
    trace->get_Prefix(prefix.Put());
    trace->get_BroadcastArea(area.Put());
    trace->get_BroadcastName(name.Put());
    trace->get_AutoTimeStamp(&time);
    trace->get_AutoMachineStamp(&machine);
    return L"trace prefix " + std::wstring(prefix.View()) + L", area " + std::wstring(area.View()) + L", name " +
           std::wstring(name.View()) + L", stamps " + std::to_wstring(time) + L" " + std::to_wstring(machine) +
           L", sent " + MailslotLines();
}

// Asks the object for each known interface in turn and describes it by its contents. Two distinct
// objects with equal contents give equal text, which the comparison needs, since the two paths
// work on separate objects and their pointers differ.
std::wstring TextOf(IDispatch* object) {
    com::Bstr text;
    if (auto trace = com::ComPtr<IDispatch>(object).As<ITrace>()) return TraceState(trace.Get());
    if (auto dictionary = com::ComPtr<IDispatch>(object).As<IDictionary>()) {
        dictionary->get_AsString(text.Put());
        return L"dictionary {" + std::wstring(text.View()) + L"}";
    }
    if (auto list = com::ComPtr<IDispatch>(object).As<IList>()) {
        list->get_AsString(text.Put());
        return L"list [" + std::wstring(text.View()) + L"]";
    }
    return L"object";
}

// Puts the type tag in front of the text, so that a 16-bit 1 ("vt 2 1") and a 32-bit 1 ("vt 3 1")
// count as different results. The types in the switch are handled apart: an object is described by
// its contents, and an error by its code, instead of by a conversion to text.
std::wstring Describe(const VARIANT& v) {
    switch (v.vt) {
        case VT_EMPTY: return L"Empty";
        case VT_DISPATCH: return v.pdispVal ? TextOf(v.pdispVal) : L"Nothing";
        case VT_UNKNOWN: return L"unknown";
        case VT_ERROR: return L"error " + Hex(v.scode);
        default: break;
    }
    com::Variant text;
    const HRESULT hr = text.ChangeToString(v);
    return L"vt " + std::to_wstring(v.vt) + L" " + (SUCCEEDED(hr) ? std::wstring(com::View(text.bstrVal)) : L"?");
}

// Copies the string by its stored length, so embedded NUL characters survive, then frees it and
// clears the caller's pointer. A null string becomes "<null>" and so stays distinct from an empty
// one, a difference that callers of Invoke can see.
std::wstring Take(BSTR& text) {
    std::wstring taken = text ? std::wstring(text, SysStringLen(text)) : L"<null>";
    SysFreeString(text);
    text = nullptr;
    return taken;
}

// The type library's own Invoke on the object's dual interface, with the retries of
// property calls that the library's IDispatch has always made.
HRESULT ReferenceInvoke(ITypeInfo* info, IDispatch* self, DISPID id, WORD flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO* exception, UINT* argumentError) {
    HRESULT hr = info->Invoke(self, id, flags, params, result, exception, argumentError);
    // Only an exact DISPATCH_METHOD is tried again as a property get: "count as a method" takes
    // this way. A call that already combines get and method is not repeated, and neither is one
    // that failed for another reason, such as a wrong argument count, so that its error stays as
    // it was.
    if (hr == DISP_E_MEMBERNOTFOUND && flags == DISPATCH_METHOD)
        hr = info->Invoke(self, id, DISPATCH_PROPERTYGET, params, result, exception, argumentError);
    else if (hr == DISP_E_MEMBERNOTFOUND && flags == DISPATCH_PROPERTYPUTREF)
        hr = info->Invoke(self, id, DISPATCH_PROPERTYPUT, params, result, exception, argumentError);
    return hr;
}

// Sets up what both paths share: COM, the type library and the mailslot. Outcome builds the object
// and the arguments anew for each run, because a call such as Add or Remove changes the object and
// would spoil it for the second path.
class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        wchar_t path[MAX_PATH];
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        // The path is that of the running test program, so the type library comes from its own
        // resources. REGKIND_NONE keeps the load from writing to the registry.
        ASSERT_EQ(LoadTypeLibEx(path, REGKIND_NONE, library_.Put()), S_OK);
        // The zeros mean no limit on the message size and no waiting in a read. The slot must
        // exist before a trace writes to it, and Fresh gives the traces this same name, so their
        // lines arrive here.
        g_mailslot = CreateMailslotW((std::wstring(L"\\\\.\\mailslot\\") + kMailslotName).c_str(), 0, 0, nullptr);
        ASSERT_NE(g_mailslot, INVALID_HANDLE_VALUE);
    }
    void TearDown() override {
        CloseHandle(g_mailslot);
        g_mailslot = INVALID_HANDLE_VALUE;
        // Released by hand because the fixture's members are destroyed only after TearDown has
        // returned, which would be after CoUninitialize.
        library_.Reset();
        CoUninitialize();
    }

    // The vtable half of a dual interface, as ITypeInfo::Invoke needs it.
    com::ComPtr<ITypeInfo> InterfaceInfo(REFIID iid) {
        com::ComPtr<ITypeInfo> dispatchInfo;
        EXPECT_EQ(library_->GetTypeInfoOfGuid(iid, dispatchInfo.Put()), S_OK);
        HREFTYPE vtableHalf = 0;
        // For a dual interface the type library hands out the dispatch half first. Index -1 asks
        // that half for its partner, the interface with the real vtable, and the handle is then
        // turned into an ITypeInfo.
        EXPECT_EQ(dispatchInfo->GetRefTypeOfImplType(static_cast<UINT>(-1), &vtableHalf), S_OK);
        com::ComPtr<ITypeInfo> info;
        EXPECT_EQ(dispatchInfo->GetRefTypeInfo(vtableHalf, info.Put()), S_OK);
        return info;
    }

    // A fresh object of the target with a known state, as IDispatch.
    static com::ComPtr<IDispatch> Fresh(Target target, IID* iid) {
        com::ComPtr<IDispatch> object;
        switch (target) {
            case Target::Dictionary: {
                com::ComPtr<kestrine::Dictionary> d;
                EXPECT_EQ(com::CreateObject(d), S_OK);
                com::Variant one = com::Variant::FromLong(1);
                com::Variant two = com::Variant::FromString(L"two");
                d->Add(com::Bstr(L"a").Get(), one);
                d->Add(com::Bstr(L"b").Get(), two);
                *iid = IID_IDictionary;
                // The cast picks the dual interface itself. On the reference path this very
                // pointer is the instance that ITypeInfo::Invoke calls through, so its vtable must
                // be the one that InterfaceInfo describes.
                object = com::ComPtr<IDispatch>(static_cast<IDictionary*>(d.Get()));
                break;
            }
            case Target::List: {
                com::ComPtr<kestrine::List> l;
                EXPECT_EQ(com::CreateObject(l), S_OK);
                // Three items, with positions counted from 1: reading 2 gives "y", and 4 in "list
                // remove past the end" is the first position that does not exist.
                l->put_AsString(com::Bstr(L"x;y;z").Get());
                *iid = IID_IList;
                object = com::ComPtr<IDispatch>(static_cast<IList*>(l.Get()));
                break;
            }
            case Target::Trace: {
                com::ComPtr<kestrine::Trace> t;
                EXPECT_EQ(com::CreateObject(t), S_OK);
                t->put_BroadcastName(com::Bstr(kMailslotName).Get());
                // A time in the written line would differ between the two runs of a case, and
                // equal calls would then compare as unequal.
                t->put_AutoTimeStamp(VARIANT_FALSE);
                t->put_Prefix(com::Bstr(L"pre").Get());
                *iid = IID_ITrace;
                object = com::ComPtr<IDispatch>(static_cast<ITrace*>(t.Get()));
                break;
            }
        }
        return object;
    }

    // Everything a caller sees of one call, through the object's IDispatch or through
    // the type library.
    std::wstring Outcome(const Case& c, bool throughTypeLibrary, bool* tookFastPath = nullptr) {
        IID iid = IID_NULL;
        com::ComPtr<IDispatch> object = Fresh(c.target, &iid);
        DISPID id = c.id;
        if (c.member) {
            LPOLESTR name = const_cast<LPOLESTR>(c.member);
            // The object resolves the name on both paths, so a case compares how the call is
            // carried out and not how names are looked up. NamesResolveAsInTheTypeLibrary compares
            // the lookup.
            EXPECT_EQ(object->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK) << c.name;
        }
        // Declared at this level because params points into it. It must last until the call has
        // returned.
        Arguments arguments;
        if (c.arguments) c.arguments(arguments);
        DISPPARAMS params = arguments.Params();
        VARIANT result;
        result.vt = VT_I4;  // shows whether a call leaves the caller's result alone
        result.lVal = 777;
        EXCEPINFO exception{};
        // A mark like the 777 above: if 99 is still there afterwards, the call did not report an
        // argument. Both paths must agree on that too, not only on the index they report.
        UINT argumentError = 99;
        // Drops what an earlier case or the making of the object may have left on the thread, so
        // that error info found below comes from this call.
        SetErrorInfo(0, nullptr);
        // Read last before the call, after the object is set up and the name resolved, so that
        // neither can count towards the difference.
        const unsigned long fastBefore = FastCalls(c.target);
        const HRESULT hr =
            throughTypeLibrary
                ? ReferenceInvoke(InterfaceInfo(iid).Get(), object.Get(), id, c.flags, &params,
                                  c.withResult ? &result : nullptr, c.withException ? &exception : nullptr,
                                  &argumentError)
                : object->Invoke(id, IID_NULL, 0, c.flags, &params, c.withResult ? &result : nullptr,
                                 c.withException ? &exception : nullptr, &argumentError);
        // Asks whether the count moved at all, and does so before the object is described. The
        // counts run on from case to case, so only a difference says something about one call.
        if (tookFastPath) *tookFastPath = FastCalls(c.target) != fastBefore;
        std::wstring seen = L"hr " + Hex(hr) + L"; result " + Describe(result);
        VariantClear(&result);
        // The caller owns the strings in an EXCEPINFO, and Take frees them. The structure began as
        // zeros, so a call that fills in nothing shows three times "<null>" and zero codes.
        seen += L"; exception " + Hex(exception.scode) + L" " + std::to_wstring(exception.wCode) + L" " +
                Take(exception.bstrSource) + L" | " + Take(exception.bstrDescription) + L" | " +
                Take(exception.bstrHelpFile) + L" " + std::to_wstring(exception.dwHelpContext);
        seen += L"; argument error " + std::to_wstring(argumentError);
        com::ComPtr<IErrorInfo> left;
        // GetErrorInfo hands the object over and clears it from the thread; with none set it
        // returns S_FALSE, and the text gets no such part. An error left on one path but not on
        // the other therefore makes the strings differ.
        if (GetErrorInfo(0, left.Put()) == S_OK && left) {
            com::Bstr description;
            left->GetDescription(description.Put());
            seen += L"; error info left: " + std::wstring(description.View());
        }
        seen += L"; state " + TextOf(object.Get());
        return seen;
    }

    // The calls that the fast members of the target's class have answered (a call of a
    // dictionary can end in a fast call of a list: Keys with a position reads the keys
    // list's Item).
    static unsigned long FastCalls(Target target) {
        switch (target) {
            case Target::Dictionary: return kestrine::Dictionary::Dispatch().FastCalls();
            case Target::List: return kestrine::List::Dispatch().FastCalls();
            case Target::Trace: return kestrine::Trace::Dispatch().FastCalls();
        }
        return 0;
    }

    com::ComPtr<ITypeLib> library_;
};

constexpr WORD kGet = DISPATCH_PROPERTYGET;
constexpr WORD kPut = DISPATCH_PROPERTYPUT;
constexpr WORD kPutRef = DISPATCH_PROPERTYPUTREF;
constexpr WORD kMethod = DISPATCH_METHOD;
// Script engines send both flags for a call whose value is used, because from x = d.Count alone
// they cannot tell a property from a method.
constexpr WORD kGetOrMethod = DISPATCH_PROPERTYGET | DISPATCH_METHOD;
// The id that marks the new value in a property put. Put cases give it to their last argument
// through Named; "item put without the named value" leaves it out on purpose.
constexpr DISPID kPutValue = DISPID_PROPERTYPUT;

// The name of a case is also its key in kFastCases, so it must be unique, and a new case that the
// fast path answers has to be entered there under exactly the same text. As an example, "item put"
// sends "c" and a named 3 to id 0 and should leave the dictionary with a, b and c on both paths.
const Case kCases[] = {
    // Dictionary: Item
    {"item get", Target::Dictionary, L"Item", 0, kGetOrMethod, [](Arguments& a) { a.String(L"a"); }},
    {"item get, default member", Target::Dictionary, nullptr, DISPID_VALUE, kGetOrMethod, [](Arguments& a) { a.String(L"B"); }},
    {"item get of a missing key", Target::Dictionary, nullptr, 0, kGet, [](Arguments& a) { a.String(L"nothere"); }},
    {"item get, key by reference", Target::Dictionary, nullptr, 0, kGet, [](Arguments& a) { a.StringByRef(L"a"); }},
    {"item get, key in a variable", Target::Dictionary, nullptr, 0, kGet, [](Arguments& a) { a.VariableString(L"b"); }},
    {"item get, number as key", Target::Dictionary, nullptr, 0, kGet, [](Arguments& a) { a.Long(1); }},
    {"item get, Empty as key", Target::Dictionary, nullptr, 0, kGet, [](Arguments& a) { a.Empty(); }},
    {"item get, optional key left out", Target::Dictionary, nullptr, 0, kGetOrMethod, nullptr},
    {"item get, optional key missing", Target::Dictionary, nullptr, 0, kGet, [](Arguments& a) { a.Missing(); }},
    {"item get, array as key", Target::Dictionary, nullptr, 0, kGet, [](Arguments& a) { a.Array(); }},
    {"item get, two keys", Target::Dictionary, nullptr, 0, kGet, [](Arguments& a) { a.String(L"a").String(L"b"); }},
    {"item get without result", Target::Dictionary, nullptr, 0, kGet, [](Arguments& a) { a.String(L"a"); }, false},
    {"item get, named key", Target::Dictionary, nullptr, 0, kGet, [](Arguments& a) { a.String(L"a").Named(0); }},
    {"item put", Target::Dictionary, nullptr, 0, kPut, [](Arguments& a) { a.String(L"c").Long(3).Named(kPutValue); }},
    {"item put of an existing key", Target::Dictionary, nullptr, 0, kPut, [](Arguments& a) { a.String(L"A").Long(9).Named(kPutValue); }},
    {"item put, value by reference", Target::Dictionary, nullptr, 0, kPut, [](Arguments& a) { a.String(L"c").VariableShort(4).Named(kPutValue); }},
    {"item put without the named value", Target::Dictionary, nullptr, 0, kPut, [](Arguments& a) { a.String(L"c").Long(3); }},
    {"item put, empty key loads text", Target::Dictionary, nullptr, 0, kPut, [](Arguments& a) { a.String(L"").String(L"p=1;q=2").Named(kPutValue); }},
    {"item put, Null as text", Target::Dictionary, nullptr, 0, kPut, [](Arguments& a) { a.String(L"").Null().Named(kPutValue); }},
    {"item put, number as key", Target::Dictionary, nullptr, 0, kPut, [](Arguments& a) { a.Long(5).Long(3).Named(kPutValue); }},
    {"item put, key left out", Target::Dictionary, nullptr, 0, kPut, [](Arguments& a) { a.String(L"m=1").Named(kPutValue); }},
    {"item putref of an object", Target::Dictionary, nullptr, 0, kPutRef, [](Arguments& a) { a.String(L"o").Object().Named(kPutValue); }},
    {"item put or putref", Target::Dictionary, nullptr, 0, kPut | kPutRef, [](Arguments& a) { a.String(L"o").Object().Named(kPutValue); }},
    {"item put, wrong named id", Target::Dictionary, nullptr, 0, kPut, [](Arguments& a) { a.String(L"c").Long(3).Named(7); }},
    // Dictionary: methods and properties
    {"add", Target::Dictionary, L"add", 0, kMethod, [](Arguments& a) { a.String(L"c").Long(3); }},
    {"add, both in variables", Target::Dictionary, L"ADD", 0, kMethod, [](Arguments& a) { a.VariableString(L"c").VariableShort(3); }},
    {"add as get or method", Target::Dictionary, L"Add", 0, kGetOrMethod, [](Arguments& a) { a.String(L"c").Long(3); }},
    {"add of an existing key", Target::Dictionary, L"Add", 0, kMethod, [](Arguments& a) { a.String(L"A").Long(3); }},
    {"add of an existing key, no exception info", Target::Dictionary, L"Add", 0, kMethod, [](Arguments& a) { a.String(L"a").Long(3); }, true, false},
    {"add with an empty key", Target::Dictionary, L"Add", 0, kMethod, [](Arguments& a) { a.String(L"").Long(3); }},
    {"add with one argument", Target::Dictionary, L"Add", 0, kMethod, [](Arguments& a) { a.String(L"c"); }},
    {"add with three arguments", Target::Dictionary, L"Add", 0, kMethod, [](Arguments& a) { a.String(L"c").Long(3).Long(4); }},
    {"add with an array as key", Target::Dictionary, L"Add", 0, kMethod, [](Arguments& a) { a.Array().Long(3); }},
    {"add with a number as key", Target::Dictionary, L"Add", 0, kMethod, [](Arguments& a) { a.Double(2.5).Long(3); }},
    {"add with named arguments", Target::Dictionary, L"Add", 0, kMethod, [](Arguments& a) { a.String(L"c").Long(3).Named(1); }},
    {"add as a property put", Target::Dictionary, L"Add", 0, kPut, [](Arguments& a) { a.String(L"c").Long(3).Named(kPutValue); }},
    {"remove", Target::Dictionary, L"Remove", 0, kMethod, [](Arguments& a) { a.String(L"A"); }},
    {"remove of a missing key", Target::Dictionary, L"Remove", 0, kMethod, [](Arguments& a) { a.String(L"zz"); }},
    {"remove without a key", Target::Dictionary, L"Remove", 0, kMethod, nullptr},
    {"count", Target::Dictionary, L"Count", 0, kGetOrMethod, nullptr},
    {"count as a method", Target::Dictionary, L"count", 0, kMethod, nullptr},
    {"count without result", Target::Dictionary, L"Count", 0, kGet, nullptr, false},
    {"count put", Target::Dictionary, L"Count", 0, kPut, [](Arguments& a) { a.Long(3).Named(kPutValue); }},
    {"count putref", Target::Dictionary, L"Count", 0, kPutRef, [](Arguments& a) { a.Long(3).Named(kPutValue); }},
    {"count with an argument", Target::Dictionary, L"Count", 0, kGetOrMethod, [](Arguments& a) { a.Long(1); }},
    {"exists", Target::Dictionary, L"Exists", 0, kGetOrMethod, [](Arguments& a) { a.String(L"b"); }},
    {"exists of a missing key", Target::Dictionary, L"Exists", 0, kGet, [](Arguments& a) { a.String(L"q"); }},
    {"exists with an empty key", Target::Dictionary, L"Exists", 0, kGet, [](Arguments& a) { a.String(L""); }},
    {"keys", Target::Dictionary, L"Keys", 0, kGetOrMethod, nullptr},
    {"keys with a position", Target::Dictionary, L"Keys", 0, kGetOrMethod, [](Arguments& a) { a.Short(2); }},
    {"items", Target::Dictionary, L"Items", 0, kGet, nullptr},
    {"index of", Target::Dictionary, L"IndexOf", 0, kGetOrMethod, [](Arguments& a) { a.String(L"B"); }},
    {"index of with an empty key", Target::Dictionary, L"IndexOf", 0, kGet, [](Arguments& a) { a.String(L""); }},
    {"rename", Target::Dictionary, L"Key", 0, kPut, [](Arguments& a) { a.String(L"a").String(L"z").Named(kPutValue); }},
    {"name put", Target::Dictionary, L"Name", 0, kPut, [](Arguments& a) { a.String(L"n").Named(kPutValue); }},
    {"case-sensitive keys put with 1", Target::Dictionary, L"CaseSensitiveKeys", 0, kPut, [](Arguments& a) { a.Long(1).Named(kPutValue); }},
    {"parent putref", Target::Dictionary, L"Parent", 0, kPutRef, [](Arguments& a) { a.Object().Named(kPutValue); }},
    {"unknown member", Target::Dictionary, nullptr, 1234, kGetOrMethod, nullptr},
    // List
    {"list item get", Target::List, L"Item", 0, kGetOrMethod, [](Arguments& a) { a.Long(2); }},
    {"list item get, 16-bit index", Target::List, nullptr, 0, kGet, [](Arguments& a) { a.Short(1); }},
    {"list item get, index in a variable", Target::List, nullptr, 0, kGet, [](Arguments& a) { a.VariableShort(3); }},
    {"list item get, index by reference", Target::List, nullptr, 0, kGet, [](Arguments& a) { a.LongByRef(3); }},
    {"list item get, index as text", Target::List, nullptr, 0, kGet, [](Arguments& a) { a.String(L"2"); }},
    {"list item get, fractional index", Target::List, nullptr, 0, kGet, [](Arguments& a) { a.Double(1.5); }},
    {"list item get, index as boolean", Target::List, nullptr, 0, kGet, [](Arguments& a) { a.Bool(VARIANT_TRUE); }},
    {"list item get past the end", Target::List, nullptr, 0, kGet, [](Arguments& a) { a.Long(9); }},
    {"list item get past the end, no exception info", Target::List, nullptr, 0, kGet, [](Arguments& a) { a.Long(9); }, true, false},
    {"list item get of the whole list", Target::List, nullptr, 0, kGet, [](Arguments& a) { a.Long(0); }},
    {"list item get, index left out", Target::List, nullptr, 0, kGet, nullptr},
    {"list item put", Target::List, nullptr, 0, kPut, [](Arguments& a) { a.Long(1).String(L"new").Named(kPutValue); }},
    {"list item put far", Target::List, nullptr, 0, kPut, [](Arguments& a) { a.Long(6).String(L"far").Named(kPutValue); }},
    {"list item put, negative index", Target::List, nullptr, 0, kPut, [](Arguments& a) { a.Long(-1).String(L"x").Named(kPutValue); }},
    {"list item putref", Target::List, nullptr, 0, kPutRef, [](Arguments& a) { a.Short(2).Object().Named(kPutValue); }},
    {"list add", Target::List, L"Add", 0, kMethod, [](Arguments& a) { a.String(L"w"); }},
    {"list add without result", Target::List, L"Add", 0, kMethod, [](Arguments& a) { a.Long(5); }, false},
    {"list add as get or method", Target::List, L"Add", 0, kGetOrMethod, [](Arguments& a) { a.VariableShort(8); }},
    {"list remove", Target::List, L"Remove", 0, kMethod, [](Arguments& a) { a.Long(1); }},
    {"list remove past the end", Target::List, L"Remove", 0, kMethod, [](Arguments& a) { a.Long(4); }},
    {"list count", Target::List, L"Count", 0, kGetOrMethod, nullptr},
    {"list insert before", Target::List, L"InsertBefore", 0, kMethod, [](Arguments& a) { a.Long(1).String(L"i"); }},
    // Trace
    {"trace write", Target::Trace, L"Write", 0, kMethod, [](Arguments& a) { a.String(L"line"); }},
    {"trace write of a number", Target::Trace, L"Write", 0, kMethod, [](Arguments& a) { a.Long(5); }},
    {"trace write without a message", Target::Trace, L"Write", 0, kMethod, nullptr},
    {"trace value put", Target::Trace, nullptr, 0, kPut, [](Arguments& a) { a.String(L"line").Named(kPutValue); }},
    {"trace value get", Target::Trace, nullptr, 0, kGet, nullptr},
    {"trace prefix put", Target::Trace, L"Prefix", 0, kPut, [](Arguments& a) { a.String(L"p").Named(kPutValue); }},
};

// The calls of kCases that the fast members answer: the hot members with arguments of
// their own types. Every other call is the type library's.
const std::set<std::string> kFastCases = {
    "item get", "item get, default member", "item get of a missing key", "item get, key by reference",
    "item get, key in a variable", "item get without result", "item put", "item put of an existing key",
    "item put, value by reference", "item put, empty key loads text", "item put, Null as text",
    "item putref of an object", "item put or putref", "add", "add, both in variables", "add as get or method",
    "add of an existing key", "add of an existing key, no exception info", "add with an empty key", "remove",
    "remove of a missing key", "count", "count as a method", "count without result", "exists",
    "exists of a missing key", "exists with an empty key", "keys", "items", "index of",
    "index of with an empty key", "list item get", "list item get, 16-bit index",
    "list item get, index in a variable", "list item get, index by reference", "list item get past the end",
    "list item get past the end, no exception info", "list item get of the whole list", "list item put",
    "list item put far", "list item put, negative index", "list item putref", "list add",
    "list add without result", "list add as get or method", "list remove", "list remove past the end",
    "list count", "trace write", "trace value put",
};

// Compares the two paths case by case and goes on after a mismatch, so one run lists all the cases
// that differ. The second check works both ways: a listed call that falls back to the type library
// fails, and so does an unlisted call that the fast members answer.
TEST_F(Dispatch, EveryCallComesOutAsThroughTheTypeLibrary) {
    for (const Case& c : kCases) {
        bool tookFastPath = false;
        const std::wstring fast = Outcome(c, false, &tookFastPath);
        const std::wstring reference = Outcome(c, true);
        EXPECT_EQ(fast, reference) << c.name;
        EXPECT_EQ(tookFastPath, kFastCases.count(c.name) == 1) << c.name;
    }
}

// Shows that the reference really is independent. If the type library's path ended in the fast
// members, the comparison would set the fast path against itself and could not fail.
TEST_F(Dispatch, TheTypeLibraryPathIsNotCountedAsFast) {
    for (const Case& c : kCases) {
        const unsigned long before = FastCalls(c.target);
        Outcome(c, true);
        EXPECT_EQ(FastCalls(c.target), before) << c.name;
    }
}

TEST_F(Dispatch, ATraceWriteReachesTheMailslot) {
    // The comparison above holds only if a trace's line shows in its state.
    const Case write{"trace write", Target::Trace, L"Write", 0, kMethod, [](Arguments& a) { a.String(L"line"); }};
    // The expected text is the message as MailslotLines frames it: the prefix "pre" from Fresh in
    // square brackets, a space, the written text and a line end.
    EXPECT_NE(Outcome(write, false).find(L"<[pre] line\r\n>"), std::wstring::npos);
}

// A fallback gives the same outcome as the fast path, so equal results alone would not reveal such
// a table. MembersMatch is asked of each of the three classes directly.
TEST_F(Dispatch, TheHotMembersAreAnsweredWithoutTheTypeLibrary) {
    // A table that did not match the type library would silently fall back.
    EXPECT_TRUE(kestrine::Dictionary::Dispatch().MembersMatch());
    EXPECT_TRUE(kestrine::List::Dispatch().MembersMatch());
    EXPECT_TRUE(kestrine::Trace::Dispatch().MembersMatch());
}

TEST_F(Dispatch, NamesResolveAsInTheTypeLibrary) {
    // The names go beyond the real members: other letter case, names one letter short or long, an
    // empty name, members of another class, and words such as QueryInterface. Two begin with
    // U+0130 and U+212A, which some case rules fold to a plain i and k, so a lookup that compares
    // letters differently from the type library would give itself away.
    struct Interface {
        Target target;
        std::vector<const wchar_t*> names;
    } interfaces[] = {
        {Target::Dictionary, {L"Item", L"ITEM", L"item", L"Count", L"Add", L"aDD", L"Remove", L"Clear", L"Exists",
                              L"Keys", L"Items", L"Key", L"IndexOf", L"CaseSensitiveKeys", L"AssignmentAdds",
                              L"Name", L"Attributes", L"HasAttributes", L"XML", L"AsString", L"Delimiter",
                              L"Parent", L"Union", L"_NewEnum", L"QueryInterface", L"Invoke", L"Nothing", L"",
                              L"Ad", L"Adds", L"\u0130tem", L"\u212Aeys"}},
        {Target::List, {L"Item", L"Count", L"Add", L"Remove", L"Clear", L"InsertBefore", L"InsertAfter",
                        L"AssignmentAdds", L"Name", L"Attributes", L"HasAttributes", L"AsString", L"Delimiter",
                        L"Parent", L"XML", L"_NewEnum", L"Exists"}},
        {Target::Trace, {L"Value", L"Write", L"WRITE", L"Prefix", L"BroadcastArea", L"BroadcastName",
                         L"AutoTimeStamp", L"AutoMachineStamp", L"Item"}},
    };
    for (const Interface& i : interfaces) {
        IID iid = IID_NULL;
        com::ComPtr<IDispatch> object = Fresh(i.target, &iid);
        com::ComPtr<ITypeInfo> info = InterfaceInfo(iid);
        for (const wchar_t* name : i.names) {
            LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
            // Both ids start from the same mark, so for an unknown name the check also covers what
            // is left in the output: the mark itself, or an id written to say that the name is
            // unknown.
            DISPID fast = 12345;
            DISPID reference = 12345;
            const HRESULT fastResult = object->GetIDsOfNames(IID_NULL, names, 1, 0, &fast);
            const HRESULT referenceResult = info->GetIDsOfNames(names, 1, &reference);
            EXPECT_EQ(fastResult, referenceResult) << std::wstring(name);
            EXPECT_EQ(fast, reference) << std::wstring(name);
        }
        // A member with a parameter name, and a second-interface IID.
        LPOLESTR withParameter[2] = {const_cast<LPOLESTR>(L"Item"), const_cast<LPOLESTR>(L"index")};
        // The first name is looked up as a member and the second as a parameter of that member.
        // The result and both ids are compared with the type library's, so the check holds whether
        // or not "index" is a parameter of this interface's Item.
        DISPID fast[2] = {1, 1};
        DISPID reference[2] = {1, 1};
        EXPECT_EQ(object->GetIDsOfNames(IID_NULL, withParameter, 2, 0, fast),
                  info->GetIDsOfNames(withParameter, 2, reference));
        EXPECT_EQ(fast[0], reference[0]);
        EXPECT_EQ(fast[1], reference[1]);
        DISPID id = 0;
        // The first parameter of GetIDsOfNames is reserved and must be IID_NULL. Another value has
        // to be refused even though the name itself, "Item", is asked for in the usual way.
        EXPECT_EQ(object->GetIDsOfNames(IID_IDispatch, withParameter, 1, 0, &id), DISP_E_UNKNOWNINTERFACE);
    }
}

}  // namespace
