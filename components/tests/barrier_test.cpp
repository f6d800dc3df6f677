// The exception barrier of every class: each member of all the library's classes (read
// from the class table and each class's type information, so that none is left out) is
// called by name through the object's IDispatch, as a script calls it, with memory
// running out after 0, 1, 2, ... allocations (C++ allocations, and the strings, VARIANT
// copies and string conversions of OLE Automation), until a run gets through without a
// refused allocation. Each run answers E_OUTOFMEMORY or what the member answers with
// memory to spare, with the same result when it succeeds (never a success that lost its
// text), and a collection's member without a result leaves the same content; an
// exception that left a member would end the program. The objects are put in a working
// state first (a file mapped, a page connected, a key open), so that the members reach
// their work.
#include "Classes.h"
#include "Kestrine.h"

#include <ErrorInfoText.h>
#include <FailingAllocation.h>
#include <Peers.h>
#include <TestFiles.h>

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <com/LateBound.h>
#include <com/Variant.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Values = std::vector<com::Variant>;

template <class... Items>
Values Of(Items... items) {
    Values values;
    (values.push_back(std::move(items)), ...);
    return values;
}

com::Variant Text(const std::wstring& text) { return com::Variant::FromString(text); }
com::Variant Long(LONG value) { return com::Variant::FromLong(value); }
com::Variant Bool(bool value) { return com::BoolArgument(value); }
com::Variant Object(const com::ComPtr<IDispatch>& object) { return com::ObjectArgument(object.Get()); }

const wchar_t kScratchKey[] = L"Software\\KestrineBarrierTest";

// ---------------------------------------------------------------------------------------
// The classes, as a client creates them: by the class table's class objects.

std::wstring ClassNameOf(const com::ClassEntry& entry) {
    std::wstring progId = kestrine::VersionedProgId(*entry.clsid);  // "Kestrine.<Class>.1"
    return progId.substr(9, progId.size() - 11);
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

com::ComPtr<IDispatch> Create(const std::wstring& className) {
    for (const com::ClassEntry& entry : kestrine::Classes()) {
        if (ClassNameOf(entry) != className) continue;
        com::ComPtr<IDispatch> object;
        EXPECT_EQ(entry.create(nullptr, IID_IDispatch, object.PutVoid()), S_OK) << "creating " << Narrow(className);
        return object;
    }
    ADD_FAILURE() << "no class " << Narrow(className);
    return {};
}

// Arrangement calls, with memory to spare: each must succeed.
HRESULT Arranged(HRESULT hr, const wchar_t* what) {
    EXPECT_EQ(hr, S_OK) << "arranging " << Narrow(what) << ": " << Narrow(testing_support::TakeErrorText());
    return hr;
}
template <class... Arguments>
com::Variant Call(IDispatch* object, const wchar_t* name, const Arguments&... arguments) {
    com::Variant result;
    Arranged(com::CallMethod(object, name, &result, arguments...), name);
    return result;
}
void Put(IDispatch* object, const wchar_t* name, const VARIANT& value) {
    Arranged(com::PutProperty(object, name, value), name);
}
com::Variant Get(IDispatch* object, const wchar_t* name) {
    com::Variant result;
    Arranged(com::GetProperty(object, name, &result), name);
    return result;
}

// ---------------------------------------------------------------------------------------
// The members of a class, from its type information.

struct Parameter {
    VARTYPE type;               // VT_BSTR, VT_I4, ... VT_DISPATCH for any interface
    std::wstring interfaceName;  // for an interface pointer
    bool out = false;           // an [out] parameter that is not the [retval]
};

struct Member {
    std::wstring name;
    DISPID id;
    WORD kind;                  // DISPATCH_METHOD, _PROPERTYGET, _PROPERTYPUT, _PROPERTYPUTREF
    std::vector<Parameter> parameters;  // all but the [retval], in order
};

std::wstring Kind(WORD kind) {
    switch (kind) {
        case DISPATCH_PROPERTYGET: return L"get ";
        case DISPATCH_PROPERTYPUT: return L"put ";
        case DISPATCH_PROPERTYPUTREF: return L"putref ";
        default: return L"";
    }
}

Parameter Describe(ITypeInfo* info, const TYPEDESC& type, USHORT flags) {
    Parameter parameter{type.vt, L"", (flags & PARAMFLAG_FOUT) != 0};
    const TYPEDESC* pointee = type.vt == VT_PTR ? type.lptdesc : nullptr;
    if (parameter.out && pointee) {
        parameter.type = pointee->vt;
        return parameter;
    }
    if (pointee && pointee->vt == VT_USERDEFINED) {  // an interface pointer
        parameter.type = VT_DISPATCH;
        com::ComPtr<ITypeInfo> referenced;
        BSTR name = nullptr;
        if (SUCCEEDED(info->GetRefTypeInfo(pointee->hreftype, referenced.Put())) &&
            SUCCEEDED(referenced->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr)))
            parameter.interfaceName = com::View(name);
        SysFreeString(name);
    } else if (pointee) {
        parameter.type = pointee->vt;  // IDispatch*, IUnknown*
    } else if (type.vt == VT_USERDEFINED) {
        parameter.type = VT_I4;  // the enumerations
    }
    return parameter;
}

std::vector<Member> MembersOf(IDispatch* object) {
    std::vector<Member> members;
    com::ComPtr<ITypeInfo> dispatch;
    EXPECT_EQ(object->GetTypeInfo(0, 0, dispatch.Put()), S_OK);
    if (!dispatch) return members;
    // The vtable half of the dual interface lists the interface's own members.
    HREFTYPE vtableHalf = 0;
    com::ComPtr<ITypeInfo> info;
    EXPECT_EQ(dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &vtableHalf), S_OK);
    EXPECT_EQ(dispatch->GetRefTypeInfo(vtableHalf, info.Put()), S_OK);
    if (!info) return members;
    TYPEATTR* attributes = nullptr;
    EXPECT_EQ(info->GetTypeAttr(&attributes), S_OK);
    for (UINT i = 0; attributes && i < attributes->cFuncs; ++i) {
        FUNCDESC* function = nullptr;
        EXPECT_EQ(info->GetFuncDesc(i, &function), S_OK);
        BSTR name = nullptr;
        info->GetDocumentation(function->memid, &name, nullptr, nullptr, nullptr);
        Member member{std::wstring(com::View(name)), function->memid, static_cast<WORD>(function->invkind), {}};
        SysFreeString(name);
        for (SHORT p = 0; p < function->cParams; ++p) {
            const ELEMDESC& parameter = function->lprgelemdescParam[p];
            if (parameter.paramdesc.wParamFlags & PARAMFLAG_FRETVAL) continue;
            member.parameters.push_back(Describe(info.Get(), parameter.tdesc, parameter.paramdesc.wParamFlags));
        }
        members.push_back(std::move(member));
        info->ReleaseFuncDesc(function);
    }
    if (attributes) info->ReleaseTypeAttr(attributes);
    return members;
}

// ---------------------------------------------------------------------------------------
// What each class needs: its working state, and for some members arguments that reach
// the member's work (the others get a value of each parameter's type).

struct Scratch {
    std::wstring folder;  // a fresh folder of this run
    std::wstring Path(const wchar_t* name) const { return folder + L"\\" + name; }
};

using Arrange = std::function<void(IDispatch* object)>;
using Arguments = std::function<Values(IDispatch* object)>;

struct MemberArguments {
    const wchar_t* member;
    WORD kind;  // 0: every kind of the name
    Arguments arguments;
};

struct ClassSetup {
    Arrange arrange;
    std::vector<MemberArguments> arguments;
    std::set<std::wstring> varying;  // members whose result differs from call to call
};

// A value of the parameter's type, for the members that any value lets do their work.
com::Variant ValueOf(const Parameter& parameter) {
    switch (parameter.type) {
        case VT_BSTR:
        case VT_VARIANT: return Text(L"value");
        case VT_I4:
        case VT_INT: return Long(1);
        case VT_I2: {
            com::Variant v;
            v.vt = VT_I2;
            v.iVal = 1;
            return v;
        }
        case VT_BOOL: return Bool(true);
        case VT_R8:
        case VT_DATE: {
            com::Variant v;
            v.vt = VT_DATE;
            v.date = 45000.5;
            return v;
        }
        case VT_DISPATCH:
        case VT_UNKNOWN: {
            if (parameter.interfaceName == L"IWebForm") return Object(Create(L"WebForm"));
            com::ComPtr<IDispatch> object = Create(L"Dictionary");
            if (object) Call(object.Get(), L"Add", Text(L"key"), Text(L"item"));
            return Object(object);
        }
        default: ADD_FAILURE() << "no value for type " << parameter.type; return {};
    }
}

std::map<std::wstring, ClassSetup> Setups(const Scratch& scratch, const testing_support::Peers& peers) {
    std::map<std::wstring, ClassSetup> setups;
    auto filled = [](const wchar_t* className) {
        com::ComPtr<IDispatch> object = Create(className);
        return object;
    };

    setups[L"Dictionary"] = {
        [&](IDispatch* d) {
            Call(d, L"Add", Text(L"a"), Text(L"one"));
            Call(d, L"Add", Text(L"b"), Long(2));
            com::ComPtr<IDispatch> list = filled(L"List");
            Call(list.Get(), L"Add", Text(L"x"));
            Call(list.Get(), L"Add", Text(L"y"));
            Call(d, L"Add", Text(L"c"), Object(list));
        },
        {
            {L"Item", 0, [](IDispatch*) { return Of(Text(L"a"), Text(L"uno")); }},
            {L"Add", 0, [](IDispatch*) { return Of(Text(L"new"), Text(L"item")); }},
            {L"Remove", 0, [](IDispatch*) { return Of(Text(L"a")); }},
            {L"Exists", 0, [](IDispatch*) { return Of(Text(L"b")); }},
            {L"IndexOf", 0, [](IDispatch*) { return Of(Text(L"b")); }},
            {L"Key", 0, [](IDispatch*) { return Of(Text(L"a"), Text(L"z")); }},
            {L"AsString", DISPATCH_PROPERTYPUT, [](IDispatch* d) { return Of(Get(d, L"AsString")); }},
            {L"XML", DISPATCH_PROPERTYPUT, [](IDispatch* d) { return Of(Get(d, L"XML")); }},
            {L"Union", 0, [](IDispatch*) { return Of(Text(L"u=1;v=2;w=3")); }},
        },
        {}};
    // The item a get reads (1: the first) also serves the puts.
    setups[L"List"] = {
        [&](IDispatch* l) {
            Call(l, L"Add", Text(L"one"));
            Call(l, L"Add", Long(2));
            com::ComPtr<IDispatch> d = filled(L"Dictionary");
            Call(d.Get(), L"Add", Text(L"k"), Text(L"v"));
            Call(l, L"Add", Object(d));
        },
        {
            {L"AsString", DISPATCH_PROPERTYPUT, [](IDispatch* l) { return Of(Get(l, L"AsString")); }},
            {L"XML", DISPATCH_PROPERTYPUT, [](IDispatch* l) { return Of(Get(l, L"XML")); }},
        },
        {}};
    // A text, and the cipher text of it that the object itself made (Crypto, MSCrypto).
    const MemberArguments encrypt{L"Encrypt", 0, [](IDispatch*) { return Of(Text(L"secret text"), Text(L"key")); }};
    const MemberArguments decrypt{L"Decrypt", 0, [](IDispatch* object) {
        return Of(Call(object, L"Encrypt", Text(L"secret text"), Text(L"key")), Text(L"key"));
    }};
    setups[L"Crypto"] = {
        nullptr,
        {
            encrypt,
            decrypt,
        },
        {L"Encrypt", L"GenerateKey"}};
    setups[L"Base64Encode"] = {
        nullptr, {{L"Decode", 0, [](IDispatch*) { return Of(Text(L"aGVsbG8gd29ybGQ=")); }}}, {}};
    setups[L"QPEncode"] = {
        nullptr,
        {
            {L"Encode", 0, [](IDispatch*) { return Of(Text(L"caf\u00e9 = tea\r\n")); }},
            {L"Decode", 0, [](IDispatch*) { return Of(Text(L"caf=E9 =3D tea=\r\nmore")); }},
        },
        {}};
    setups[L"MSCrypto"] = {
        [](IDispatch* m) { Call(m, L"Initialize"); },
        {
            encrypt,
            decrypt,
            {L"Decode", 0, [](IDispatch* m) { return Of(Call(m, L"Encode", Text(L"secret"))); }},
            {L"EncryptFile", 0,
             [&](IDispatch*) {
                 return Of(Text(scratch.Path(L"plain.txt")), Text(scratch.Path(L"encrypted.bin")), Text(L"key"));
             }},
            {L"DecryptFile", 0,
             [&](IDispatch* m) {
                 Call(m, L"EncryptFile", Text(scratch.Path(L"plain.txt")), Text(scratch.Path(L"sealed.bin")),
                      Text(L"key"));
                 return Of(Text(scratch.Path(L"sealed.bin")), Text(scratch.Path(L"opened.txt")), Text(L"key"));
             }},
            {L"Initialize", 0, [](IDispatch*) { return Of(Long(0), Long(0)); }},
        },
        {L"GenerateKey"}};
    setups[L"Formatter"] = {
        nullptr,
        {
            {L"SqlStr", 0, [](IDispatch*) { return Of(Text(L"O'Brien"), Bool(true)); }},
            {L"StrReplace", 0,
             [](IDispatch*) { return Of(Text(L"a-b-c"), Text(L"-"), Text(L"+")); }},
        },
        {}};
    setups[L"NTUser"] = {
        nullptr,
        {
            {L"HasAccess", 0, [](IDispatch*) { return Of(Text(L"C:\\windows\\system32\\kernel32.dll")); }},
            {L"IsInGroup", 0, [](IDispatch*) { return Of(Text(L"Users")); }},
        },
        {}};
    setups[L"NTGroup"] = {
        nullptr,
        {
            {L"Users", 0, [](IDispatch*) { return Of(Text(L"KXDOMAIN"), Text(L"Staff")); }},
            {L"Groups", 0, [](IDispatch*) { return Of(Text(L"KXDOMAIN")); }},
        },
        {}};
    const std::wstring dispatchIid = L"{00020400-0000-0000-C000-000000000046}";
    setups[L"Creator"] = {
        nullptr,
        {
            {L"CreateObject", 0,
             [=](IDispatch*) { return Of(Text(L"Scripting.Dictionary"), Text(dispatchIid)); }},
            {L"CreateInstance", 0,
             [=](IDispatch*) { return Of(Text(L"Scripting.Dictionary"), Text(dispatchIid)); }},
            {L"QueryInterface", 0,
             [](IDispatch*) {
                 const wchar_t dictionaryIid[] = L"{A392B27B-F1CF-11D2-A02C-0008C73B5D91}";
                 return Of(ValueOf({VT_DISPATCH, L"IDispatch"}), Text(dictionaryIid));
             }},
            {L"LoadInterfaces", 0,
             [](IDispatch*) {
                 wchar_t path[MAX_PATH];
                 GetModuleFileNameW(nullptr, path, MAX_PATH);  // the program holds the library's type library
                 return Of(Text(path));
             }},
        },
        {}};
    // The script asks the host for its named item, and its run fails: the engine calls
    // the object's site members (GetItemInfo, OnScriptError) during Run.
    setups[L"Scripter"] = {
        [](IDispatch* s) {
            Call(s, L"Initialize", Text(L"VBScript"));
            Call(s, L"AddNamedItem", Text(L"thing"), ValueOf({VT_DISPATCH, L"IDispatch"}), Bool(false), Bool(false));
            Put(s, L"ScriptText", Text(L"thing.Add \"k\", 1\r\nDim a\r\na = 1 / 0\r\n"));
        },
        {
            {L"Initialize", 0, [](IDispatch*) { return Of(Text(L"VBScript")); }},
            {L"Run", 0, [](IDispatch* s) { Call(s, L"Parse"); return Values(); }},
            {L"ScriptText", DISPATCH_PROPERTYPUT, [](IDispatch*) { return Of(Text(L"Dim b\r\nb = 2\r\n")); }},
            {L"ScriptFile", DISPATCH_PROPERTYPUT, [&](IDispatch*) { return Of(Text(scratch.Path(L"script.vbs"))); }},
            {L"AddNamedItem", 0,
             [](IDispatch*) {
                 return Of(Text(L"thing"), ValueOf({VT_DISPATCH, L"IDispatch"}), Bool(false), Bool(false));
             }},
        },
        {L"ExecutionTime", L"TotalExecutionTime"}};
    setups[L"Registry"] = {
        [](IDispatch* r) { Call(r, L"Open", Text(L"HKCU"), Text(kScratchKey)); },
        {
            {L"Open", 0,
             [](IDispatch*) { return Of(Text(L"HKCU"), Text(kScratchKey), Long(KEY_READ)); }},
            {L"Create", 0, [](IDispatch*) { return Of(Text(L"HKCU"), Text(std::wstring(kScratchKey) + L"\\made")); }},
            {L"DeleteSubKey", 0, [](IDispatch*) { return Of(Text(L"gone")); }},
            {L"DeleteValue", 0, [](IDispatch*) { return Of(Text(L"gone")); }},
            {L"Value", 0, [](IDispatch*) { return Of(Text(L"text"), Text(L"a value")); }},
            {L"ComputerName", DISPATCH_PROPERTYPUT, [](IDispatch*) { return Of(Text(L"SOME-OTHER-COMPUTER")); }},
        },
        {}};
    setups[L"EventLog"] = {
        nullptr,
        {
            {L"Open", 0,
             [](IDispatch*) { return Of(Text(L""), Text(L"KestrineBarrierTest"), Bool(true)); }},
            {L"Report", 0,
             [](IDispatch*) {
                 return Of(Text(L""), Text(L"KestrineBarrierTest"), Long(4), Long(0), Long(1), Text(L""),
                           Text(std::wstring(100, L'm')), Bool(true));
             }},
        },
        {L"Count"}};
    setups[L"MemFile"] = {
        [&](IDispatch* m) {
            Put(m, L"Filename", Text(scratch.Path(L"mapped.txt")));
            Call(m, L"Open");
            Call(m, L"MapView");
        },
        {
            {L"Open", 0,
             [&](IDispatch*) { return Of(Text(scratch.Path(L"mapped.txt")), Text(L"KestrineBarrierMap")); }},
            {L"Filename", DISPATCH_PROPERTYPUT, [&](IDispatch*) { return Of(Text(scratch.Path(L"other.txt"))); }},
            {L"MapView", 0, [](IDispatch*) { return Of(Long(0), Long(0), Long(0)); }},
            {L"Data", DISPATCH_PROPERTYGET, [](IDispatch*) { return Of(Long(0), Long(8)); }},
            {L"Data", DISPATCH_PROPERTYPUT,
             [](IDispatch*) { return Of(Long(0), Long(0), Text(L"a text longer than a short string's own room")); }},
            {L"GetLine", 0, [](IDispatch*) { return Of(Long(0), Long(0), Long(0)); }},
            {L"Unicode", DISPATCH_PROPERTYPUT, [](IDispatch*) { return Of(Long(0)); }},
        },
        {}};
    // The default mailslot is the one the README's demo reads, in the same prefix and
    // maybe at the same time: the lines of this test go to a name of its own.
    const wchar_t* const traceName = L"kx-barrier-nobody-reads";
    setups[L"Trace"] = {
        [=](IDispatch* t) { Put(t, L"BroadcastName", Text(traceName)); },
        {{L"BroadcastName", DISPATCH_PROPERTYPUT, [=](IDispatch*) { return Of(Text(traceName)); }}},
        {}};
    setups[L"Stopwatch"] = {
        nullptr, {}, {L"LocalTime", L"UTCTime", L"TickCount", L"Elapsed", L"GetTimeStampedFilename"}};
    setups[L"WebForm"] = {
        nullptr,
        {{L"FieldDelimiter", DISPATCH_PROPERTYPUT, [](IDispatch*) { return Of(Text(L";")); }}},
        {}};
    setups[L"WebUI"] = {
        nullptr,
        {{L"FieldDelimiter", DISPATCH_PROPERTYPUT, [](IDispatch*) { return Of(Text(L";")); }}},
        {}};
    if (peers.Available()) {
        const std::wstring page =
            L"http://127.0.0.1:" + std::to_wstring(peers.Port("http")) + L"/page/html";
        setups[L"URLCapture"] = {
            [=](IDispatch* u) {
                Put(u, L"URL", Text(page));
                Call(u, L"Connect");
            },
            {
                {L"URL", DISPATCH_PROPERTYPUT, [=](IDispatch*) { return Of(Text(page)); }},
                {L"Method", DISPATCH_PROPERTYPUT, [](IDispatch*) { return Of(Text(L"POST")); }},
                {L"WriteToFile", 0, [&](IDispatch*) { return Of(Text(scratch.Path(L"page.html"))); }},
            },
            {}};
        const std::string host = peers.Value("smtp_normal");
        const std::wstring normal(host.begin(), host.end());
        setups[L"SMTPMailer"] = {
            [=](IDispatch* s) {
                Put(s, L"Host", Text(normal));
                Put(s, L"From", Text(L"sender@example.com"));
                com::ComPtr<IDispatch> to = com::DispatchIn(Get(s, L"To"));
                if (to) Call(to.Get(), L"Add", Text(L"reader@example.com"));
                Put(s, L"Subject", Text(L"Subject"));
                Put(s, L"Body", Text(L"Body text\r\n.\r\nmore"));
            },
            {{L"Send", 0,
              [](IDispatch*) {
                  return Of(Text(L"sender@example.com"), Text(L"reader@example.com"), Text(L"Subject"),
                            Text(L"Body"));
              }}},
            {}};
    }
    return setups;
}

// ---------------------------------------------------------------------------------------
// One call, as IDispatch::Invoke makes it; the arguments are made before memory runs out.

struct Outcome {
    HRESULT hr = E_UNEXPECTED;
    com::Variant result;
};

Outcome Invoke(IDispatch* object, const Member& member, Values& arguments, long budget) {
    // The [out] parameters point at storage of their own; the rest are the values given.
    std::vector<com::Variant> slots(arguments.size());
    std::vector<LONG> longs(arguments.size());
    std::vector<BSTR> strings(arguments.size(), nullptr);
    std::vector<VARIANT> reversed(arguments.size());
    for (size_t i = 0; i < arguments.size(); ++i) {
        VARIANT& v = reversed[arguments.size() - 1 - i];
        if (i < member.parameters.size() && member.parameters[i].out) {
            VariantInit(&v);
            if (member.parameters[i].type == VT_BSTR) {
                v.vt = VT_BSTR | VT_BYREF;
                v.pbstrVal = &strings[i];
            } else {
                v.vt = VT_I4 | VT_BYREF;
                v.plVal = &longs[i];
            }
        } else {
            v = arguments[i];
        }
    }
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    DISPID put = DISPID_PROPERTYPUT;
    if (member.kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        params.rgdispidNamedArgs = &put;
        params.cNamedArgs = 1;
    }
    Outcome outcome;
    EXCEPINFO exception{};
    UINT argumentError = 0;
    failing_allocation::Arm(budget);
    outcome.hr = object->Invoke(member.id, IID_NULL, LOCALE_USER_DEFAULT, member.kind, &params, &outcome.result,
                                &exception, &argumentError);
    failing_allocation::Disarm();
    if (outcome.hr == DISP_E_EXCEPTION) outcome.hr = exception.scode;
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    for (BSTR s : strings) SysFreeString(s);
    SetErrorInfo(0, nullptr);
    return outcome;
}

// A collection's count and text form, read with memory to spare: a list that lost
// entries reads otherwise than a whole one. Empty for any other object.
std::wstring CollectionContent(IUnknown* object) {
    auto read = [](auto* collection) {
        LONG count = -1;
        BSTR text = nullptr;
        const HRESULT counted = collection->get_Count(&count);
        const HRESULT written = collection->get_AsString(&text);
        const com::Bstr owned = com::Bstr::Attach(text);
        return L" count " + (SUCCEEDED(counted) ? std::to_wstring(count) : L"failed") + L" text " +
               (SUCCEEDED(written) ? L"\"" + std::wstring(owned.View()) + L"\"" : L"failed");
    };
    com::ComPtr<IList> list;
    if (SUCCEEDED(object->QueryInterface(__uuidof(IList), list.PutVoid())) && list) return read(list.Get());
    com::ComPtr<IDictionary> dictionary;
    if (SUCCEEDED(object->QueryInterface(__uuidof(IDictionary), dictionary.PutVoid())) && dictionary)
        return read(dictionary.Get());
    return L"";
}

// What a caller reads from a result: its type, and its value (for an object whether
// there is one and, for a collection, what it holds; for a member whose value varies,
// not the value).
std::wstring Seen(const VARIANT& result, bool varies) {
    std::wstring seen = L"type " + std::to_wstring(result.vt);
    if (result.vt == VT_BSTR) seen += result.bstrVal ? L", text" : L", null text";
    if (result.vt == VT_DISPATCH || result.vt == VT_UNKNOWN) seen += result.punkVal ? L", object" : L", nothing";
    if (varies) return seen;
    switch (result.vt) {
        case VT_BSTR: return seen + L" \"" + std::wstring(com::View(result.bstrVal)) + L"\"";
        case VT_BOOL: return seen + L" " + std::to_wstring(result.boolVal);
        case VT_I4: return seen + L" " + std::to_wstring(result.lVal);
        case VT_I2: return seen + L" " + std::to_wstring(result.iVal);
        case VT_DISPATCH:
        case VT_UNKNOWN: return result.punkVal ? seen + CollectionContent(result.punkVal) : seen;
        default: return seen;
    }
}

// ---------------------------------------------------------------------------------------

class Barrier : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(failing_allocation::RouteStringAllocations(), 0u);
        ASSERT_TRUE(failing_allocation::real.sysAllocStringLen) << "the library's string allocation is not routed";
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        // The objects the classes make through COM (by class ID or ProgID) are this
        // program's too, so that their allocations fail alike.
        for (const com::ClassEntry& entry : kestrine::Classes()) {
            com::ComPtr<IClassFactory> factory;
            ASSERT_EQ(com::CreateClassFactory(entry.create, com::ClientReferences::DoNotLock, factory.Put()), S_OK);
            DWORD cookie = 0;
            ASSERT_EQ(CoRegisterClassObject(*entry.clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                            &cookie),
                      S_OK);
            cookies_.push_back(cookie);
        }
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        scratch_.folder = std::wstring(temp) + L"kestrine-barrier-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(scratch_.folder.c_str(), nullptr);
        WriteFile(scratch_.Path(L"plain.txt"), "a plain text\r\nof two lines\r\n");
        WriteFile(scratch_.Path(L"mapped.txt"), "first line\nsecond line\nthird\n");
        WriteFile(scratch_.Path(L"script.vbs"), "Dim c\r\nc = 3\r\n");
        // The XML parser is set up on the library's first XML load (a first load when
        // memory runs out is not this test's matter): one load with memory to spare.
        com::ComPtr<IDispatch> warm = Create(L"Dictionary");
        Put(warm.Get(), L"XML", Text(L"<d><a>1</a></d>"));
        HKEY key = nullptr;
        ASSERT_EQ(
            RegCreateKeyExW(HKEY_CURRENT_USER, kScratchKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        const wchar_t value[] = L"a value";
        RegSetValueExW(key, L"text", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value);
        HKEY sub = nullptr;
        RegCreateKeyExW(key, L"sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr);
        RegCloseKey(sub);
        RegCloseKey(key);
    }
    void TearDown() override {
        failing_allocation::Disarm();
        for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
        RegDeleteTreeW(HKEY_CURRENT_USER, kScratchKey);
        for (const wchar_t* name : {L"plain.txt", L"mapped.txt", L"script.vbs", L"encrypted.bin", L"sealed.bin",
                                    L"opened.txt", L"page.html", L"other.txt"})
            DeleteFileW(scratch_.Path(name).c_str());
        RemoveDirectoryW(scratch_.folder.c_str());
        CoUninitialize();
    }

    static void WriteFile(const std::wstring& path, const char* text) {
        FILE* f = _wfopen(path.c_str(), L"wb");
        ASSERT_TRUE(f);
        fputs(text, f);
        fclose(f);
    }

    Scratch scratch_;
    std::vector<DWORD> cookies_;
};

// Runs the member with memory running out after 0, 1, 2, ... allocations until a run
// refuses none; the answers of the earlier runs against that last one. Answers whether
// a run answered E_OUTOFMEMORY.
struct SweepResult {
    long runs = 0;
    bool outOfMemory = false;
};

SweepResult Sweep(const std::wstring& className, const ClassSetup* setup, const Member& member) {
    const std::wstring label = className + L"." + Kind(member.kind) + member.name;
    SCOPED_TRACE(Narrow(label));
    const MemberArguments* chosen = nullptr;
    for (size_t i = 0; setup && i < setup->arguments.size(); ++i) {
        const MemberArguments& a = setup->arguments[i];
        if (a.member == member.name && (a.kind == 0 || a.kind == member.kind)) chosen = &a;
    }
    const bool varies = setup && setup->varying.count(member.name);

    struct Injected {
        long budget;
        HRESULT hr;
        std::wstring seen;
    };
    std::vector<Injected> injected;
    Outcome undisturbed;
    std::wstring undisturbedSeen;
    SweepResult sweep;
    for (long budget = 0;; ++budget) {
        if (budget >= 5000) {
            ADD_FAILURE() << "the member never got through";
            return sweep;
        }
        com::ComPtr<IDispatch> object = Create(className);
        if (!object) return sweep;
        if (setup && setup->arrange) setup->arrange(object.Get());
        Values arguments;
        if (chosen) {
            arguments = chosen->arguments(object.Get());
        } else {
            for (const Parameter& parameter : member.parameters)
                arguments.push_back(parameter.out ? com::Variant() : ValueOf(parameter));
        }
        if (::testing::Test::HasFatalFailure()) return sweep;
        Outcome outcome = Invoke(object.Get(), member, arguments, budget);
        ++sweep.runs;
        // A member without a result shows what it did in the state it leaves: for a
        // collection, what it holds.
        std::wstring seen = Seen(outcome.result, varies);
        if (outcome.result.vt == VT_EMPTY) seen += L", leaves" + CollectionContent(object.Get());
        if (failing_allocation::refused == 0) {
            undisturbedSeen = std::move(seen);
            undisturbed = std::move(outcome);
            break;
        }
        injected.push_back({budget, outcome.hr, std::move(seen)});
    }
    const std::wstring& expected = undisturbedSeen;
    for (const Injected& run : injected) {
        sweep.outOfMemory = sweep.outOfMemory || run.hr == E_OUTOFMEMORY;
        EXPECT_TRUE(run.hr == E_OUTOFMEMORY || run.hr == undisturbed.hr)
            << "with " << run.budget << " allocations allowed: 0x" << std::hex << run.hr << " (with memory to spare: 0x"
            << undisturbed.hr << ")";
        if (run.hr == undisturbed.hr && SUCCEEDED(run.hr)) {
            EXPECT_EQ(Narrow(run.seen), Narrow(expected)) << "with " << run.budget << " allocations allowed";
        }
    }
    return sweep;
}

TEST_F(Barrier, EveryMemberOfEveryClassAnswersOutOfMemory) {
    const testing_support::Peers peers;
    const std::map<std::wstring, ClassSetup> setups = Setups(scratch_, peers);
    // The members that must meet memory running out in their work.
    const std::set<std::wstring> mustRunOut = {
        L"MemFile.Open", L"MemFile.put Data", L"URLCapture.ReadLine", L"URLCapture.ReadElement",
        L"URLCapture.WriteToFile", L"URLCapture.Connect", L"WebForm.put FieldDelimiter",
        L"Registry.get ComputerName", L"NTUser.get Name", L"NTUser.get Domain", L"NTUser.HasAccess",
        L"NTGroup.get PDCName", L"NTGroup.get ComputerName", L"SMTPMailer.Send", L"Dictionary.put XML",
        L"List.get AsString", L"Scripter.put ScriptFile", L"Scripter.Run", L"Registry.get Values"};
    std::set<std::wstring> ranOut;
    size_t classes = 0;
    size_t members = 0;
    long runs = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const com::ClassEntry& entry : kestrine::Classes()) {
        const std::wstring className = ClassNameOf(entry);
        com::ComPtr<IDispatch> described = Create(className);
        ASSERT_TRUE(described);
        const std::vector<Member> list = MembersOf(described.Get());
        described.Reset();
        ++classes;
        const auto found = setups.find(className);
        const ClassSetup* setup = found == setups.end() ? nullptr : &found->second;
        const auto classStart = std::chrono::steady_clock::now();
        long classRuns = 0;
        for (const Member& member : list) {
            const SweepResult sweep = Sweep(className, setup, member);
            ++members;
            classRuns += sweep.runs;
            if (sweep.outOfMemory) ranOut.insert(className + L"." + Kind(member.kind) + member.name);
        }
        runs += classRuns;
        printf("%-14s %3zu members, %5ld runs, %6.2f s\n", Narrow(className).c_str(), list.size(), classRuns,
               std::chrono::duration<double>(std::chrono::steady_clock::now() - classStart).count());
        fflush(stdout);
    }
    printf("%zu classes, %zu members, %ld runs, %zu members met memory running out, %.1f s\n", classes, members, runs,
           ranOut.size(), std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    EXPECT_EQ(classes, 21u);
    EXPECT_EQ(members, 247u);  // every member of the 21 interfaces
    for (const std::wstring& member : mustRunOut)
        EXPECT_TRUE(ranOut.count(member)) << Narrow(member) << " never answered E_OUTOFMEMORY";
}

// The objects that members hand out are reached through the barrier as well, also by a
// client that calls their vtable: the pointer a member answers is the one that the
// object's QueryInterface answers for its interface.
template <class Interface>
com::ComPtr<Interface> As(IUnknown* object) {
    com::ComPtr<Interface> answered;
    EXPECT_EQ(object->QueryInterface(__uuidof(Interface), answered.PutVoid()), S_OK);
    return answered;
}

template <class Interface>
void ExpectExposed(const char* what, IUnknown* handedOut) {
    ASSERT_TRUE(handedOut) << what;
    com::ComPtr<Interface> answered = As<Interface>(handedOut);
    EXPECT_EQ(static_cast<IUnknown*>(answered.Get()), handedOut) << what << " is not what its QueryInterface answers";
}

TEST_F(Barrier, HandedOutObjectsAnswerThroughTheirBarrier) {
    auto dictionary = As<IDictionary>(Create(L"Dictionary").Get());
    com::ComPtr<IList> keys, items;
    ASSERT_EQ(dictionary->get_Keys(keys.Put()), S_OK);
    ASSERT_EQ(dictionary->get_Items(items.Put()), S_OK);
    ExpectExposed<IList>("Dictionary.Keys", keys.Get());
    ExpectExposed<IList>("Dictionary.Items", items.Get());
    com::ComPtr<IDictionary> attributes;
    ASSERT_EQ(dictionary->get_Attributes(attributes.Put()), S_OK);
    ExpectExposed<IDictionary>("Dictionary.Attributes", attributes.Get());

    // Collections made from the text form and from the XML form.
    auto outer = As<IDictionary>(Create(L"Dictionary").Get());
    ASSERT_EQ(outer->put_AsString(com::Bstr(L"a={b=1}").Get()), S_OK) << Narrow(testing_support::TakeErrorText());
    com::Variant nested;
    ASSERT_EQ(outer->get_Item(com::Bstr(L"a").Get(), &nested), S_OK);
    ASSERT_EQ(nested.vt, VT_DISPATCH);
    ExpectExposed<IDictionary>("a dictionary of the text form", nested.pdispVal);
    auto loaded = As<IDictionary>(Create(L"Dictionary").Get());
    ASSERT_EQ(loaded->put_XML(Text(L"<d><a><b>1</b><c>2</c></a><l><l>1</l><l>2</l></l></d>")), S_OK);
    com::Variant element, list;
    ASSERT_EQ(loaded->get_Item(com::Bstr(L"a").Get(), &element), S_OK);
    ASSERT_EQ(element.vt, VT_DISPATCH);
    ExpectExposed<IDictionary>("a dictionary of the XML form", element.pdispVal);
    ASSERT_EQ(loaded->get_Item(com::Bstr(L"l").Get(), &list), S_OK);
    ASSERT_EQ(list.vt, VT_DISPATCH);
    ExpectExposed<IList>("a list of the XML form", list.pdispVal);

    auto database = As<IDatabase>(Create(L"Database").Get());
    com::ComPtr<IDictionary> alias;
    ASSERT_EQ(database->get_Alias(alias.Put()), S_OK);
    ExpectExposed<IDictionary>("Database.Alias", alias.Get());
    auto form = As<IWebForm>(Create(L"WebForm").Get());
    com::ComPtr<IDictionary> fields;
    ASSERT_EQ(form->get_Fields(fields.Put()), S_OK);
    ExpectExposed<IDictionary>("WebForm.Fields", fields.Get());
    auto ui = As<IWebUI>(Create(L"WebUI").Get());
    com::ComPtr<IWebForm> uiForm;
    ASSERT_EQ(ui->get_Form(uiForm.Put()), S_OK);
    ExpectExposed<IWebForm>("WebUI.Form", uiForm.Get());

    // A member of a handed-out object called through its vtable, with memory running out
    // at each of its allocations in turn.
    const com::Bstr delimiter(L"; a delimiter longer than a short string's room");
    HRESULT undisturbed = E_UNEXPECTED;
    std::vector<HRESULT> injected;
    for (long budget = 0; budget < 1000; ++budget) {
        bool escaped = false;
        HRESULT hr = E_UNEXPECTED;
        failing_allocation::Arm(budget);
        try {
            hr = uiForm->put_FieldDelimiter(delimiter.Get());
        } catch (...) {
            escaped = true;
        }
        failing_allocation::Disarm();
        ASSERT_FALSE(escaped) << "an exception left WebForm.FieldDelimiter with " << budget << " allocations allowed";
        if (failing_allocation::refused == 0) {
            undisturbed = hr;
            break;
        }
        injected.push_back(hr);
    }
    EXPECT_EQ(undisturbed, S_OK);
    bool outOfMemory = false;
    for (HRESULT hr : injected) {
        EXPECT_TRUE(hr == E_OUTOFMEMORY || hr == S_OK) << std::hex << hr;
        outOfMemory = outOfMemory || hr == E_OUTOFMEMORY;
    }
    EXPECT_TRUE(outOfMemory) << "no run answered E_OUTOFMEMORY";
}

// Send with one allocation refused, at each allocation in turn (memory that comes back
// at once, which the sweep above never meets: there the rest of the call fails too). A
// message either goes out whole, its To and Cc headers included, or Send answers
// E_OUTOFMEMORY. Judged by what the stand-in SMTP server received.
TEST_F(Barrier, SendWithOneAllocationRefusedSendsTheWholeMessageOrAnswersOutOfMemory) {
    const testing_support::Peers peers;
    ASSERT_TRUE(peers.Available()) << "the stand-in SMTP server is not running";
    const std::string host = peers.Value("smtp_normal");
    const std::string sessions = peers.Value("smtp_transcripts") + "\\normal.sessions";
    std::vector<long> sent;  // the runs that answered S_OK
    bool outOfMemory = false;
    for (long budget = 0;; ++budget) {
        ASSERT_LT(budget, 5000) << "Send never got through";
        com::ComPtr<IDispatch> object = Create(L"SMTPMailer");
        ASSERT_TRUE(object);
        Put(object.Get(), L"Host", Text(std::wstring(host.begin(), host.end())));
        Put(object.Get(), L"From", Text(L"sender@example.com"));
        const std::pair<const wchar_t*, const wchar_t*> lists[] = {{L"To", L"reader@example.com"},
                                                                   {L"Cc", L"copy@example.com"}};
        for (const auto& [list, address] : lists) {
            com::ComPtr<IDispatch> recipients = com::DispatchIn(Get(object.Get(), list));
            ASSERT_TRUE(recipients) << Narrow(list);
            Call(recipients.Get(), L"Add", Text(address));
        }
        Put(object.Get(), L"Subject", Text(L"One refusal " + std::to_wstring(budget)));
        com::ComPtr<ISMTPMailer> mailer = As<ISMTPMailer>(object.Get());
        ASSERT_TRUE(mailer);
        failing_allocation::Arm(budget, true);
        const HRESULT hr = mailer->Send(nullptr, nullptr, nullptr, nullptr);
        failing_allocation::Disarm();
        SetErrorInfo(0, nullptr);
        EXPECT_TRUE(hr == S_OK || hr == E_OUTOFMEMORY)
            << "with allocation " << budget << " refused: 0x" << std::hex << hr;
        outOfMemory = outOfMemory || hr == E_OUTOFMEMORY;
        if (hr == S_OK) sent.push_back(budget);
        if (failing_allocation::refused == 0) break;
    }
    EXPECT_TRUE(outOfMemory) << "no run answered E_OUTOFMEMORY";
    ASSERT_FALSE(sent.empty());

    // The server writes a session down once the client has gone: wait for every message
    // that Send answered as sent.
    auto subject = [](long run) { return "Subject: One refusal " + std::to_string(run) + "\r\n"; };
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        received = testing_support::ReadWholeFile(sessions);
        bool all = true;
        for (long run : sent) all = all && received.find(subject(run)) != std::string::npos;
        if (all || std::chrono::steady_clock::now() > deadline) break;
        Sleep(50);
    }
    for (long run : sent) {
        EXPECT_NE(received.find("To: reader@example.com;\r\nCc: copy@example.com;\r\n" + subject(run)),
                  std::string::npos)
            << "the message sent with allocation " << run << " refused lacks its recipients' headers";
    }
}

// The free-threaded marshaler is made on an object's first IMarshal query, not with the
// object: loading a text of nested collections makes none. A query that finds no memory
// answers E_OUTOFMEMORY and leaves the object as it was; the next query makes the one
// marshaler that every later query shares.
TEST_F(Barrier, TheMarshalerIsMadeOnTheFirstQueryWhichAloneFailsWithoutMemory) {
    ASSERT_TRUE(failing_allocation::RouteMarshalerCreation()) << "the library's marshaler creation is not routed";
    failing_allocation::marshalersMade = 0;
    com::ComPtr<IDispatch> dictionary = Create(L"Dictionary");
    ASSERT_TRUE(dictionary);
    Put(dictionary.Get(), L"AsString", Text(L"a={b=1;c=[x;y;];};d=[1;2;];"));
    EXPECT_EQ(failing_allocation::marshalersMade, 0) << "objects made their marshaler before anyone asked";

    com::ComPtr<IDictionary> typed = As<IDictionary>(dictionary.Get());
    ASSERT_TRUE(typed);
    com::Variant nested;
    const com::Bstr key(L"a");
    ASSERT_EQ(typed->get_Item(key.Get(), &nested), S_OK);
    ASSERT_EQ(nested.vt, VT_DISPATCH);
    IDispatch* object = nested.pdispVal;
    com::ComPtr<IUnknown> marshal;
    failing_allocation::Arm(0, true);
    const HRESULT refused = object->QueryInterface(IID_IMarshal, marshal.PutVoid());
    failing_allocation::Disarm();
    EXPECT_EQ(refused, E_OUTOFMEMORY);
    EXPECT_EQ(failing_allocation::refused, 1);
    EXPECT_FALSE(marshal);
    EXPECT_EQ(failing_allocation::marshalersMade, 0);
    Call(object, L"Add", Text(L"e"), Text(L"5"));  // still whole
    EXPECT_EQ(com::View(Get(object, L"AsString").bstrVal), std::wstring_view(L"b=1;c=[x;y;];e=5;"));

    ASSERT_EQ(object->QueryInterface(IID_IMarshal, marshal.PutVoid()), S_OK);
    com::ComPtr<IUnknown> again;
    ASSERT_EQ(object->QueryInterface(IID_IMarshal, again.PutVoid()), S_OK);
    EXPECT_EQ(again.Get(), marshal.Get());
    EXPECT_EQ(failing_allocation::marshalersMade, 1);
}

}  // namespace
