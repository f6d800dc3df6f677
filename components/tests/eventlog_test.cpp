// EventLog through its interface with the system's event-log functions replaced by
// recorders (Wine accepts events and stores none): what would be written, and which
// handle each member uses.
#include "EventLog.h"
#include "EventLogCalls.h"
#include "Kestrine.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <com/Variant.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using namespace kestrine;

namespace {

// Holds copies, because the pointers passed to the report function are sure to be valid only
// during the call, while the tests look at events afterwards.
struct ReportedEvent {
    HANDLE handle;
    WORD type;
    WORD category;
    DWORD eventId;
    bool hasSid;
    std::vector<std::string> strings;
    std::string data;
};

// A global, since the replacements are plain function pointers with no context argument to carry
// an object. SetUp empties it, and tests that make a second object empty it again.
struct Recorder {
    std::vector<std::string> calls;  // "register server source", "open ...", "close ...", ...
    std::vector<ReportedEvent> events;
    DWORD failWith = 0;  // the next register/open fails with this error
} recorder;

// Made-up values that differ by kind, so the recorders can tell a handle from registering a source
// from one that opened a log. They must never reach the real event-log functions.
HANDLE const kSourceHandle = reinterpret_cast<HANDLE>(0x5001);
HANDLE const kLogHandle = reinterpret_cast<HANDLE>(0x6001);

// Keeps null apart from empty in the recorded calls: a null server reads "open <null> Reader", an
// empty one "open  Unknown" with two spaces.
std::string Text(LPCSTR s) { return s ? s : "<null>"; }

// The call is recorded before the failure is played, so refused attempts show up in the list too.
// failWith is cleared on use, which lets the next attempt succeed without a reset.
HANDLE Opened(const char* kind, LPCSTR server, LPCSTR source, HANDLE handle) {
    recorder.calls.push_back(std::string(kind) + " " + Text(server) + " " + Text(source));
    if (recorder.failWith) {
        SetLastError(recorder.failWith);
        recorder.failWith = 0;
        return nullptr;
    }
    return handle;
}
HANDLE WINAPI RecordRegister(LPCSTR server, LPCSTR source) { return Opened("register", server, source, kSourceHandle); }
HANDLE WINAPI RecordOpen(LPCSTR server, LPCSTR source) { return Opened("open", server, source, kLogHandle); }
BOOL WINAPI RecordDeregister(HANDLE h) {
    // A handle closed by the wrong function is still recorded, but as "other", a text that none of
    // the expected lists contain.
    recorder.calls.push_back(h == kSourceHandle ? "deregister source" : "deregister other");
    return TRUE;
}
BOOL WINAPI RecordClose(HANDLE h) {
    recorder.calls.push_back(h == kLogHandle ? "close log" : "close other");
    return TRUE;
}
BOOL WINAPI RecordReport(HANDLE h, WORD type, WORD category, DWORD id, PSID sid, WORD count, DWORD size,
                         LPCSTR* strings, LPVOID data) {
    // The SID is judged here, while its pointer is valid; only the verdict is kept. IsValidSid
    // runs only for a non-null pointer.
    ReportedEvent e{h, type, category, id, sid != nullptr && IsValidSid(sid), {}, {}};
    for (WORD i = 0; i < count; ++i) e.strings.push_back(strings[i]);
    // The size is passed on because raw data can hold zero bytes. Null data leaves the string
    // empty.
    if (data) e.data.assign(static_cast<const char*>(data), size);
    recorder.events.push_back(e);
    return TRUE;
}
BOOL WINAPI RecordClear(HANDLE h, LPCSTR backup) {
    recorder.calls.push_back(std::string(h == kLogHandle ? "clear log " : "clear other ") + Text(backup));
    return TRUE;
}
BOOL WINAPI RecordCount(HANDLE h, PDWORD records) {
    // Plays the system's refusal to count on a handle that did not open a log.
    // ERROR_INVALID_HANDLE is 6, which the tests see as 0x80070006.
    if (h != kLogHandle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *records = 17;
    return TRUE;
}

class EventLogObject : public ::testing::Test {
protected:
    void SetUp() override {
        // The table is process-wide, so the real functions are saved before being replaced and put
        // back in TearDown. The object is created last and meets only the recorders.
        saved_ = CurrentEventLogCalls();
        CurrentEventLogCalls() = {&RecordRegister, &RecordDeregister, &RecordOpen,  &RecordClose,
                                  &RecordReport,   &RecordClear,      &RecordCount};
        recorder = Recorder();
        ASSERT_EQ(com::CreateObject(log_), S_OK);
    }
    void TearDown() override {
        // The object goes first: releasing it can close a handle, and that call has to reach the
        // recorder, not the restored system function given a made-up handle.
        log_.Reset();
        CurrentEventLogCalls() = saved_;
    }

    // Calls the object with an empty server, category 3 and event id 1234, which the tests compare
    // against, and checks the script-style result on success and failure alike. The HRESULT is
    // left to the caller.
    HRESULT Report(const wchar_t* source, LONG type, const wchar_t* message = L"", BOOL extended = FALSE,
                   BSTR raw = nullptr) {
        BOOL result = FALSE;
        const HRESULT hr = log_->Report(com::Bstr(L"").Get(), com::Bstr(source).Get(), static_cast<EventType>(type),
                                        3, 1234, raw, com::Bstr(message).Get(), extended, &result);
        EXPECT_EQ(result, SUCCEEDED(hr) ? VARIANT_TRUE : FALSE) << "a script reads True as -1";
        return hr;
    }

    EventLogCalls saved_;
    com::ComPtr<kestrine::EventLog> log_;
};

TEST_F(EventLogObject, EventTypesMapToTheSystemsTypes) {
    const struct {
        // Failure audit (0x10) is reached by script type 10, not by 16, although 16 is the
        // system's own value for it. Values without a meaning here, such as 3 and -1, are written
        // as information.
        LONG scriptType;
        WORD written;
    } cases[] = {{0, EVENTLOG_INFORMATION_TYPE}, {1, EVENTLOG_ERROR_TYPE},      {2, EVENTLOG_WARNING_TYPE},
                 {4, EVENTLOG_INFORMATION_TYPE}, {8, EVENTLOG_AUDIT_SUCCESS},   {10, 0x10},
                 {16, EVENTLOG_INFORMATION_TYPE}, {3, EVENTLOG_INFORMATION_TYPE}, {-1, EVENTLOG_INFORMATION_TYPE}};
    for (const auto& c : cases) {
        ASSERT_EQ(Report(L"Src", c.scriptType), S_OK);
        EXPECT_EQ(recorder.events.back().type, c.written) << "script type " << c.scriptType;
    }
}

TEST_F(EventLogObject, AnEventCarriesCategoryIdUserMessageAndRawBytes) {
    // Three bytes are an odd length for a BSTR, so the event is right only if its size is taken in
    // bytes; counted in characters it would be one. Attach takes over the allocated string and
    // frees it.
    com::Bstr raw = com::Bstr::Attach(SysAllocStringByteLen("\x01\x02\x03", 3));
    ASSERT_EQ(Report(L"Src", 4, L"hello", FALSE, raw.Get()), S_OK);
    const ReportedEvent& e = recorder.events.back();
    EXPECT_EQ(e.handle, kSourceHandle);
    EXPECT_EQ(e.category, 3);
    EXPECT_EQ(e.eventId, 1234u);
    EXPECT_TRUE(e.hasSid);
    ASSERT_EQ(e.strings.size(), 1u);
    EXPECT_EQ(e.strings[0], "\r\nhello");
    EXPECT_EQ(e.data, std::string("\x01\x02\x03", 3));
    ASSERT_EQ(Report(L"Src", 4), S_OK);
    // An empty message still gives one string, just the line break that comes before a message.
    EXPECT_EQ(recorder.events.back().strings[0], "\r\n");
    EXPECT_TRUE(recorder.events.back().data.empty());
}

TEST_F(EventLogObject, TheProcessReportFollowsItsLayout) {
    ASSERT_EQ(Report(L"Src", 4, L"m", TRUE), S_OK);
    const ReportedEvent& e = recorder.events.back();
    ASSERT_EQ(e.strings.size(), 2u);
    const std::string& r = e.strings[1];
    const std::string time = "\\d{2}:\\d{2}:\\d{2}\\.\\d{3}";
    const std::string n = "\\d{8}";
    // regex_match has to cover the whole report, so an added, missing or reordered line fails. The
    // command line is matched loosely here and compared literally below, because its backslashes
    // and dots would mean something else in a pattern.
    const std::regex layout(
        "\r\n\r\nPROCESS INFORMATION\r\n"
        "Process - [^\r\n]*\r\n"
        "Process ID\t\t" + std::to_string(GetCurrentProcessId()) + "\r\n"
        "Thread ID\t\t\t" + std::to_string(GetCurrentThreadId()) + "\r\n"
        "Start Time\t\t\t" + time + " \\(\\d{1,2}/\\d{1,2}/\\d{4}\\)\r\n"
        "Stop Time\t\t\t" + time + "\r\n"
        "Kernel Time\t\t" + time + "\r\n"
        "User Time\t\t\t" + time + "\r\n"
        "Elapsed Time \\(secs\\)\t\t" + n + "\r\n"
        "Page Fault Count\t\t" + n + "\r\nPage Faults Per Second\t" + n + "\r\n"
        "Working Set Bytes\t\t" + n + "\r\nWorking Set Bytes Peak\t" + n + "\r\n"
        "Pool Paged Bytes\t\t" + n + "\r\nPool Paged Bytes Peak\t" + n + "\r\n"
        "Pool Nonpaged Bytes\t" + n + "\r\nPool Nonpaged Bytes Peak\t" + n + "\r\n"
        "Page File Bytes\t\t" + n + "\r\nPage File Bytes Peak\t" + n + "\r\n\r\n");
    EXPECT_TRUE(std::regex_match(r, layout)) << r;
    EXPECT_NE(r.find(std::string("Process - ") + GetCommandLineA() + "\r\n"), std::string::npos);
}

TEST_F(EventLogObject, TheFirstReportRegistersItsSourceAndKeepsIt) {
    ASSERT_EQ(Report(L"First", 4), S_OK);
    ASSERT_EQ(Report(L"Second", 4), S_OK);
    // The second source name is ignored: once a handle is held, Report uses it and registers
    // nothing more.
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"register  First"});
    EXPECT_EQ(recorder.events.size(), 2u);
    BOOL result = FALSE;
    LONG count = 0;
    EXPECT_EQ(log_->get_Count(&count), HRESULT(0x80070006)) << "a source handle cannot be counted";
    EXPECT_EQ(log_->Close(&result), S_OK);
    EXPECT_EQ(result, VARIANT_TRUE);
    EXPECT_EQ(recorder.calls.back(), "deregister source");
    // The first Close gave the handle up, so a second one has nothing to close and answers invalid
    // handle instead of deregistering twice.
    EXPECT_EQ(log_->Close(&result), HRESULT(0x80070006));
    EXPECT_EQ(result, FALSE);
}

TEST_F(EventLogObject, OpenWithItsDefaultsReadsTheLogAndReportUsesThatHandle) {
    BOOL result = FALSE;
    ASSERT_EQ(log_->Open(com::Bstr(L"").Get(), com::Bstr(L"Unknown").Get(), VARIANT_TRUE, &result), S_OK);
    EXPECT_EQ(recorder.calls.back(), "open  Unknown");
    LONG count = 0;
    EXPECT_EQ(log_->get_Count(&count), S_OK);
    EXPECT_EQ(count, 17);
    ASSERT_EQ(Report(L"Other", 4), S_OK);
    EXPECT_EQ(recorder.events.back().handle, kLogHandle);
    EXPECT_EQ(log_->Clear(com::Bstr(L"C:\\backup.evt").Get(), &result), S_OK);
    // The full list shows two things at once: the Report between opening and clearing registered
    // no source of its own, and Clear closes the log after clearing it.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"open  Unknown", "clear log C:\\backup.evt", "close log"}));
    EXPECT_EQ(log_->get_Count(&count), HRESULT(0x80070006)) << "no handle after Clear";
}

TEST_F(EventLogObject, FailuresAnswerTheirOwnResults) {
    // Starting from TRUE shows that a refused Open writes FALSE itself.
    BOOL result = TRUE;
    EXPECT_EQ(log_->Open(nullptr, com::Bstr(L"").Get(), FALSE, &result), E_INVALIDARG);
    EXPECT_EQ(result, FALSE);
    recorder.failWith = ERROR_ACCESS_DENIED;
    EXPECT_EQ(Report(L"Src", 4), HRESULT(0x80070005)) << "the implicit Open's own result";
    // The refused attempt before left no handle, so this Report tries to open again and fails on
    // the empty source name. With a handle held, the name would not matter.
    EXPECT_EQ(Report(L"", 4), E_INVALIDARG);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(log_->Open(nullptr, nullptr, FALSE, nullptr), E_POINTER);
    EXPECT_EQ(log_->Clear(nullptr, &result), HRESULT(0x80070006));
}

TEST_F(EventLogObject, ReleaseClosesTheHandleTheWayItsKindRequires) {
    BOOL result = FALSE;
    ASSERT_EQ(log_->Open(nullptr, com::Bstr(L"Reader").Get(), TRUE, &result), S_OK);
    // Dropping the last reference has to end the handle as its kind requires: CloseEventLog for an
    // opened log, DeregisterEventSource for a registered source.
    log_.Reset();
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"open <null> Reader", "close log"}));

    recorder = Recorder();
    ASSERT_EQ(com::CreateObject(log_), S_OK);
    ASSERT_EQ(Report(L"Writer", 4), S_OK);
    log_.Reset();
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"register  Writer", "deregister source"}));

    recorder = Recorder();
    ASSERT_EQ(com::CreateObject(log_), S_OK);
    log_.Reset();
    EXPECT_TRUE(recorder.calls.empty()) << "nothing to close";
}

TEST_F(EventLogObject, OpenClosesTheHandleItReplacesOnlyOnceTheNewOneIsOpen) {
    BOOL result = FALSE;
    ASSERT_EQ(log_->Open(nullptr, com::Bstr(L"Reader").Get(), TRUE, &result), S_OK);
    ASSERT_EQ(log_->Open(nullptr, com::Bstr(L"Writer").Get(), FALSE, &result), S_OK);
    // The new handle is obtained first and the old one closed after, by the function for its own
    // kind. In the other order a refused Open would leave the object with no handle at all.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"open <null> Reader", "register <null> Writer", "close log"}));
    recorder.failWith = ERROR_ACCESS_DENIED;
    EXPECT_EQ(log_->Open(nullptr, com::Bstr(L"Refused").Get(), TRUE, &result), HRESULT(0x80070005));
    EXPECT_EQ(recorder.calls.back(), "open <null> Refused") << "a failed Open keeps the handle held";
    ASSERT_EQ(Report(L"Ignored", 4), S_OK);
    // The event goes out on the Writer handle, so the refused Open neither closed nor replaced it.
    EXPECT_EQ(recorder.events.back().handle, kSourceHandle);
    log_.Reset();
    EXPECT_EQ(recorder.calls.back(), "deregister source");
}

TEST_F(EventLogObject, OpenThroughDispatchWithoutArgumentsReadsTheLogOfUnknown) {
    com::ComPtr<IDispatch> dispatch;
    ASSERT_EQ(log_->QueryInterface(IID_IDispatch, dispatch.PutVoid()), S_OK);
    wchar_t name[] = L"Open";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    // With no arguments passed, the values for server, source and ReadOnly can come only from the
    // defaults behind Invoke, the way a script calling Open() gets them.
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    com::Variant result;
    ASSERT_EQ(dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"open  Unknown"}) << "ReadOnly defaults to true, the server to \"\"";
    LONG count = 0;
    EXPECT_EQ(log_->get_Count(&count), S_OK) << "a log handle, which can be counted";
}

TEST_F(EventLogObject, NamesTheCodePageCannotHoldAreRefusedBeforeAnyCall) {
    BOOL result = TRUE;
    // U+FF3C is a fullwidth backslash, which a best-fit conversion to an ANSI code page may turn
    // into a plain one, giving a different name.
    const com::Bstr lookAlike(L"Src\xFF3C" L"x");
    // The explicit length of 5 keeps the zero and the x after it. As a C string the name would end
    // early and read "Src".
    const com::Bstr withNul(std::wstring(L"Src\0x", 5));
    EXPECT_EQ(log_->Open(nullptr, lookAlike.Get(), FALSE, &result), E_INVALIDARG);
    EXPECT_EQ(log_->Open(nullptr, withNul.Get(), TRUE, &result), E_INVALIDARG);
    EXPECT_EQ(log_->Open(lookAlike.Get(), com::Bstr(L"Src").Get(), TRUE, &result), E_INVALIDARG);
    EXPECT_EQ(result, FALSE);
    EXPECT_TRUE(recorder.calls.empty());
    ASSERT_EQ(log_->Open(nullptr, com::Bstr(L"Src").Get(), TRUE, &result), S_OK);
    // The log is open at this point, so only the backup name can be the reason for the refusal.
    // Neither a clear nor a close is recorded, and the handle stays held.
    EXPECT_EQ(log_->Clear(lookAlike.Get(), &result), E_INVALIDARG);
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"open <null> Src"}) << "nothing cleared";
}

}  // namespace
