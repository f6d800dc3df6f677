/*
 * Picks a fixed text for an ADO error code, or takes the text a caller has gathered from the
 * driver, and sends both kinds through com::ReportError, whose HRESULT the failing method then
 * returns as its own.
 */
#include "AdoErrors.h"

namespace testado {

HRESULT AdoError(const wchar_t* source, REFIID iid, HRESULT hr) {
    // Stays in use for a code that has no case below, so the text is never null.
    const wchar_t* text = L"ADO error";
    switch (hr) {
        case kObjectClosed: text = L"Operation is not allowed when the object is closed."; break;
        case kObjectOpen: text = L"Operation is not allowed when the object is open."; break;
        case kNoCurrentRecord:
            text = L"Either BOF or EOF is True, or the current record has been deleted. Requested operation requires "
                   L"a current record.";
            break;
        case kItemNotFound:
            text = L"Item cannot be found in the collection corresponding to the requested name or ordinal.";
            break;
        case kProviderNotFound:
            text = L"Provider cannot be found. It may not be properly installed.";
            break;
        case kInvalidConnection:
            text = L"The connection cannot be used to perform this operation. It is either closed or invalid in this "
                   L"context.";
            break;
    }
    // The code goes on unchanged, even one without a case of its own.
    return com::ReportError(source, iid, text, hr);
}

HRESULT ProviderError(REFIID iid, const std::wstring& text) {
    return com::ReportError(L"Microsoft OLE DB Provider for ODBC Drivers", iid, text.c_str(), E_FAIL);
}

}  // namespace testado
