#include "ClientLogger.h"

#include "SafeString.h"
#include "win/Text.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr DWORD kPathChars = 265;

// Read wide: the A call would take a look-alike such as a full-width one for "1".
bool DebugRequested() {
    wchar_t value[4] = {};
    const DWORD n = GetEnvironmentVariableW(L"VLWEBCLIENT_DEBUG", value, 4);
    return n == 1 && value[0] == L'1';
}

}  // namespace

void FormatLogStamp(const SYSTEMTIME& time, char* stamp) {
    snprintf(stamp, kLogStampSize, "%04d-%02d-%02d %2d:%02d:%02d ", time.wYear, time.wMonth, time.wDay,
             time.wHour, time.wMinute, time.wSecond);
}

ClientLogger::ClientLogger(const char* fileName) {
    OpenLogFile(fileName);
    debug_ = DebugRequested();
}

ClientLogger::~ClientLogger() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

void ClientLogger::OpenLogFile(const char* fileName) {
    // Without a profile folder, or when the path does not fit, there is no log: a file
    // in the drive root would be readable by other users, and a cut path names
    // another file.
    // The folder is read and opened wide: through the code page, a profile such as
    // C:\Users\\u0141ukasz would be taken for C:\Users\Lukasz, another user's.
    wchar_t profile[kPathChars] = {};
    const DWORD n = GetEnvironmentVariableW(L"USERPROFILE", profile, kPathChars);
    if (n == 0 || n >= kPathChars) return;

    const std::wstring path = std::wstring(profile, n) + L"\\" + win::ToWide(fileName ? fileName : "");
    if (path.size() >= kPathChars) return;
    file_ = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
}

void ClientLogger::WriteLine(const char* text) {
    if (file_ == INVALID_HANDLE_VALUE) return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    char stamp[kLogStampSize];
    FormatLogStamp(now, stamp);

    std::string line(stamp);
    line += text ? text : "";
    line += "\r\n";

    // One write per line under the lock, so lines of two threads never interleave.
    std::lock_guard<std::mutex> guard(writeLock_);
    DWORD written = 0;
    WriteFile(file_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

void ClientLogger::WriteErrorLine(const char* text) { WriteLine(text); }

void ClientLogger::WriteDebugLine(const char* text) {
    if (debug_) WriteLine(text);
}

void ClientLogger::WriteFormattedLine(const char* format, int value) {
    std::vector<char> buffer(strlen(format) + 16);
    snprintf(buffer.data(), buffer.size(), format, value);
    WriteLine(buffer.data());
}
