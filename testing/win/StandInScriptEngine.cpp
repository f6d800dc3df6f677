// A stand-in Active Scripting engine for tests, registered under the PerlScript engine's
// CLSID in the test prefix (Wine has no PerlScript). It shows what Wine's own engines do
// not: code parsed once and run again after a reset, and errors at a given position.
//
// Its language has one command a line:
//   add <item> <text>          calls <item>.Add(<text>) on a named item
//   fail <line> <column>       reports a script error at that position (code 0x800A0005,
//                              source "StandIn", description "stand-in failure", the
//                              line's own text as source line) and goes on: the engine
//                              still answers S_OK, as Wine's engines do
//   itemflags <item>           calls <item>.Add with the SCRIPTITEM flags that <item> was
//                              added with, in hexadecimal
//   codeflags <item>           calls <item>.Add with the SCRIPTTEXT flags that this line
//                              was parsed with, in hexadecimal
//   wait <milliseconds>        sleeps that long
// A line "syntax" reports a compile error the same way from ParseScriptText.
//
// As a real engine does, it reaches only named items added visible (SCRIPTITEM_ISVISIBLE),
// and a reset (back to SCRIPTSTATE_INITIALIZED after running) drops the code and the
// named items that were not added persistent (SCRIPTTEXT_ISPERSISTENT,
// SCRIPTITEM_ISPERSISTENT).
#include <com/ClassFactory.h>
#include <com/Module.h>
#include <com/Object.h>
#include <com/Registration.h>
#include <com/SimpleObject.h>

#include <windows.h>
#include <activscp.h>
#include <oleauto.h>

#include <cwchar>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

static const CLSID CLSID_PerlScriptStandIn = {0xF8D77580, 0x0F09, 0x11D0, {0xAA, 0x61, 0x3C, 0x28, 0x4E, 0x00, 0x00, 0x00}};

namespace {

// The source context cookie's width follows the interface's 32- or 64-bit form.
#ifdef _WIN64
using SourceCookie = DWORDLONG;
#else
using SourceCookie = DWORD;
#endif

class StandInError final : public com::SimpleObject<IActiveScriptError> {
public:
    StandInError(ULONG line, LONG column, std::wstring text) : line_(line), column_(column), text_(std::move(text)) {}

    STDMETHODIMP GetExceptionInfo(EXCEPINFO* info) override {
        if (!info) return E_POINTER;
        *info = EXCEPINFO{};
        info->scode = static_cast<HRESULT>(0x800A0005);
        info->bstrSource = SysAllocString(L"StandIn");
        info->bstrDescription = SysAllocString(L"stand-in failure");
        return S_OK;
    }
    STDMETHODIMP GetSourcePosition(DWORD* context, ULONG* line, LONG* column) override {
        if (context) *context = 0;
        if (line) *line = line_;
        if (column) *column = column_;
        return S_OK;
    }
    STDMETHODIMP GetSourceLineText(BSTR* text) override {
        if (!text) return E_POINTER;
        *text = SysAllocString(text_.c_str());
        return S_OK;
    }

private:
    ULONG line_;
    LONG column_;
    std::wstring text_;
};

class StandInEngine final : public com::ObjectRoot, public IActiveScript, public IActiveScriptParse {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return ControllingUnknown()->QueryInterface(iid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return ControllingUnknown()->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return ControllingUnknown()->Release(); }

    // IActiveScript
    STDMETHODIMP SetScriptSite(IActiveScriptSite* site) override {
        site_ = com::ComPtr<IActiveScriptSite>(site);
        return S_OK;
    }
    STDMETHODIMP GetScriptSite(REFIID iid, void** out) override {
        return site_ ? site_->QueryInterface(iid, out) : E_FAIL;
    }
    STDMETHODIMP SetScriptState(SCRIPTSTATE state) override {
        if (state == SCRIPTSTATE_CONNECTED && state_ != SCRIPTSTATE_CONNECTED) RunAll();
        if (state == SCRIPTSTATE_INITIALIZED && (state_ == SCRIPTSTATE_CONNECTED || state_ == SCRIPTSTATE_DISCONNECTED))
            Reset();
        state_ = state;
        return S_OK;
    }
    STDMETHODIMP GetScriptState(SCRIPTSTATE* state) override {
        if (!state) return E_POINTER;
        *state = state_;
        return S_OK;
    }
    STDMETHODIMP Close() override {
        site_.Reset();
        state_ = SCRIPTSTATE_CLOSED;
        return S_OK;
    }
    STDMETHODIMP AddNamedItem(LPCOLESTR name, DWORD flags) override {
        items_.push_back({name ? name : L"", flags});
        return S_OK;
    }
    STDMETHODIMP AddTypeLib(REFGUID, DWORD, DWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetScriptDispatch(LPCOLESTR, IDispatch**) override { return E_NOTIMPL; }
    STDMETHODIMP GetCurrentScriptThreadID(SCRIPTTHREADID*) override { return E_NOTIMPL; }
    STDMETHODIMP GetScriptThreadID(DWORD, SCRIPTTHREADID*) override { return E_NOTIMPL; }
    STDMETHODIMP GetScriptThreadState(SCRIPTTHREADID, SCRIPTTHREADSTATE*) override { return E_NOTIMPL; }
    STDMETHODIMP InterruptScriptThread(SCRIPTTHREADID, const EXCEPINFO*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Clone(IActiveScript**) override { return E_NOTIMPL; }

    // IActiveScriptParse
    STDMETHODIMP InitNew() override {
        state_ = SCRIPTSTATE_INITIALIZED;
        return S_OK;
    }
    STDMETHODIMP AddScriptlet(LPCOLESTR, LPCOLESTR, LPCOLESTR, LPCOLESTR, LPCOLESTR, LPCOLESTR, SourceCookie, ULONG, DWORD,
                              BSTR*, EXCEPINFO*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP ParseScriptText(LPCOLESTR code, LPCOLESTR, IUnknown*, LPCOLESTR, SourceCookie, ULONG, DWORD flags,
                                 VARIANT*, EXCEPINFO*) override {
        std::wistringstream lines(code ? code : L"");
        std::wstring line;
        ULONG number = 0;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == L'\r') line.pop_back();
            if (line == L"syntax") Report(number, 1, line);
            else code_.push_back({line, flags});
            ++number;
        }
        return S_OK;
    }

protected:
    HRESULT QueryOwnInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, __uuidof(IActiveScript))) *out = static_cast<IActiveScript*>(this);
        else if (IsEqualIID(iid, __uuidof(IActiveScriptParse))) *out = static_cast<IActiveScriptParse*>(this);
        else return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

private:
    struct Item {
        std::wstring name;
        DWORD flags;
    };
    struct Line {
        std::wstring text;
        DWORD flags;
    };

    void Reset() {
        std::vector<Line> kept;
        for (const Line& line : code_)
            if (line.flags & SCRIPTTEXT_ISPERSISTENT) kept.push_back(line);
        code_ = kept;
        std::vector<Item> items;
        for (const Item& item : items_)
            if (item.flags & SCRIPTITEM_ISPERSISTENT) items.push_back(item);
        items_ = items;
    }

    const Item* FindItem(const std::wstring& name) const {
        for (const Item& item : items_)
            if (item.name == name) return &item;
        return nullptr;
    }

    static std::wstring Hex(DWORD value) {
        wchar_t text[16];
        swprintf(text, 16, L"%lx", static_cast<unsigned long>(value));
        return text;
    }

    void Report(ULONG line, LONG column, const std::wstring& text) {
        if (!site_) return;
        StandInError* error = new StandInError(line, column, text);
        site_->OnScriptError(error);
        error->Release();
    }

    void RunAll() {
        if (!site_) return;
        site_->OnEnterScript();
        ULONG number = 0;
        for (const Line& line : code_) {
            std::wistringstream words(line.text);
            std::wstring command, first, second;
            words >> command >> first;
            std::getline(words >> std::ws, second);
            if (command == L"add") Add(first, second);
            if (command == L"fail") Report(std::wcstoul(first.c_str(), nullptr, 10), std::wcstol(second.c_str(), nullptr, 10), line.text);
            if (command == L"itemflags") {
                const Item* item = FindItem(first);
                Add(first, item ? Hex(item->flags) : L"unknown");
            }
            if (command == L"codeflags") Add(first, Hex(line.flags));
            if (command == L"wait") Sleep(std::wcstoul(first.c_str(), nullptr, 10));
            ++number;
        }
        site_->OnLeaveScript();
    }

    void Add(const std::wstring& item, const std::wstring& text) {
        const Item* known = FindItem(item);
        if (!known || !(known->flags & SCRIPTITEM_ISVISIBLE)) return;
        com::ComPtr<IUnknown> unknown;
        if (FAILED(site_->GetItemInfo(item.c_str(), SCRIPTINFO_IUNKNOWN, unknown.Put(), nullptr))) return;
        const com::ComPtr<IDispatch> object = unknown.As<IDispatch>();
        if (!object) return;
        LPOLESTR name = const_cast<LPOLESTR>(L"Add");
        DISPID id = 0;
        if (FAILED(object->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id))) return;
        VARIANT argument;
        argument.vt = VT_BSTR;
        argument.bstrVal = SysAllocString(text.c_str());
        DISPPARAMS parameters = {&argument, nullptr, 1, 0};
        VARIANT result;
        VariantInit(&result);
        object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters, &result, nullptr, nullptr);
        VariantClear(&result);
        VariantClear(&argument);
    }

    com::ComPtr<IActiveScriptSite> site_;
    SCRIPTSTATE state_ = SCRIPTSTATE_UNINITIALIZED;
    std::vector<Item> items_;
    std::vector<Line> code_;
};

const com::ClassEntry kClasses[] = {
    {&CLSID_PerlScriptStandIn, &com::CreateInstance<StandInEngine>,
     {L"{F8D77580-0F09-11D0-AA61-3C284E000000}", L"VlnTest.StandInScriptEngine", L"VlnTest.StandInScriptEngine.1",
      L"Stand-in script engine", L"Both", nullptr, L"InprocServer32"}},
};

com::ClassTable& Classes() {
    static com::ClassTable table(kClasses, std::size(kClasses));
    return table;
}

}  // namespace

STDAPI DllCanUnloadNow() { return com::Module::LockCount() == 0 ? S_OK : S_FALSE; }
STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) { return Classes().GetClassObject(clsid, iid, out); }
STDAPI DllRegisterServer() { return Classes().RegisterClasses(com::Module::FilePath()); }
STDAPI DllUnregisterServer() { return Classes().UnregisterClasses(); }
