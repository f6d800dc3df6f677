/*
 * Hosts an Active Scripting engine and acts as its site. Initialize creates the engine and its
 * parser, Parse hands over the stored text, Run moves the engine to the connected state, and
 * Terminate lets engine and named objects go. During such calls the engine calls back into the
 * same object: GetItemInfo resolves names from items_, OnEnterScript and OnLeaveScript take the
 * times, and OnScriptError leaves a record. IntoEngine brackets Parse and Run and turns that
 * record, or an exception caught by SiteWork, into the failure of the call.
 */
#include "Scripter.h"

#include "ByteText.h"
#include "StringProperty.h"

#include <com/Variant.h>
#include <win/Handle.h>
#include <win/Text.h>

#include <algorithm>
#include <cstdio>

namespace kestrine {
namespace {

const CLSID kVBScript = {0xB54F3741, 0x5B07, 0x11CF, {0xA4, 0xB0, 0x00, 0xAA, 0x00, 0x4A, 0x55, 0xE8}};
const CLSID kJScript = {0xF414C260, 0x6AC0, 0x11CF, {0xB6, 0xD1, 0x00, 0xAA, 0x00, 0xBB, 0xBB, 0x58}};
const CLSID kPerlScript = {0xF8D77580, 0x0F09, 0x11D0, {0xAA, 0x61, 0x3C, 0x28, 0x4E, 0x00, 0x00, 0x00}};

constexpr std::size_t kErrorTextLimit = 1024;
const wchar_t kNotInitialized[] = L"Initialize has not happened";

// Matches without regard to case; JScript and JavaScript name the same engine. A null or unknown
// name gives null, which Initialize reports as an unsupported language.
const CLSID* EngineFor(BSTR language) {
    const struct {
        const wchar_t* name;
        const CLSID* clsid;
    } languages[] = {{L"VBScript", &kVBScript}, {L"JScript", &kJScript}, {L"JavaScript", &kJScript},
                     {L"PerlScript", &kPerlScript}};
    if (!language) return nullptr;
    // Lengths are compared too, because a BSTR may hold embedded nulls and _wcsicmp stops at the
    // first: "JScript", a null and "x" make 9 characters against 7 and do not match.
    for (const auto& entry : languages)
        if (SysStringLen(language) == wcslen(entry.name) && _wcsicmp(language, entry.name) == 0) return entry.clsid;
    return nullptr;
}

// Appends a formatted part while the text stays within the limit; a part that does not
// fit is cut at the limit.
template <class... Args>
void AppendBounded(std::string& text, const char* format, Args... args) {
    char part[kErrorTextLimit + 1];
    const int length = std::snprintf(part, sizeof part, format, args...);
    if (length <= 0) return;
    // Cannot wrap below zero, since no append takes the text past the limit. With 1,000 bytes
    // present and a part of 50, room is 24 and only 24 bytes are added.
    const std::size_t room = kErrorTextLimit - text.size();
    // snprintf returns the length the whole part would have had, which can exceed what the buffer
    // holds, hence the bound by the buffer's size as well.
    text.append(part, std::min<std::size_t>({static_cast<std::size_t>(length), sizeof part - 1, room}));
}

}  // namespace

std::string ScriptErrorText(const std::string& source, long line, long column, HRESULT code,
                            const std::string& description, const std::string& lineText) {
    std::string text;
    if (!source.empty()) AppendBounded(text, "Source: '%s'\n", source.c_str());
    AppendBounded(text, "Line: %ld  Char: %ld\n", line, column);
    if (!description.empty())
        AppendBounded(text, "Error: %lx - %s\n", static_cast<unsigned long>(code), description.c_str());
    // The marker line goes above the source line and points down at it: column 5 gives "----v".
    // The lower bound keeps column - 1 from turning into a huge size, the upper one limits the
    // marker to 254 characters.
    if (column > 0 && column < 255) {
        std::string caret(static_cast<std::size_t>(column - 1), '-');
        caret += "v\n";
        AppendBounded(text, "%s", caret.c_str());
    }
    if (!lineText.empty()) AppendBounded(text, "%s\n", lineText.c_str());
    return text;
}

Scripter::Scripter() {
    LARGE_INTEGER frequency;
    // OnLeaveScript divides by frequency_ / 1000, which would be zero for a counter slower than
    // 1,000 ticks a second; such a counter is passed over for GetTickCount.
    highResolution_ = QueryPerformanceFrequency(&frequency) && frequency.QuadPart >= 1000;
    frequency_ = highResolution_ ? frequency.QuadPart : 0;
}

HRESULT Scripter::QueryExtraInterface(REFIID iid, void** out) {
    if (IsEqualIID(iid, __uuidof(IActiveScriptSite))) {
        *out = static_cast<IActiveScriptSite*>(this);
    } else if (IsEqualIID(iid, __uuidof(IActiveScriptSiteWindow))) {
        *out = static_cast<IActiveScriptSiteWindow*>(this);
    } else if (IsEqualIID(iid, IID_IConnectionPointContainer)) {
        *out = static_cast<IConnectionPointContainer*>(this);
    } else {
        return E_NOINTERFACE;
    }
    // Each cast above selects the base whose method table the caller expects; the reference
    // counted here belongs to the caller.
    AddRef();
    return S_OK;
}

void Scripter::FinalRelease() {
    // Runs before the base class's teardown, so the engine is closed while this object is still
    // whole.
    Terminate();
    KestrineObject::FinalRelease();
}

STDMETHODIMP Scripter::Initialize(BSTR language) {
    // An existing engine is kept whatever language is asked for; to change language, call
    // Terminate first.
    if (engine_) return S_OK;
    const CLSID* clsid = EngineFor(language);
    if (!clsid) return Error(L"Unsupported scripting language specified", DISP_E_PARAMNOTFOUND);
    HRESULT hr = CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IActiveScript), engine_.PutVoid());
    if (FAILED(hr))
        return Error(L"Creating the ActiveX Scripting engine failed.  Scripting engine is probably not correctly "
                     L"registered or CLSID incorrect.",
                     hr);
    hr = engine_->QueryInterface(__uuidof(IActiveScriptParse), parser_.PutVoid());
    if (FAILED(hr)) return Error(L"ActiveX Scripting engine does not support IActiveScriptParse", hr);
    hr = engine_->SetScriptSite(static_cast<IActiveScriptSite*>(this));
    if (FAILED(hr)) return Error(L"ActiveX Scripting engine did not accept us as the Script Site", hr);
    return parser_->InitNew();
}

// The null tests allow repeated calls, and calls without Initialize. Script text, file name and
// times are kept, but named items are dropped and must be added again for the next engine.
STDMETHODIMP Scripter::Terminate() {
    parser_.Reset();
    if (engine_) {
        // Close makes the engine let go of its site and named items, so it comes before the
        // release and before items_ is emptied.
        engine_->Close();
        engine_.Reset();
    }
    if (items_) {
        items_->Clear();
        items_.Reset();
    }
    return S_OK;
}

STDMETHODIMP Scripter::get_ScriptText(BSTR* text) { return CopyStringOut(text_, text, EmptyAs::Null); }
STDMETHODIMP Scripter::put_ScriptText(BSTR text) { return StoreStringCopy(text_, text); }
STDMETHODIMP Scripter::get_ScriptFile(BSTR* path) { return CopyStringOut(file_, path, EmptyAs::Null); }

STDMETHODIMP Scripter::put_ScriptFile(BSTR path) {
    return Trapped([&]() -> HRESULT {
        // Stored before the file is opened, so get_ScriptFile returns the new path even after a
        // failed open, while text_ still holds the earlier script.
        file_ = com::Bstr::CopyOfBstr(path);
        // A name the code page cannot hold exactly would open another file.
        const std::optional<std::string> name = ToAnsiName(com::View(path));
        if (!name) return Error(L"Could not open script file", HRESULT_FROM_WIN32(ERROR_INVALID_NAME));
        // Sharing is for reading only: the open fails while another process has the file open for
        // writing.
        const win::UniqueHandle file(
            CreateFileA(name->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!file) return Error(L"Could not open script file", HRESULT_FROM_WIN32(GetLastError()));
        std::wstring text;
        char block[4096];
        DWORD got = 0;
        while (ReadFile(file.Get(), block, sizeof block, &got, nullptr) && got > 0)
            text += win::ToWide(std::string_view(block, got));
        text_ = com::Bstr(text);
        return S_OK;
    });
}

// The engine calls the site's members during a call into it, not through the barrier: a
// site member that failed on an exception (memory running out) fails that call.
template <class Work>
HRESULT Scripter::SiteWork(Work&& work) {
    // An exception must not travel through the engine's COM frames. It is turned into a result
    // here and also kept in siteFailure_, since the engine may not pass the result on.
    try {
        return work();
    } catch (...) {
        siteFailure_ = ThrownFailure();
        return siteFailure_;
    }
}

template <class Call>
HRESULT Scripter::IntoEngine(Call&& call) {
    // Both records are cleared first, so that nothing left from an earlier call is taken for a
    // failure of this one.
    scriptError_.reset();
    siteFailure_ = S_OK;
    HRESULT hr = call();
    // A site failure outranks a script error, because a site that broke down may have left the
    // script's record incomplete or caused the error itself.
    if (FAILED(siteFailure_)) {
        scriptError_.reset();
        return siteFailure_ == E_OUTOFMEMORY ? OutOfMemory() : Error(IDS_UNRECOGNIZED_EXCEPTION, siteFailure_);
    }
    if (scriptError_) {
        // The engine may answer S_OK after the script failed, and may have replaced the
        // error info that the site set: the site's record is what the caller gets.
        const ScriptError error = *scriptError_;
        scriptError_.reset();
        // The engine's own failure code wins when there is one; if it answered S_OK, the recorded
        // code is returned, so a failed script never looks like success.
        return ReportErrorInfo(ClassId(), error.text.c_str(), IID_IScripter, FAILED(hr) ? hr : error.code);
    }
    return hr;
}

STDMETHODIMP Scripter::Parse() {
    if (!engine_ || !parser_) return Error(kNotInitialized, E_FAIL);
    if (text_.IsEmpty()) return Error(L"No script has been loaded", DISP_E_PARAMNOTFOUND);
    return IntoEngine([&] {
        // Zeroed so that strings the engine does not fill in stay null, which SysFreeString
        // accepts; those it does fill in belong to this call.
        EXCEPINFO exception{};
        // Persistent text survives the engine's return to the initialized state, which is what
        // lets Run execute it again without another Parse.
        const HRESULT hr = parser_->ParseScriptText(text_.Get(), nullptr, nullptr, nullptr, 0, 0,
                                                    SCRIPTTEXT_ISPERSISTENT, nullptr, &exception);
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
        return hr;
    });
}

STDMETHODIMP Scripter::AddNamedItem(BSTR name, VARIANT item, VARIANT_BOOL globalMembers, VARIANT_BOOL hasEvents) {
    if (!engine_) return Error(kNotInitialized, E_FAIL);
    com::Variant object;
    HRESULT hr = VariantChangeType(&object, &item, 0, VT_DISPATCH);
    if (FAILED(hr) || !object.pdispVal)
        return Error(L"Only objects can be added as Named Items currently", DISP_E_TYPEMISMATCH);
    if (!items_) {
        CLSID dictionary;
        hr = CLSIDFromProgID(L"Kestrine.Dictionary", &dictionary);
        if (FAILED(hr)) return Error(L"Could not find Kestrine.Dictionary object in the registry", hr);
        hr = CoCreateInstance(dictionary, nullptr, CLSCTX_ALL, IID_IDictionary, items_.PutVoid());
        if (FAILED(hr)) return Error(L"Could not create Kestrine.Dictionary object", hr);
        // Set while the dictionary is still empty; names are then found whatever case the script
        // writes them in.
        items_->put_CaseSensitiveKeys(VARIANT_FALSE);
    }
    // The object is stored before the engine hears of the name, because the engine may ask
    // GetItemInfo for it while still inside its AddNamedItem.
    hr = items_->put_Item(name, object);
    if (FAILED(hr)) return hr;
    DWORD flags = SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISPERSISTENT;
    if (globalMembers == VARIANT_TRUE) flags |= SCRIPTITEM_GLOBALMEMBERS;
    if (hasEvents == VARIANT_TRUE) flags |= SCRIPTITEM_ISSOURCE;
    return engine_->AddNamedItem(name ? name : L"", flags);
}

STDMETHODIMP Scripter::Run() {
    if (!engine_) return Error(kNotInitialized, E_FAIL);
    SCRIPTSTATE state;
    HRESULT hr = engine_->GetScriptState(&state);
    if (FAILED(hr)) return hr;
    // Setting the connected state again would not rerun the script, so a connected engine is first
    // taken back through disconnected to initialized. In other states it goes straight to
    // connected.
    if (state == SCRIPTSTATE_CONNECTED) {
        hr = engine_->SetScriptState(SCRIPTSTATE_DISCONNECTED);
        if (FAILED(hr)) return hr;
        hr = engine_->SetScriptState(SCRIPTSTATE_INITIALIZED);
        if (FAILED(hr)) return hr;
    }
    return IntoEngine([&] { return engine_->SetScriptState(SCRIPTSTATE_CONNECTED); });
}

STDMETHODIMP Scripter::get_ExecutionTime(LONG* time) {
    if (!time) return E_POINTER;
    *time = executionTime_;
    return S_OK;
}

STDMETHODIMP Scripter::ResetTotalExecutionTime() {
    totalTime_ = 0;
    return S_OK;
}

STDMETHODIMP Scripter::get_TotalExecutionTime(LONG* time) {
    if (!time) return E_POINTER;
    *time = totalTime_;
    return S_OK;
}

STDMETHODIMP Scripter::GetLCID(LCID*) { return E_NOTIMPL; }

STDMETHODIMP Scripter::GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** item, ITypeInfo** info) {
    return SiteWork([&] { return ItemInfo(name, mask, item, info); });
}

HRESULT Scripter::ItemInfo(LPCOLESTR name, DWORD mask, IUnknown** item, ITypeInfo** info) {
    // Each requested output is checked and nulled before the lookup, so the failures further down
    // leave no stale pointer with the engine.
    if (mask & SCRIPTINFO_ITYPEINFO) {
        if (!info) return E_INVALIDARG;
        *info = nullptr;
    }
    if (mask & SCRIPTINFO_IUNKNOWN) {
        if (!item) return E_INVALIDARG;
        *item = nullptr;
    }
    if (!items_) return TYPE_E_ELEMENTNOTFOUND;
    const com::Bstr key(name ? std::wstring_view(name) : std::wstring_view());
    com::Variant stored;
    if (FAILED(items_->get_Item(key.Get(), &stored))) return TYPE_E_ELEMENTNOTFOUND;
    com::Variant object;
    if (FAILED(VariantChangeType(&object, &stored, 0, VT_DISPATCH)) || !object.pdispVal) return TYPE_E_ELEMENTNOTFOUND;
    // Type information comes first: if it fails, no reference to the object has been handed out
    // yet.
    if (mask & SCRIPTINFO_ITYPEINFO) {
        const HRESULT hr = object.pdispVal->GetTypeInfo(0, 1033, info);
        if (FAILED(hr)) return hr;
    }
    if (mask & SCRIPTINFO_IUNKNOWN) {
        *item = object.pdispVal;
        (*item)->AddRef();
    }
    return S_OK;
}

STDMETHODIMP Scripter::GetDocVersionString(BSTR*) { return E_NOTIMPL; }
STDMETHODIMP Scripter::OnScriptTerminate(const VARIANT*, const EXCEPINFO*) { return S_OK; }
STDMETHODIMP Scripter::OnStateChange(SCRIPTSTATE) { return S_OK; }

STDMETHODIMP Scripter::OnScriptError(IActiveScriptError* error) {
    return SiteWork([&] { return RecordScriptError(error); });
}

HRESULT Scripter::RecordScriptError(IActiveScriptError* error) {
    if (!error) return E_POINTER;
    EXCEPINFO exception{};
    error->GetExceptionInfo(&exception);
    // A source may postpone filling in its description; the callback must run before the strings
    // are read below.
    if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
    DWORD context = 0;
    ULONG line = 0;
    LONG column = 0;
    error->GetSourcePosition(&context, &line, &column);
    BSTR lineText = nullptr;
    const HRESULT lineResult = error->GetSourceLineText(&lineText);
    const com::Bstr ownedLine = com::Bstr::Attach(lineText);
    const com::Bstr source = com::Bstr::Attach(exception.bstrSource);
    const com::Bstr description = com::Bstr::Attach(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    HRESULT code = exception.scode;
    // EXCEPINFO carries its error in scode or wCode. A wCode of 11 becomes 0x800A000B, a failing
    // HRESULT. If the code still is no failure, nothing is recorded and IntoEngine sees no script
    // error.
    if (!code && exception.wCode) code = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, exception.wCode);
    if (!FAILED(code)) return lineResult;
    const std::string text = ScriptErrorText(ToAnsiBytes(source.View()), static_cast<long>(line), column, code,
                                             ToAnsiBytes(description.View()), ToAnsiBytes(ownedLine.View()));
    scriptError_ = ScriptError{code, text};
    return ReportErrorInfo(ClassId(), text.c_str(), IID_IScripter, code);
}

// The unit depends on highResolution_, counter ticks or milliseconds, so a stamp has meaning only
// as a difference taken in OnLeaveScript.
LONGLONG Scripter::Stamp() const {
    if (highResolution_) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return now.QuadPart;
    }
    return GetTickCount();
}

STDMETHODIMP Scripter::OnEnterScript() {
    start_ = Stamp();
    executionTime_ = 0;
    end_ = 0;
    return S_OK;
}

STDMETHODIMP Scripter::OnLeaveScript() {
    end_ = Stamp();
    // At 10,000,000 ticks a second the divisor is 10,000, so 25,000 ticks count as 2 ms. The other
    // branch subtracts as DWORD to survive the wrap of GetTickCount: from 0xFFFFFF00 to 0x100 is
    // 512 ms.
    executionTime_ = highResolution_ ? static_cast<LONG>((end_ - start_) / (frequency_ / 1000))
                                     : static_cast<LONG>(static_cast<DWORD>(end_) - static_cast<DWORD>(start_));
    totalTime_ += executionTime_;
    return S_OK;
}

STDMETHODIMP Scripter::GetWindow(HWND* window) {
    // The object has no window of its own, so the desktop serves as owner for dialogs the engine
    // shows.
    if (!window) return E_INVALIDARG;
    *window = GetDesktopWindow();
    return S_OK;
}

STDMETHODIMP Scripter::EnableModeless(BOOL) { return S_OK; }

}  // namespace kestrine
