// Win32Custom natives on the network: the members of a domain or local group, and a
// network message to a user or computer. The network management calls speak UTF-16, as
// Java strings do, so names go between the two without passing through a code page.
#include "JniSupport.h"
#include "Win32Handles.h"

#include <lmaccess.h>
#include <lmapibuf.h>
#include <lmerr.h>
#include <lmmsg.h>

#include <string>

namespace agent {
namespace {

constexpr size_t kNameLimit = 64;        // domain, group and server names
constexpr DWORD kAccountBuffer = 256;    // an account name and its domain, each
constexpr size_t kAccountLimit = 255;

using UniqueNetBuffer = UniqueResource<void*, &NetApiBufferFree>;

std::wstring Cut(std::wstring text, size_t limit) {
    if (text.size() > limit) text.resize(limit);
    return text;
}

const wchar_t* OrNull(const std::wstring& text) {
    return text.empty() ? nullptr : text.c_str();
}

// The domain controller of a domain as "\\name", or empty (the local computer) when the
// lookup fails for another reason than a name that cannot be a domain's.
std::wstring LookupDomainController(const std::wstring& domain) {
    LPBYTE name = nullptr;
    const NET_API_STATUS status = NetGetDCName(nullptr, domain.c_str(), &name);
    const UniqueNetBuffer owned(name);
    if (status == ERROR_INVALID_NAME || status == NERR_DCNotFound) {
        throw NativeFailure::Format(80, "Could not locate the domain controller!");
    }
    if (status != NERR_Success || name == nullptr) return {};
    return Cut(reinterpret_cast<const wchar_t*>(name), kNameLimit);
}

// The members one query answered, with the buffer that holds them. An existing group
// without members answers success with no buffer.
struct MemberList {
    NET_API_STATUS status = NERR_Success;
    UniqueNetBuffer buffer;
    DWORD count = 0;
    bool Answered() const { return status == NERR_Success || status == ERROR_MORE_DATA; }
};

template <typename Query>
MemberList QueryMembers(Query&& query) {
    MemberList list;
    LPBYTE buffer = nullptr;
    DWORD total = 0;
    list.status = query(&buffer, &list.count, &total);
    list.buffer.reset(buffer);
    if (!list.Answered() || !list.buffer) list.count = 0;
    return list;
}

// The account name of a local member, or nothing when it cannot be resolved. Fresh
// buffers for every member: a long name after a short one is read whole.
std::wstring AccountName(const std::wstring& server, PSID sid) {
    wchar_t name[kAccountBuffer] = {};
    wchar_t domain[kAccountBuffer] = {};
    DWORD nameLength = kAccountBuffer;
    DWORD domainLength = kAccountBuffer;
    SID_NAME_USE use;
    if (!LookupAccountSidW(OrNull(server), sid, name, &nameLength, domain, &domainLength, &use)) return {};
    return name;
}

const char* NoMembersMessage(NET_API_STATUS localStatus) {
    switch (localStatus) {
    case ERROR_ACCESS_DENIED: return "Access denied!";
    case ERROR_NO_SUCH_ALIAS:
    case NERR_GroupNotFound: return "The group name was not found!";
    case NERR_InvalidComputer: return "The domain specified for the group was invalid!";
    default: return "An invalid domain or group was specified!";
    }
}

std::wstring UsersInGroup(const std::wstring& domain, const std::wstring& group) {
    // A domain written as "\\computer" names the server itself.
    const std::wstring server = domain.rfind(L"\\\\", 0) == 0 ? domain : LookupDomainController(domain);

    MemberList global = QueryMembers([&](LPBYTE* buffer, DWORD* read, DWORD* total) {
        return NetGroupGetUsers(OrNull(server), group.c_str(), 0, buffer, MAX_PREFERRED_LENGTH, read, total, nullptr);
    });
    MemberList local = QueryMembers([&](LPBYTE* buffer, DWORD* read, DWORD* total) {
        return NetLocalGroupGetMembers(OrNull(server), group.c_str(), 0, buffer, MAX_PREFERRED_LENGTH, read, total,
                                       nullptr);
    });
    if (!global.Answered() && !local.Answered()) throw NativeFailure::Format(80, "%s", NoMembersMessage(local.status));

    std::wstring members;
    const auto* localMembers = static_cast<const LOCALGROUP_MEMBERS_INFO_0*>(local.buffer.get());
    for (DWORD i = 0; i < local.count; ++i) {
        const std::wstring name = AccountName(server, localMembers[i].lgrmi0_sid);
        if (!name.empty()) members += name + L";";
    }
    const auto* globalMembers = static_cast<const GROUP_USERS_INFO_0*>(global.buffer.get());
    for (DWORD i = 0; i < global.count; ++i) {
        const wchar_t* name = globalMembers[i].grui0_name;
        members += Cut(name ? name : L"", kAccountLimit) + L";";
    }
    return members;
}

}  // namespace
}  // namespace agent

using namespace agent;

extern "C" {

JNIEXPORT jstring JNICALL Java_com_velmora_printer_win32_Win32Custom_GetUsersInGroup(JNIEnv* env, jclass,
                                                                                   jstring domain, jstring group) {
    return RunNative<jstring>(env, "Unexpected error occurred in GetUsersInGroup!", nullptr, [&]() -> jstring {
        const std::optional<std::wstring> domainName = ReadJavaString(env, domain);
        if (!domainName || domainName->empty()) throw NativeFailure::Format(80, "A valid domain must be specified!");
        const std::optional<std::wstring> groupName = ReadJavaString(env, group);
        if (!groupName || groupName->empty()) throw NativeFailure::Format(80, "A valid group must be specified!");
        return NewJavaString(env, UsersInGroup(Cut(*domainName, kNameLimit), Cut(*groupName, kNameLimit)));
    });
}

JNIEXPORT void JNICALL Java_com_velmora_printer_win32_Win32Custom_SendWindowsMessage(JNIEnv* env, jclass,
                                                                                   jstring server, jstring to,
                                                                                   jstring message) {
    RunNative(env, "Unexpected error occurred in SendWindowsMessage!", [&] {
        if (to == nullptr || message == nullptr) return;
        const std::optional<std::wstring> serverName = ReadJavaString(env, server);
        const std::optional<std::wstring> recipient = ReadJavaString(env, to);
        std::optional<std::wstring> text = ReadJavaString(env, message);
        // Delivery is not checked: a message nobody receives is no error for the agent.
        NetMessageBufferSend(serverName ? serverName->c_str() : nullptr, recipient->c_str(), nullptr,
                             reinterpret_cast<LPBYTE>(text->data()), static_cast<DWORD>(text->size() * sizeof(wchar_t)));
    });
}

}  // extern "C"
