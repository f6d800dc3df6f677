// The security token of the caller: the calling thread's impersonation token, else the
// process token; and the SID helpers of the account classes.
#pragma once

#include <win/Handle.h>

#include <windows.h>

#include <string>
#include <vector>

namespace kestrine {

// Opens the caller's token for query; false when neither token can be opened.
bool OpenCallerToken(win::UniqueHandle& token);

// Reads one class of token information into a buffer sized by the system's first
// answer (a group list can be any length); false when it cannot be read.
bool ReadTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind, std::vector<BYTE>& buffer);

// The account and domain names of a SID, as the system holds them (a name with a
// character that the ANSI code page lacks is not turned into another account's name), on
// this computer or on `server` (a name the ANSI code page holds exactly), at most
// `capacity` characters each; false for an invalid or unresolvable SID.
bool LookupSidAccount(PSID sid, std::wstring& domain, std::wstring& account, const wchar_t* server = nullptr,
                      DWORD capacity = 255);

// The well-known Local SID S-1-2-0.
PSID LocalSid();

// Whether an ANSI path opens for reading (shared read, existing file); nothing is read.
// The probe allows identification only: a pipe server at the path cannot act as the
// caller. `open` is CreateFileA but for the tests.
using FileOpenFunction = HANDLE(WINAPI*)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
bool CanOpenPath(const std::string& path, FileOpenFunction open = &CreateFileA);

}  // namespace kestrine
