/*
 * Checks how failures reported through the component's helpers reach a COM caller: as the HRESULT
 * returned and as the error info left on the thread. The tests make a report call, compare its
 * answer, then read description, source and interface back through TakeErrorInfo. That info sits
 * in a single slot per thread which reading empties, so it has to be taken before a later call
 * replaces it. Expected system messages are looked up at run time, since their wording varies with
 * the system's language.
 */
#include "ErrorReporting.h"
#include "Kestrine.h"
#include "List.h"
#include "resource.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <win/SystemError.h>

#include <gtest/gtest.h>

#include <string>

using namespace kestrine;

namespace {

// Members keep these defaults when there is no info or a getter fails. An empty source or
// description is therefore ambiguous by itself; present tells whether there was an info object.
struct SeenError {
    bool present = false;
    std::wstring source;
    std::wstring description;
    GUID guid = GUID_NULL;
    std::wstring helpFile;
    DWORD helpContext = 0;
};

// Takes the thread's current error info (and so clears it).
SeenError TakeErrorInfo() {
    SeenError seen;
    com::ComPtr<IErrorInfo> info;
    // GetErrorInfo answers S_FALSE when nothing is set, which SUCCEEDED would let through, hence
    // the comparison with S_OK.
    if (GetErrorInfo(0, info.Put()) != S_OK || !info) return seen;
    seen.present = true;
    com::Bstr text;
    if (SUCCEEDED(info->GetSource(text.Put()))) seen.source = std::wstring(text.View());
    if (SUCCEEDED(info->GetDescription(text.Put()))) seen.description = std::wstring(text.View());
    if (SUCCEEDED(info->GetHelpFile(text.Put()))) seen.helpFile = std::wstring(text.View());
    info->GetGUID(&seen.guid);
    info->GetHelpContext(&seen.helpContext);
    return seen;
}

class ErrorReporting : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // The slot outlives a test that does not read it, as the Win32 test does after its last
        // two reports. Without this, a later test expecting no info could find a leftover one.
        SetErrorInfo(0, nullptr);
    }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(ErrorReporting, StringTableTextsUnderTheClassSourceAndInterface) {
    struct Case {
        UINT id;
        const wchar_t* text;
    } cases[] = {
        {IDS_PROJNAME, L"Kestrine"},
        {IDS_LIST_LOCKED, L"The List object is in a locked state and cannot be updated"},
        {IDS_LIST_LOCKED_ADD_REMOVE, L"The List object is in a locked state and items cannot be added or removed"},
        {IDS_INDEX_OUT_OF_RANGE, L"Index out of range 1 to object.Count"},
        {IDS_NEGATIVE_INDEX, L"Negative index is not valid"},
        {IDS_KEY_EXISTS, L"Key already exists in the dictionary"},
        {IDS_KEY_MISSING, L"Key does not exist in the dictionary"},
        {IDS_UNRECOGNIZED_EXCEPTION,
         L"Call failed due to an unrecognized exception occurring.  Exception was trapped."},
    };
    // DISP_E_BADINDEX has nothing to do with most of these texts; it shows that a failure code
    // handed in comes back unchanged whichever text is chosen. Taking the info inside the loop
    // keeps one row from passing on the text of the row before.
    for (const Case& c : cases) {
        EXPECT_EQ(ReportErrorInfo(CLSID_List, c.id, IID_IList, DISP_E_BADINDEX), DISP_E_BADINDEX);
        const SeenError seen = TakeErrorInfo();
        ASSERT_TRUE(seen.present);
        EXPECT_EQ(seen.description, c.text);
        EXPECT_EQ(seen.source, L"Kestrine.List.1");
        EXPECT_TRUE(IsEqualGUID(seen.guid, IID_IList));
    }
}

TEST_F(ErrorReporting, AnIdWithoutTextIsUnknownErrorAndWithoutHresultAnInterfaceCode) {
    EXPECT_EQ(ReportErrorInfo(CLSID_Dictionary, 999u, IID_IDictionary, E_FAIL), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, L"Unknown Error");
    // With 0 as the HRESULT the answer is built instead: the failure bit, FACILITY_ITF (4) in the
    // high word and 0x67 in the low word.
    EXPECT_EQ(ReportErrorInfo(CLSID_List, IDS_INDEX_OUT_OF_RANGE, IID_IList, 0), static_cast<HRESULT>(0x80040067));
    EXPECT_EQ(TakeErrorInfo().description, L"Index out of range 1 to object.Count");
}

TEST_F(ErrorReporting, ATextWithoutHresultIsAnException) {
    EXPECT_EQ(ReportErrorInfo(CLSID_Trace, L"some text", IID_ITrace, 0), DISP_E_EXCEPTION);
    const SeenError seen = TakeErrorInfo();
    EXPECT_EQ(seen.description, L"some text");
    EXPECT_EQ(seen.source, L"Kestrine.Trace.1");
    EXPECT_TRUE(IsEqualGUID(seen.guid, IID_ITrace));
}

TEST_F(ErrorReporting, AnsiTextIsConvertedWithTheAnsiCodePage) {
    const std::string ansi = "caf\xe9";
    wchar_t expected[8] = {};
    // The expected text goes through the same code page as the call under test, so the comparison
    // holds whatever that page makes of byte E9. The length -1 converts the terminator too, and
    // the five characters fit in eight.
    MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, expected, 8);
    EXPECT_EQ(ReportErrorInfo(CLSID_List, ansi.c_str(), IID_IList, E_FAIL), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, expected);
}

TEST_F(ErrorReporting, AClassOutsideTheTableHasNoSourceUnlessRegistered) {
    const CLSID unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(ReportErrorInfo(unknown, L"x", IID_IList, E_FAIL), E_FAIL);
    const SeenError seen = TakeErrorInfo();
    // Needed beside the source check, because source is also empty when no error info was set at
    // all.
    EXPECT_TRUE(seen.present);
    EXPECT_EQ(seen.source, L"");
}

TEST_F(ErrorReporting, Win32ErrorsBecomeHresultsWithTheSystemText) {
    const std::wstring systemText = win::MessageText(ERROR_ACCESS_DENIED);
    ASSERT_FALSE(systemText.empty());
    EXPECT_EQ(ReportWin32Error(CLSID_List, IID_IList, ERROR_ACCESS_DENIED, L"Opening the key"),
              static_cast<HRESULT>(0x80070005));
    EXPECT_EQ(TakeErrorInfo().description, L"Opening the key\r\n" + systemText);

    // Only the low 16 bits of a Win32 code fit in an HRESULT: 0x12345 keeps 0x2345 and gains
    // 0x8007 above it. A negative value, as in the next call, already is a failure HRESULT and
    // stays as it is.
    EXPECT_EQ(ReportWin32Error(CLSID_List, IID_IList, 0x12345, nullptr), static_cast<HRESULT>(0x80072345));
    EXPECT_EQ(ReportWin32Error(CLSID_List, IID_IList, -5, L"negative"), -5);
}

// A failure reported with a last error of 0 (which a failed call can leave) or with a
// plain Win32 code is still a failure for the caller.
TEST_F(ErrorReporting, AFailureNeverAnswersSuccess) {
    // A code of 0 has only a success message, so the description is expected to carry the text of
    // E_FAIL, the code answered in its place.
    const std::wstring unspecified = win::MessageText(static_cast<DWORD>(E_FAIL));
    ASSERT_FALSE(unspecified.empty());
    struct Case {
        bool win32;  // ReportWin32Error, else ReportSystemError
        // HRESULT and LONG are the same type on Windows, so one field feeds both functions.
        // ERROR_FILE_NOT_FOUND is 2, which SUCCEEDED would accept if it came back unconverted.
        LONG code;
        HRESULT expected;
        std::wstring description;
    } cases[] = {
        {true, 0, E_FAIL, L"zero\r\n" + unspecified},
        {false, 0, E_FAIL, L"zero\r\n" + unspecified},
        {false, ERROR_FILE_NOT_FOUND, static_cast<HRESULT>(0x80070002),
         L"zero\r\n" + win::MessageText(ERROR_FILE_NOT_FOUND)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const HRESULT answer = c.win32 ? ReportWin32Error(CLSID_List, IID_IList, c.code, L"zero")
                                       : ReportSystemError(CLSID_List, IID_IList, c.code, L"zero");
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(TakeErrorInfo().description, c.description);
    }
}

TEST_F(ErrorReporting, SystemErrorsJoinPrefixAndText) {
    const HRESULT noText = static_cast<HRESULT>(0xA0F1F1F1);
    // A code without a system message leaves the prefix alone, with no trailing line break.
    EXPECT_EQ(ReportSystemError(CLSID_List, IID_IList, noText, L"just the prefix"), noText);
    EXPECT_EQ(TakeErrorInfo().description, L"just the prefix");
}

TEST_F(ErrorReporting, WinInetTextsComeFromTheSystemFoldersCopy) {
    const win::UniqueModule wininet = win::LoadSystemResourceModule(L"wininet.dll");
    ASSERT_TRUE(wininet);
    const DWORD timeout = 12002;  // ERROR_INTERNET_TIMEOUT
    // The system's own message table comes first and wininet's only when that has no text, so the
    // test holds whichever of the two knows the code.
    const std::wstring expected = win::MessageText(timeout).empty() ? win::MessageText(timeout, wininet.Get())
                                                                    : win::MessageText(timeout);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ReportSystemError(CLSID_List, IID_IList, timeout, L"Fetching"), HRESULT_FROM_WIN32(timeout));
    EXPECT_EQ(TakeErrorInfo().description, L"Fetching\r\n" + expected);
}

TEST_F(ErrorReporting, ComErrorsPassOnTheCalleesInfoUnderThisClassesSource) {
    com::ComPtr<kestrine::List> list;
    ASSERT_EQ(com::CreateObject(list), S_OK);
    // The new list is empty, so index 5 is out of range and the list leaves its own error info on
    // the thread for Capture to pick up.
    const HRESULT failed = list->Remove(5);
    ASSERT_EQ(failed, DISP_E_BADINDEX);
    const com::CallError error = com::CallError::Capture(failed, static_cast<IList*>(list.Get()), IID_IList);
    ASSERT_NE(error.Info(), nullptr);
    // The prefix goes in brackets before the callee's text here, not on a line of its own as in
    // the system error reports. The source becomes the reporting class, while the GUID still names
    // the callee's interface.
    EXPECT_EQ(ReportComError(CLSID_Dictionary, error, L"Loading"), DISP_E_BADINDEX);
    SeenError seen = TakeErrorInfo();
    EXPECT_EQ(seen.description, L"[Loading] Index out of range 1 to object.Count");
    EXPECT_EQ(seen.source, L"Kestrine.Dictionary.1");
    EXPECT_TRUE(IsEqualGUID(seen.guid, IID_IList));
    EXPECT_EQ(seen.helpFile, L"");

    // Help file and context go along when the callee gave both.
    list->Remove(5);
    com::ErrorDetails details;
    details.description = L"with help";
    details.helpFile = L"help.chm";
    details.helpContext = 42;
    // Replaces the info that Remove has just left, so Capture finds the help file and context. The
    // null prefix in the report then leaves the description without brackets.
    com::SetErrorDetails(E_FAIL, details);
    EXPECT_EQ(ReportComError(CLSID_Dictionary, com::CallError::Capture(E_FAIL, static_cast<IList*>(list.Get()), IID_IList), nullptr),
              E_FAIL);
    seen = TakeErrorInfo();
    EXPECT_EQ(seen.description, L"with help");
    EXPECT_EQ(seen.helpFile, L"help.chm");
    EXPECT_EQ(seen.helpContext, 42u);
}

TEST_F(ErrorReporting, AComErrorWithoutInfoSetsNone) {
    EXPECT_EQ(ReportComError(CLSID_Dictionary, com::CallError(E_OUTOFMEMORY), L"ctx"), E_OUTOFMEMORY);
    EXPECT_FALSE(TakeErrorInfo().present);
    // A callee that does not support error info on the interface: its info is not taken.
    com::ComPtr<kestrine::List> list;
    ASSERT_EQ(com::CreateObject(list), S_OK);
    list->Remove(5);
    // Remove has left info on the thread, so the null below comes from the interface asked about,
    // not from an empty slot.
    const com::CallError error = com::CallError::Capture(DISP_E_BADINDEX, static_cast<IList*>(list.Get()), IID_IDictionary);
    EXPECT_EQ(error.Info(), nullptr);
}

}  // namespace
