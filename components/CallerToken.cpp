/*
 * Answers questions about the calling identity: which token applies, what it contains, which
 * account a SID names and whether a file opens for reading. A token from OpenCallerToken can be
 * passed to ReadTokenInformation, whose buffer then holds any SIDs the result points to and must
 * outlive them.
 */
#include "CallerToken.h"

namespace kestrine {

bool OpenCallerToken(win::UniqueHandle& token) {
    // TRUE has the access check made as the process, so an impersonated account without rights to
    // its own token does not block the query.
    return OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, token.Put()) ||
           OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Put());
}

bool ReadTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind, std::vector<BYTE>& buffer) {
    DWORD size = 0;
    // This call is expected to fail; only the size it reports matters.
    GetTokenInformation(token, kind, nullptr, 0, &size);
    if (size == 0) return false;
    buffer.assign(size, 0);
    return GetTokenInformation(token, kind, buffer.data(), size, &size) != FALSE;
}

bool LookupSidAccount(PSID sid, std::wstring& domain, std::wstring& account, const wchar_t* server, DWORD capacity) {
    if (!sid || !IsValidSid(sid)) return false;
    std::vector<wchar_t> accountName(capacity + 1, L'\0');
    std::vector<wchar_t> domainName(capacity + 1, L'\0');
    DWORD accountLength = capacity;
    DWORD domainLength = capacity;
    SID_NAME_USE use;
    if (!LookupAccountSidW(server, sid, accountName.data(), &accountLength, domainName.data(), &domainLength, &use))
        return false;
    // The outputs are assigned only after success, so a failed lookup leaves the caller's strings
    // as they were.
    account = accountName.data();
    domain = domainName.data();
    return true;
}

PSID LocalSid() {
    // A constant SID needs no allocation: S-1-2-0.
    static SID local = {SID_REVISION, 1, {{0, 0, 0, 0, 0, 2}}, {0}};
    return &local;
}

bool CanOpenPath(const std::string& path, FileOpenFunction open) {
    const win::UniqueHandle file(open(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                                      nullptr));
    return file.IsValid();
}

}  // namespace kestrine
