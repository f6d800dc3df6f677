// Scripter: a small Active Scripting host. A script or client picks a language, hands it
// script text, adds objects to its name space, parses and runs it and reads the timing;
// the object is itself the engine's site, and the script's errors come back as the
// error info of the call that ran it.
#pragma once

#include "Kestrine.h"
#include "KestrineObject.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <com/ConnectionPoint.h>

#include <activscp.h>

#include <optional>
#include <string>

namespace kestrine {

class Scripter final : public KestrineObject<Scripter, IScripter>,
                       public IActiveScriptSite,
                       public IActiveScriptSiteWindow,
                       public com::ConnectionPointContainer {
public:
    static const CLSID& ClassId() { return CLSID_Scripter; }

    Scripter();

    // IUnknown, for every interface of the object
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return ControllingUnknown()->QueryInterface(iid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return ControllingUnknown()->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return ControllingUnknown()->Release(); }

    // IScripter
    STDMETHODIMP Initialize(BSTR language) override;
    STDMETHODIMP Terminate() override;
    STDMETHODIMP get_ScriptText(BSTR* text) override;
    STDMETHODIMP put_ScriptText(BSTR text) override;
    STDMETHODIMP get_ScriptFile(BSTR* path) override;
    STDMETHODIMP put_ScriptFile(BSTR path) override;
    STDMETHODIMP Parse() override;
    STDMETHODIMP AddNamedItem(BSTR name, VARIANT item, VARIANT_BOOL globalMembers, VARIANT_BOOL hasEvents) override;
    STDMETHODIMP Run() override;
    STDMETHODIMP get_ExecutionTime(LONG* time) override;
    STDMETHODIMP ResetTotalExecutionTime() override;
    STDMETHODIMP get_TotalExecutionTime(LONG* time) override;

    // IActiveScriptSite
    STDMETHODIMP GetLCID(LCID* lcid) override;
    STDMETHODIMP GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** item, ITypeInfo** info) override;
    STDMETHODIMP GetDocVersionString(BSTR* version) override;
    STDMETHODIMP OnScriptTerminate(const VARIANT* result, const EXCEPINFO* exception) override;
    STDMETHODIMP OnStateChange(SCRIPTSTATE state) override;
    STDMETHODIMP OnScriptError(IActiveScriptError* error) override;
    STDMETHODIMP OnEnterScript() override;
    STDMETHODIMP OnLeaveScript() override;

    // IActiveScriptSiteWindow
    STDMETHODIMP GetWindow(HWND* window) override;
    STDMETHODIMP EnableModeless(BOOL enable) override;

protected:
    HRESULT FinalConstruct() override { return AggregateFreeThreadedMarshaler(); }
    void FinalRelease() override;
    HRESULT QueryExtraInterface(REFIID iid, void** out) override;

private:
    struct ScriptError {
        HRESULT code;
        std::string text;
    };

    // Runs one call into the engine. A script error reported to the site during the call
    // is its failure, also when the engine answers S_OK.
    template <class Call>
    HRESULT IntoEngine(Call&& call);
    template <class Work>
    HRESULT SiteWork(Work&& work);
    HRESULT ItemInfo(LPCOLESTR name, DWORD mask, IUnknown** item, ITypeInfo** info);
    HRESULT RecordScriptError(IActiveScriptError* error);
    LONGLONG Stamp() const;

    com::Bstr text_;
    com::Bstr file_;
    LONG totalTime_ = 0;
    LONG executionTime_ = 0;
    bool highResolution_ = false;
    LONGLONG frequency_ = 0;
    LONGLONG start_ = 0;
    LONGLONG end_ = 0;
    com::ComPtr<IDictionary> items_;
    com::ComPtr<IActiveScript> engine_;
    com::ComPtr<IActiveScriptParse> parser_;
    std::optional<ScriptError> scriptError_;
    HRESULT siteFailure_ = S_OK;  // of a site member during the current call into the engine
};

// The text the host reports for a script error, at most 1,024 bytes.
std::string ScriptErrorText(const std::string& source, long line, long column, HRESULT code,
                            const std::string& description, const std::string& lineText);

}  // namespace kestrine
