// Test-only stand-in for the network management functions of netapi32.dll (Wine's
// abort in NetGroupGetUsers): a fixed fixture of servers, groups and members, and a
// log of the calls (file named by KX_NET_LOG) so that tests see which server was asked.
// It keeps the buffers it handed out until NetApiBufferFree takes them back, and after
// each change writes "outstanding N, bad frees M" to the file named by KX_NET_BUFFERS:
// N buffers not yet freed, M frees of a buffer it does not hold (a second free, or one
// it never gave), so that a test sees whether its caller freed all it was given.
//   domain KXDOMAIN -> controller \\KXDC; NODOMAIN -> not found; ODDDOMAIN -> error 50;
//   LONGDC -> a controller name of 72 characters; no domain -> \\KXPDC
//   group Staff: local members Everyone, BUILTIN\Users and an unknown SID; global users
//   alice, bob.  Printers: local only.  Domain Staff: global only (carol).
//   Empty: a local group without members (success and no buffer).
//   Accounts: local only, the calling process's own account (named as the prefix names it).
//   Missing: not found.  Denied: access denied.  Weird: error 1234.
//   server \\BADHOST: invalid computer; \\DENIED: access denied.
#include <windows.h>
#include <lm.h>
#include <sddl.h>

#include <cstdio>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

namespace {

void Record(const std::wstring& line) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"KX_NET_LOG", path, MAX_PATH);
    if (!length || length >= MAX_PATH) return;
    if (FILE* f = _wfopen(path, L"a")) {
        fwprintf(f, L"%ls\n", line.c_str());
        fclose(f);
    }
}

std::wstring Text(LPCWSTR s) { return s ? s : L"<null>"; }

SRWLOCK bufferLock = SRWLOCK_INIT;
std::set<void*> heldBuffers;
unsigned long badFrees = 0;

// Called under bufferLock.
void WriteBufferCount() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"KX_NET_BUFFERS", path, MAX_PATH);
    if (!length || length >= MAX_PATH) return;
    if (FILE* f = _wfopen(path, L"w")) {
        fprintf(f, "outstanding %lu, bad frees %lu", static_cast<unsigned long>(heldBuffers.size()), badFrees);
        fclose(f);
    }
}

// Hands a buffer to the caller: held until NetApiBufferFree.
LPBYTE HandOut(LPBYTE buffer) {
    AcquireSRWLockExclusive(&bufferLock);
    heldBuffers.insert(buffer);
    WriteBufferCount();
    ReleaseSRWLockExclusive(&bufferLock);
    return buffer;
}

// One allocation holding an array of pointer-sized entries followed by their strings.
LPBYTE NameArray(const std::vector<std::wstring>& names) {
    size_t size = names.size() * sizeof(LPWSTR);
    for (const auto& n : names) size += (n.size() + 1) * sizeof(wchar_t);
    BYTE* block = static_cast<BYTE*>(LocalAlloc(LPTR, size ? size : 1));
    LPWSTR* entries = reinterpret_cast<LPWSTR*>(block);
    wchar_t* text = reinterpret_cast<wchar_t*>(block + names.size() * sizeof(LPWSTR));
    for (size_t i = 0; i < names.size(); ++i) {
        entries[i] = text;
        wcscpy(text, names[i].c_str());
        text += names[i].size() + 1;
    }
    return block;
}

LPBYTE SidArray(const std::vector<std::wstring>& sids) {
    std::vector<PSID> converted;
    size_t size = sids.size() * sizeof(PSID);
    for (const std::wstring& text : sids) {
        const wchar_t* s = text.c_str();
        PSID sid = nullptr;
        ConvertStringSidToSidW(s, &sid);
        converted.push_back(sid);
        size += GetLengthSid(sid);
    }
    BYTE* block = static_cast<BYTE*>(LocalAlloc(LPTR, size));
    PSID* entries = reinterpret_cast<PSID*>(block);
    BYTE* data = block + sids.size() * sizeof(PSID);
    for (size_t i = 0; i < converted.size(); ++i) {
        const DWORD length = GetLengthSid(converted[i]);
        CopySid(length, data, converted[i]);
        entries[i] = data;
        data += length;
        LocalFree(converted[i]);
    }
    return block;
}

// The SID of the account the calling process runs under, as text.
std::wstring ProcessUserSid() {
    std::wstring text;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return text;
    BYTE buffer[256];
    DWORD size = 0;
    wchar_t* sid = nullptr;
    if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) {
        text = sid;
        LocalFree(sid);
    }
    CloseHandle(token);
    return text;
}

NET_API_STATUS ServerStatus(LPCWSTR server) {
    const std::wstring name = Text(server);
    if (name == L"\\\\BADHOST") return NERR_InvalidComputer;
    if (name == L"\\\\DENIED") return ERROR_ACCESS_DENIED;
    return NERR_Success;
}

NET_API_STATUS Answer(NET_API_STATUS status, LPBYTE data, DWORD count, LPBYTE* buffer, LPDWORD read,
                      LPDWORD total) {
    *buffer = status == NERR_Success && data ? HandOut(data) : nullptr;
    if (status != NERR_Success && data) LocalFree(data);
    *read = *total = status == NERR_Success ? count : 0;
    return status;
}

}  // namespace

extern "C" {

NET_API_STATUS WINAPI NetApiBufferFree(LPVOID buffer) {
    if (!buffer) return NERR_Success;
    AcquireSRWLockExclusive(&bufferLock);
    const bool held = heldBuffers.erase(buffer) != 0;
    if (!held) ++badFrees;
    WriteBufferCount();
    ReleaseSRWLockExclusive(&bufferLock);
    if (!held) return ERROR_INVALID_PARAMETER;
    LocalFree(buffer);
    return NERR_Success;
}

NET_API_STATUS WINAPI NetGetDCName(LPCWSTR server, LPCWSTR domain, LPBYTE* buffer) {
    Record(L"NetGetDCName " + Text(server) + L" " + Text(domain));
    *buffer = nullptr;
    const std::wstring name = Text(domain);
    std::wstring controller;
    if (name == L"<null>") controller = L"\\\\KXPDC";
    else if (name == L"KXDOMAIN") controller = L"\\\\KXDC";
    else if (name == L"ODDDOMAIN") return ERROR_NOT_SUPPORTED;
    else if (name == L"LONGDC") controller = L"\\\\" + std::wstring(70, L'C');
    else return NERR_DCNotFound;
    auto* text = static_cast<wchar_t*>(LocalAlloc(LPTR, (controller.size() + 1) * sizeof(wchar_t)));
    wcscpy(text, controller.c_str());
    *buffer = HandOut(reinterpret_cast<LPBYTE>(text));
    return NERR_Success;
}

NET_API_STATUS WINAPI NetGroupGetUsers(LPCWSTR server, LPCWSTR group, DWORD level, LPBYTE* buffer, DWORD, LPDWORD read,
                                       LPDWORD total, PDWORD_PTR) {
    Record(L"NetGroupGetUsers " + Text(server) + L" " + Text(group) + L" " + std::to_wstring(level));
    const std::wstring name = Text(group);
    NET_API_STATUS status = ServerStatus(server);
    std::vector<std::wstring> users;
    if (name == L"Staff") users = {L"alice", L"bob"};
    else if (name == L"Domain Staff") users = {L"carol"};
    else if (status == NERR_Success) status = NERR_GroupNotFound;
    return Answer(status, status ? nullptr : NameArray(users), static_cast<DWORD>(users.size()), buffer, read, total);
}

NET_API_STATUS WINAPI NetLocalGroupGetMembers(LPCWSTR server, LPCWSTR group, DWORD level, LPBYTE* buffer, DWORD,
                                              LPDWORD read, LPDWORD total, PDWORD_PTR) {
    Record(L"NetLocalGroupGetMembers " + Text(server) + L" " + Text(group) + L" " + std::to_wstring(level));
    const std::wstring name = Text(group);
    NET_API_STATUS status = ServerStatus(server);
    std::vector<std::wstring> members;
    if (status != NERR_Success) {
    } else if (name == L"Staff") members = {L"S-1-1-0", L"S-1-5-32-545", L"S-1-5-21-1-2-3-99999"};
    else if (name == L"Printers") members = {L"S-1-5-32-545"};
    else if (name == L"Accounts") members = {ProcessUserSid()};
    else if (name == L"Empty") return Answer(status, nullptr, 0, buffer, read, total);
    else if (name == L"Denied") status = ERROR_ACCESS_DENIED;
    else if (name == L"Weird") status = 1234;
    else status = ERROR_NO_SUCH_ALIAS;
    return Answer(status, status ? nullptr : SidArray(members), static_cast<DWORD>(members.size()), buffer, read,
                  total);
}

NET_API_STATUS WINAPI NetGroupEnum(LPCWSTR server, DWORD level, LPBYTE* buffer, DWORD, LPDWORD read, LPDWORD total,
                                   PDWORD_PTR) {
    Record(L"NetGroupEnum " + Text(server) + L" " + std::to_wstring(level));
    const NET_API_STATUS status = ServerStatus(server);
    return Answer(status, status ? nullptr : NameArray({L"Domain Users", L"Domain Admins"}), 2, buffer, read, total);
}

NET_API_STATUS WINAPI NetLocalGroupEnum(LPCWSTR server, DWORD level, LPBYTE* buffer, DWORD, LPDWORD read,
                                        LPDWORD total, PDWORD_PTR) {
    Record(L"NetLocalGroupEnum " + Text(server) + L" " + std::to_wstring(level));
    const NET_API_STATUS status = ServerStatus(server);
    return Answer(status, status ? nullptr : NameArray({L"Administrators", L"Users"}), 2, buffer, read, total);
}

}  // extern "C"
