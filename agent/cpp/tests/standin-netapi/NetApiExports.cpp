// The network management functions of the stand-in netapi32.dll, answered from the
// groups the test defined, with every call logged. Group names match ignoring case. As
// the platform does, a member query of an existing group without members succeeds with
// no buffer at all.
#include "NetApiState.h"

#include <lmaccess.h>
#include <lmapibuf.h>
#include <lmerr.h>
#include <lmmsg.h>
#include <sddl.h>

#include <cstring>
#include <cwctype>

using namespace standin_net;

namespace {

// A null text folds to an empty string, so a null group name compares like an empty one.
std::wstring Folded(const WCHAR* text) {
    std::wstring folded;
    for (const WCHAR* p = text; p && *p; ++p) folded += static_cast<WCHAR>(std::towlower(*p));
    return folded;
}

// The maps are keyed by the names as the test spelled them, so a plain map lookup would respect
// case; this scans and folds both sides instead. With both "STAFF" and "Staff" defined, "staff"
// finds "STAFF", which sorts first. The result points into the map and holds while the caller
// keeps its Locked.
const Group* FindGroup(const std::map<std::wstring, Group>& groups, const WCHAR* name) {
    for (const auto& [groupName, group] : groups) {
        if (Folded(groupName.c_str()) == Folded(name)) return &group;
    }
    return nullptr;
}

// The common start of both member queries: logged, nothing answered yet, the injected
// status or a wrong level answered; otherwise the group (null: answer `missing`).
const Group* BeginQuery(Locked& state, const char* function, LPCWSTR server, LPCWSTR group, DWORD level,
                        DWORD preferredLength, LPBYTE* buffer, LPDWORD read, LPDWORD total, bool local,
                        NET_API_STATUS* status) {
    StandInNetCall call = CallRecord(function, server, group);
    call.level = level;
    call.preferredLength = preferredLength;
    // The outputs are cleared before Enter, which may return an injected status or throw, so on
    // those paths the caller finds null and zero instead of stale values.
    if (buffer) *buffer = nullptr;
    if (read) *read = 0;
    if (total) *total = 0;
    *status = state->Enter(call);
    if (*status != NERR_Success) return nullptr;
    // The level is checked before the group, so a wrong level on an unknown group answers
    // ERROR_INVALID_LEVEL.
    if (level != 0) {
        *status = ERROR_INVALID_LEVEL;
        return nullptr;
    }
    const Group* found = FindGroup(local ? state->localGroups : state->globalGroups, group);
    if (found == nullptr) *status = local ? ERROR_NO_SUCH_ALIAS : NERR_GroupNotFound;
    return found;
}

}  // namespace

extern "C" {

NET_API_STATUS WINAPI NetGetDCName(LPCWSTR server, LPCWSTR domain, LPBYTE* buffer) {
    Locked state;
    if (buffer) *buffer = nullptr;
    const NET_API_STATUS injected = state->Enter(CallRecord("NetGetDCName", server, domain));
    if (injected != NERR_Success) return injected;
    // An injected status comes before the configured one and is used up by a single call, while
    // controllerStatus stays for the calls after it.
    if (state->controllerStatus != NERR_Success) return state->controllerStatus;
    const std::wstring& name = state->controllerName;
    // The size counts the terminator: a name of 4 characters takes (4 + 1) * 2 = 10 bytes. The
    // caller owns the block and returns it through NetApiBufferFree.
    BYTE* copy = state->NewBuffer((name.size() + 1) * sizeof(WCHAR));
    std::memcpy(copy, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
    *buffer = copy;
    return NERR_Success;
}

// The whole list goes out in one answer, so read equals total; preferredLength is logged without
// limiting the answer, and resume is not touched.
NET_API_STATUS WINAPI NetGroupGetUsers(LPCWSTR server, LPCWSTR group, DWORD level, LPBYTE* buffer,
                                       DWORD preferredLength, LPDWORD read, LPDWORD total, PDWORD_PTR resume) {
    Locked state;
    NET_API_STATUS status = NERR_Success;
    const Group* found = BeginQuery(state, "NetGroupGetUsers", server, group, level, preferredLength, buffer, read,
                                    total, false, &status);
    if (found == nullptr || found->members.empty()) return status;  // an empty group: success, no buffer
    // Records and names share one block, so a single NetApiBufferFree releases both. For "ann" and
    // "bob" in a 64-bit build that is 2 * 8 bytes of pointers plus 2 * 8 bytes of text, 32 in
    // total.
    size_t bytes = found->members.size() * sizeof(GROUP_USERS_INFO_0);
    for (const std::wstring& member : found->members) bytes += (member.size() + 1) * sizeof(WCHAR);
    BYTE* block = state->NewBuffer(bytes);
    auto* records = reinterpret_cast<GROUP_USERS_INFO_0*>(block);
    auto* strings = reinterpret_cast<WCHAR*>(block + found->members.size() * sizeof(GROUP_USERS_INFO_0));
    for (size_t i = 0; i < found->members.size(); ++i) {
        const std::wstring& member = found->members[i];
        std::memcpy(strings, member.c_str(), (member.size() + 1) * sizeof(WCHAR));
        records[i].grui0_name = strings;
        // The next name starts right behind this one's terminator, matching the sum taken above.
        strings += member.size() + 1;
    }
    *buffer = block;
    *read = *total = static_cast<DWORD>(found->members.size());
    return NERR_Success;
}

NET_API_STATUS WINAPI NetLocalGroupGetMembers(LPCWSTR server, LPCWSTR group, DWORD level, LPBYTE* buffer,
                                              DWORD preferredLength, LPDWORD read, LPDWORD total,
                                              PDWORD_PTR resume) {
    Locked state;
    NET_API_STATUS status = NERR_Success;
    const Group* found = BeginQuery(state, "NetLocalGroupGetMembers", server, group, level, preferredLength, buffer,
                                    read, total, true, &status);
    if (found == nullptr || found->members.empty()) return status;  // an empty group: success, no buffer
    // SIDs vary in length, so they are converted first to learn the block's size and copied in a
    // second pass. Both passes use the same index, which keeps each SID with its record.
    std::vector<PSID> sids;
    size_t bytes = found->members.size() * sizeof(LOCALGROUP_MEMBERS_INFO_0);
    for (const std::wstring& text : found->members) {
        PSID sid = nullptr;
        // A text that does not convert leaves sid null: it adds no bytes, yet its record still
        // counts in read, with the null pointer of the zeroed block.
        ConvertStringSidToSidW(text.c_str(), &sid);
        sids.push_back(sid);
        bytes += sid ? GetLengthSid(sid) : 0;
    }
    BYTE* block = state->NewBuffer(bytes);
    auto* records = reinterpret_cast<LOCALGROUP_MEMBERS_INFO_0*>(block);
    BYTE* next = block + found->members.size() * sizeof(LOCALGROUP_MEMBERS_INFO_0);
    for (size_t i = 0; i < sids.size(); ++i) {
        if (sids[i] == nullptr) continue;
        const DWORD length = GetLengthSid(sids[i]);
        CopySid(length, next, sids[i]);
        records[i].lgrmi0_sid = next;
        // A SID's length is a multiple of four (8 bytes plus 4 per subauthority), so the next one
        // stays aligned for its DWORDs.
        next += length;
        // ConvertStringSidToSidW allocates with LocalAlloc, so the temporary goes back through
        // LocalFree, unlike the block itself.
        LocalFree(sids[i]);
    }
    *buffer = block;
    *read = *total = static_cast<DWORD>(found->members.size());
    return NERR_Success;
}

NET_API_STATUS WINAPI NetMessageBufferSend(LPCWSTR server, LPCWSTR recipient, LPCWSTR sender, LPBYTE message,
                                           DWORD byteCount) {
    Locked state;
    StandInNetCall call = CallRecord("NetMessageBufferSend", server, recipient);
    call.senderIsNull = sender == nullptr;
    CopyText(call.sender, sender);
    call.byteCount = byteCount;
    const auto* units = reinterpret_cast<const WCHAR*>(message);
    // The length is in bytes: 10 bytes give 5 units and an odd last byte is dropped. At most 299
    // units are copied, so the zeroed record keeps its terminator. This has to happen before
    // Enter, which copies the record into the log.
    for (DWORD i = 0; units && i < byteCount / sizeof(WCHAR) && i + 1 < 300; ++i) call.text[i] = units[i];
    const NET_API_STATUS injected = state->Enter(call);
    if (injected != NERR_Success) return injected;
    // Nobody listens for messages here: the name is never found, as on a network
    // without the messenger service.
    return NERR_NameNotFound;
}

NET_API_STATUS WINAPI NetApiBufferFree(LPVOID buffer) {
    Locked state;
    if (buffer == nullptr) return NERR_Success;
    // The pointer leaves the set before the memory is freed, so a second free of it counts in
    // badFrees instead of reaching the heap. Null is a success and counts as neither.
    if (state->buffers.erase(buffer) == 0) {
        ++state->badFrees;
        return ERROR_INVALID_PARAMETER;
    }
    HeapFree(GetProcessHeap(), 0, buffer);
    return NERR_Success;
}

}  // extern "C"
