// Test-only stand-in for the MTS executive (mtxex.dll), which Wine does not have: its
// GetObjectContext hands out an object context whose behaviour the test sets through
// the environment, so that members that run inside an ASP page can be tested.
//   KX_MTX_CONTEXT  unset: no context; "asp": a context with the page's Server object;
//                   "plain": a context without properties; "noasp": properties without
//                   the ASP intrinsics
//   KX_MTX_MAPROOT  Server.MapPath gives this folder + "\" + the path ('/' as '\');
//                   a path that begins with "!" fails with error info
//   KX_MTX_ROLES    role names the caller is in, separated by ','; "NoSuchRole" fails
//   KX_MTX_LOG      file that records CreateInstance, SetComplete and SetAbort calls
// StandInLiveObjects() answers how many of its objects (contexts, Server objects) are
// still alive, so that a test sees whether its caller released all it was given.
#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>
#include <asptlb.h>
#include <comsvcs.h>
#undef GetObjectContext  // a macro there; this is the function itself

#include <cstdio>
#include <string>

namespace {

constexpr IID kGetContextProperties = {0x51372AF4, 0xCAE7, 0x11CF, {0xBE, 0x81, 0x00, 0xAA, 0x00, 0xA2, 0xFA, 0x25}};
constexpr IID kObjectContext = {0x51372AE0, 0xCAE7, 0x11CF, {0xBE, 0x81, 0x00, 0xAA, 0x00, 0xA2, 0xFA, 0x25}};
constexpr IID kServer = {0xD97A6DA0, 0xA867, 0x11CF, {0x83, 0xAE, 0x01, 0xA0, 0xC9, 0x0C, 0x2B, 0xD8}};
constexpr HRESULT kNoContext = static_cast<HRESULT>(0x8004E004);
constexpr HRESULT kRoleNotFound = static_cast<HRESULT>(0x8004E00C);

LONG liveObjects = 0;

// Counts the objects of a class while they live.
struct Counted {
    Counted() { InterlockedIncrement(&liveObjects); }
    Counted(const Counted&) = delete;
    ~Counted() { InterlockedDecrement(&liveObjects); }
};

std::wstring Setting(const wchar_t* name) {
    wchar_t value[1024];
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    return length && length < 1024 ? std::wstring(value, length) : std::wstring();
}

void Record(const std::wstring& line) {
    const std::wstring path = Setting(L"KX_MTX_LOG");
    if (path.empty()) return;
    if (FILE* f = _wfopen(path.c_str(), L"a")) {
        fwprintf(f, L"%ls\n", line.c_str());
        fclose(f);
    }
}

std::wstring GuidText(REFGUID guid) {
    wchar_t text[64];
    StringFromGUID2(guid, text, 64);
    return text;
}

class Server final : public IServer, private Counted {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, kServer)) {
            *out = static_cast<IServer*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&references_); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG left = InterlockedDecrement(&references_);
        if (!left) delete this;
        return left;
    }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override { *count = 0; return S_OK; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP get_ScriptTimeout(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP put_ScriptTimeout(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP CreateObject(BSTR, IDispatch**) override { return E_NOTIMPL; }
    STDMETHODIMP HTMLEncode(BSTR, BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP MapPath(BSTR path, BSTR* mapped) override {
        std::wstring logical = path ? path : L"";
        Record(L"MapPath " + logical);
        if (!logical.empty() && logical[0] == L'!') {
            ICreateErrorInfo* create = nullptr;
            if (SUCCEEDED(CreateErrorInfo(&create))) {
                create->SetDescription(const_cast<wchar_t*>(L"The path could not be mapped"));
                IErrorInfo* info = nullptr;
                create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
                SetErrorInfo(0, info);
                info->Release();
                create->Release();
            }
            return E_FAIL;
        }
        for (wchar_t& c : logical)
            if (c == L'/') c = L'\\';
        if (!logical.empty() && logical[0] == L'\\') logical.erase(0, 1);
        *mapped = SysAllocString((Setting(L"KX_MTX_MAPROOT") + L"\\" + logical).c_str());
        return S_OK;
    }
    STDMETHODIMP URLEncode(BSTR, BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP URLPathEncode(BSTR, BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP Execute(BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP Transfer(BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP GetLastError(IASPError**) override { return E_NOTIMPL; }

private:
    LONG references_ = 1;
};

class Context final : public IObjectContext, public IGetContextProperties, private Counted {
public:
    explicit Context(std::wstring kind) : kind_(std::move(kind)) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kObjectContext))
            *out = static_cast<IObjectContext*>(this);
        else if (IsEqualIID(iid, kGetContextProperties) && kind_ != L"plain")
            *out = static_cast<IGetContextProperties*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&references_); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG left = InterlockedDecrement(&references_);
        if (!left) delete this;
        return left;
    }

    // IObjectContext
    STDMETHODIMP CreateInstance(REFCLSID clsid, REFIID iid, LPVOID* out) override {
        Record(L"CreateInstance " + GuidText(clsid) + L" " + GuidText(iid));
        return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid, out);
    }
    STDMETHODIMP SetComplete() override { Record(L"SetComplete"); return S_OK; }
    STDMETHODIMP SetAbort() override { Record(L"SetAbort"); return S_OK; }
    STDMETHODIMP EnableCommit() override { return S_OK; }
    STDMETHODIMP DisableCommit() override { return S_OK; }
    WINBOOL STDMETHODCALLTYPE IsInTransaction() override { return FALSE; }
    WINBOOL STDMETHODCALLTYPE IsSecurityEnabled() override { return TRUE; }
    STDMETHODIMP IsCallerInRole(BSTR role, WINBOOL* in) override {
        const std::wstring name = role ? role : L"";
        if (name == L"NoSuchRole") return kRoleNotFound;
        const std::wstring roles = L"," + Setting(L"KX_MTX_ROLES") + L",";
        *in = !name.empty() && roles.find(L"," + name + L",") != std::wstring::npos;
        return S_OK;
    }

    // IGetContextProperties
    STDMETHODIMP Count(LONG* count) override { *count = kind_ == L"asp" ? 1 : 0; return S_OK; }
    STDMETHODIMP GetProperty(BSTR name, VARIANT* value) override {
        VariantInit(value);
        if (kind_ != L"asp" || !name || wcscmp(name, L"Server") != 0) return E_INVALIDARG;
        value->vt = VT_DISPATCH;
        value->pdispVal = new Server();
        return S_OK;
    }
    STDMETHODIMP EnumNames(IEnumNames**) override { return E_NOTIMPL; }

private:
    std::wstring kind_;
    LONG references_ = 1;
};

}  // namespace

extern "C" LONG __cdecl StandInLiveObjects() { return liveObjects; }

extern "C" HRESULT __cdecl GetObjectContext(IObjectContext** context) {
    *context = nullptr;
    const std::wstring kind = Setting(L"KX_MTX_CONTEXT");
    if (kind.empty()) return kNoContext;
    *context = new Context(kind);
    return S_OK;
}
