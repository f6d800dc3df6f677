#include "MemFile.h"

#include "ByteText.h"
#include "ErrorReporting.h"

#include <com/ReportError.h>
#include <win/Text.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace kestrine {
namespace {

const HRESULT kAccessDenied = static_cast<HRESULT>(0x80070005);
const wchar_t kNoView[] = L"No view currently mapped";
const wchar_t kOutsideView[] = L"Start or Length is outside the mapped view";
const wchar_t kAnsiCodePage[] = L"ANSI code page";  // as the name refusals call it
const wchar_t kOffsetTooLarge[] = L"LowOffset and HighOffset lie beyond what a file can hold";
const wchar_t kNextStartTooFar[] =
    L"The next line starts beyond what NextStart can hold (2 GB): map a view at a later offset";

// The thread's last error as a failure (E_FAIL when a failed call left none).
HRESULT LastError() { return FailureCode(HRESULT_FROM_WIN32(GetLastError())); }

// A new temporary file "mmf....tmp" in the system's temporary folder, named as the
// system gives it (a folder whose name the ANSI code page lacks a character of is that
// folder, not a look-alike that may be another user's); empty on failure.
std::wstring NewTemporaryFile() {
    wchar_t folder[MAX_PATH + 1];
    wchar_t path[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) return {};
    if (!GetTempFileNameW(folder, L"mmf", 0, path)) return {};
    return path;
}

}  // namespace

STDMETHODIMP MemFile::Open(BSTR filename, BSTR systemObjectName) {
    Close();
    std::wstring name(com::View(systemObjectName));
    if (name.empty()) {
        if (systemObjectName_.IsNull()) systemObjectName_ = com::Bstr(L"");
        name = systemObjectName_.View();
    }
    // Names reach the system character for character or not at all: a look-alike (a
    // full-width backslash or full stop) would name another file or object.
    if (!ToAnsiName(name)) return Error(RefusalOf(L"SystemObjectName", name, kAnsiCodePage).c_str(), E_INVALIDARG);
    std::wstring path(SysStringLen(filename) ? com::View(filename) : filename_.View());
    if (!ToAnsiName(path)) return Error(RefusalOf(L"Filename", path, kAnsiCodePage).c_str(), E_INVALIDARG);
    bool temporary = false;
    if (path.empty()) {
        path = NewTemporaryFile();
        if (path.empty()) return Error(L"Failed to open the file", LastError());
        filename_ = com::Bstr(path);
        temporary = true;
    }
    // A file that this call made (the temporary one, or a new one under the given name)
    // goes again when the call fails, so that neither a failed Open nor its retries leave
    // empty files behind.
    bool created = temporary;
    auto fail = [&](const wchar_t* text) {
        const HRESULT hr = LastError();
        Close();
        if (created) DeleteFileW(path.c_str());
        return Error(text, hr);
    };

    file_.Reset(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            temporary ? FILE_ATTRIBUTE_TEMPORARY : FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file_) return fail(L"Failed to open the file");
    if (GetLastError() != ERROR_ALREADY_EXISTS) created = true;
    DWORD sizeHigh = 0;
    const DWORD sizeLow = GetFileSize(file_.Get(), &sizeHigh);
    mapping_.Reset(CreateFileMappingW(file_.Get(), nullptr, PAGE_READWRITE, sizeHigh, sizeLow,
                                      name.empty() ? nullptr : name.c_str()));
    if (!mapping_) return fail(L"Failed to create memory-mapped file object");
    return S_OK;
}

void MemFile::Unmap() {
    if (view_) UnmapViewOfFile(view_);
    view_ = nullptr;
    viewSize_ = 0;
    offsetLow_ = offsetHigh_ = 0;
}

STDMETHODIMP MemFile::Close() {
    Unmap();
    mapping_.Reset();
    file_.Reset();
    return S_OK;
}

STDMETHODIMP MemFile::get_Filename(BSTR* filename) { return filename_.CopyTo(filename); }
STDMETHODIMP MemFile::put_Filename(BSTR filename) {
    filename_ = com::Bstr::CopyOfBstr(filename);
    return S_OK;
}
STDMETHODIMP MemFile::get_SystemObjectName(BSTR* name) { return systemObjectName_.CopyTo(name); }
STDMETHODIMP MemFile::put_SystemObjectName(BSTR name) {
    systemObjectName_ = com::Bstr::CopyOfBstr(name);
    return S_OK;
}

STDMETHODIMP MemFile::MapView(LONG length, LONG lowOffset, LONG highOffset) {
    if (!file_) return Error(L"No file is open", com::kInvalidHandleResult);
    Unmap();
    LARGE_INTEGER fileSize{};
    if (!GetFileSizeEx(file_.Get(), &fileSize)) return Error(L"MapView failed", LastError());
    const auto size = static_cast<uint64_t>(fileSize.QuadPart);
    const bool sizeFits32 = size <= 0xFFFFFFFFu;
    uint64_t bytes = static_cast<DWORD>(length);
    if (bytes == 0) {
        if (!sizeFits32) return Error(L"File is too large to map the entire contents", kAccessDenied);
        bytes = size;
    }
    uint64_t offset = (static_cast<uint64_t>(static_cast<DWORD>(highOffset)) << 32) | static_cast<DWORD>(lowOffset);
    if (unicode_) {  // characters to bytes, the whole 64-bit offset included
        if (offset > UINT64_MAX / 2) return Error(kOffsetTooLarge, E_INVALIDARG);
        bytes *= 2;
        offset *= 2;
    }
    if (sizeFits32 && bytes > size) bytes = size;
    if (bytes > static_cast<uint64_t>(static_cast<SIZE_T>(-1))) return Error(L"MapView failed", E_INVALIDARG);
    const DWORD high = static_cast<DWORD>(offset >> 32);
    const DWORD low = static_cast<DWORD>(offset);
    view_ = MapViewOfFile(mapping_.Get(), FILE_MAP_WRITE, high, low, static_cast<SIZE_T>(bytes));
    if (!view_) return Error(L"MapView failed", LastError());
    viewSize_ = static_cast<SIZE_T>(bytes);
    offsetLow_ = low;
    offsetHigh_ = high;
    return S_OK;
}

STDMETHODIMP MemFile::UnmapView() {
    if (!view_) return Error(kNoView, kAccessDenied);
    Unmap();
    return S_OK;
}

HRESULT MemFile::CheckView(LONG start) const {
    if (!view_) return Error(kNoView, kAccessDenied);
    if (start < 0 || start > ViewUnits()) return Error(kOutsideView, E_INVALIDARG);
    return S_OK;
}

BSTR MemFile::TextAt(int64_t start, int64_t count) const {
    if (unicode_)
        return SysAllocStringLen(reinterpret_cast<const wchar_t*>(UnitAddress(start)), static_cast<UINT>(count));
    return AllocBytesBstr(std::string_view(UnitAddress(start), static_cast<size_t>(count)));
}

STDMETHODIMP MemFile::get_Data(LONG start, LONG length, BSTR* data) {
    if (!data) return E_POINTER;
    *data = nullptr;
    const HRESULT hr = CheckView(start);
    if (FAILED(hr)) return hr;
    if (length < 0) return Error(kOutsideView, E_INVALIDARG);
    const int64_t count = std::min<int64_t>(length, ViewUnits() - start);
    *data = TextAt(start, count);
    return *data ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP MemFile::put_Data(LONG start, LONG length, BSTR data) {
    const HRESULT hr = CheckView(start);
    if (FAILED(hr)) return hr;
    if (length < 0) return Error(kOutsideView, E_INVALIDARG);
    const std::wstring_view text = com::View(data);
    const size_t characters = (length == 0 || static_cast<size_t>(length) > text.size()) ? text.size() : length;
    const auto room = static_cast<size_t>(ViewUnits() - start);  // nothing is written beyond the view
    char* target = static_cast<char*>(view_) + start * UnitSize();
    if (unicode_) {
        std::memcpy(target, text.data(), std::min(characters, room) * sizeof(wchar_t));
    } else {
        // Exactly the caller's characters or nothing: another process reads these bytes.
        const std::optional<std::string> bytes = ToAnsiExact(text.substr(0, characters));
        if (!bytes) return Error(kTextNotInCodePage, E_INVALIDARG);
        std::memcpy(target, bytes->data(), std::min(bytes->size(), room));
    }
    return S_OK;
}

// A 32-bit BOOL to scripts. True reads as -1, the one value that sets it, so that a
// script's True compares equal and a value read can be written back.
STDMETHODIMP MemFile::get_Unicode(BOOL* unicode) {
    if (!unicode) return E_POINTER;
    *unicode = unicode_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP MemFile::put_Unicode(BOOL unicode) {
    if (view_) return Error(L"Can't set Unicode property while a view is mapped", kAccessDenied);
    unicode_ = unicode == VARIANT_TRUE;
    return S_OK;
}

STDMETHODIMP MemFile::GetLine(LONG start, LONG length, LONG* nextStart, BSTR* line) {
    if (!line) return E_POINTER;
    *line = nullptr;
    const HRESULT hr = CheckView(start);
    if (FAILED(hr)) return hr;
    const int64_t units = ViewUnits();
    const int64_t count = (length <= 0 || start + static_cast<int64_t>(length) > units) ? units - start : length;
    int64_t lineLength = count;
    for (int64_t i = 0; i < count; ++i) {
        const char* unit = UnitAddress(start + i);
        const bool lineFeed = unicode_ ? *reinterpret_cast<const wchar_t*>(unit) == L'\n' : *unit == '\n';
        if (lineFeed) {
            lineLength = i + 1;  // the line feed (and a CR before it) stays in the line
            break;
        }
    }
    // A line cut at Length goes on at the next character, none skipped. A view larger
    // than 2 GB can hold a next start that a LONG cannot: that is refused rather than
    // handed out negative (where -1 would even read as the end of the file).
    const int64_t next = start + lineLength;
    if (nextStart && next < units && next > LONG_MAX) return Error(kNextStartTooFar, DISP_E_OVERFLOW);
    *line = TextAt(start, lineLength);
    if (!*line) return E_OUTOFMEMORY;
    if (nextStart) *nextStart = next < units ? static_cast<LONG>(next) : -1;
    return S_OK;
}

}  // namespace kestrine
