#include "ClientLogger.h"

#include "SafeString.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr DWORD kPathChars = 265;

bool DebugRequested() {
    char value[4] = {};
    const DWORD n = GetEnvironmentVariableA("VLWEBCLIENT_DEBUG", value, sizeof value);
    return n == 1 && value[0] == '1';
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
    char profile[kPathChars] = {};
    const DWORD n = GetEnvironmentVariableA("USERPROFILE", profile, kPathChars);
    if (n == 0 || n >= kPathChars) return;

    char path[kPathChars] = {};
    if (!SafeStrCopy(path, kPathChars, profile) || !SafeStrCat(path, kPathChars, "\\") ||
        !SafeStrCat(path, kPathChars, fileName)) {
        return;
    }
    file_ = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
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
