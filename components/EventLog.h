// EventLog: writes entries into a Windows NT event log under an event source, on this
// computer or a named server, optionally with raw data and a report on the calling
// process; opens a log to count or clear it.
#pragma once

#include "Kestrine.h"
#include "KestrineObject.h"

#include <string>

namespace kestrine {

class EventLog final : public KestrineObject<EventLog, IEventLog> {
public:
    static const CLSID& ClassId() { return CLSID_EventLog; }

    ~EventLog() override;

    // IEventLog
    STDMETHODIMP Open(BSTR server, BSTR source, BOOL readOnly, BOOL* result) override;
    STDMETHODIMP Close(BOOL* result) override;
    STDMETHODIMP Report(BSTR server, BSTR source, EventType type, LONG category, LONG eventId, BSTR rawData,
                        BSTR message, BOOL extendedInfo, BOOL* result) override;
    STDMETHODIMP Clear(BSTR backupFileName, BOOL* result) override;
    STDMETHODIMP get_Count(LONG* count) override;

protected:
    HRESULT FinalConstruct() override;

private:
    HRESULT OpenHandle(BSTR server, BSTR source, BOOL readOnly, BOOL* result);
    HRESULT Write(BSTR server, BSTR source, EventType type, LONG category, LONG eventId, BSTR rawData, BSTR message,
                  BOOL extendedInfo, BOOL* result);
    HRESULT ClearLog(BSTR backupFileName, BOOL* result);
    HRESULT NoSourceOpen() const;
    // A server, source or file name in the ANSI code page, exactly, or a refusal that says
    // why about "the <what>" (a NUL, or a character the code page lacks).
    HRESULT NameOf(BSTR given, const wchar_t* what, std::string& name) const;
    BOOL CloseHandleOfItsKind();

    HANDLE handle_ = nullptr;
    bool readOnly_ = false;
};

// The event type written for a script's EventType value.
WORD EventTypeOf(LONG type);

// The process report written as the second string (ANSI, CR LF lines).
std::string ProcessReport();

}  // namespace kestrine
