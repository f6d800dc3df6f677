/*
 * Lists Windows groups and their members by calling netapi32 functions that are looked up by name
 * at run time. The getters that need the network check and clear the caller's pointer, then run a
 * private worker through Trapped. The two listing workers create the result list, turn the domain
 * argument into a server name, and ask both a global and a local function, failing only when
 * neither answers. The list goes to the caller as the last step, so a failure leaves the caller's
 * pointer null. The objects keep nothing between calls; they share only the library behind
 * NetApi().
 */
#include "NTGroup.h"

#include "ByteText.h"
#include "CallerToken.h"
#include "Platform.h"

#include <com/Bstr.h>
#include <com/Variant.h>
#include <win/SystemLibrary.h>
#include <win/Text.h>

#include <lm.h>

namespace kestrine {
namespace {

// Domain, server and controller names are ANSI names of at most this many characters;
// a longer one is refused, since a cut name would address another computer.
constexpr size_t kMaxNameLength = 63;

using GroupGetUsers = NET_API_STATUS(WINAPI*)(LPCWSTR, LPCWSTR, DWORD, LPBYTE*, DWORD, LPDWORD, LPDWORD, PDWORD_PTR);
using LocalGroupGetMembers = GroupGetUsers;
using GroupEnum = NET_API_STATUS(WINAPI*)(LPCWSTR, DWORD, LPBYTE*, DWORD, LPDWORD, LPDWORD, PDWORD_PTR);
using LocalGroupEnum = GroupEnum;
using GetDCName = NET_API_STATUS(WINAPI*)(LPCWSTR, LPCWSTR, LPBYTE*);
using BufferFree = NET_API_STATUS(WINAPI*)(LPVOID);

// The network management API: only this class needs it, so the library loads without.
win::SystemLibrary& NetApi() {
    // The static is built on the first call, once even if several threads arrive together, and
    // each later lookup uses the same object.
    static win::SystemLibrary library(L"netapi32.dll");
    return library;
}

// A buffer the network functions allocated, freed with theirs.
class NetBuffer {
public:
    NetBuffer() = default;
    ~NetBuffer() {
        if (data_)
            if (auto free = NetApi().Find<BufferFree>("NetApiBufferFree")) free(data_);
    }
    NetBuffer(const NetBuffer&) = delete;
    NetBuffer& operator=(const NetBuffer&) = delete;
    // Put does not free what data_ already holds, so each NetBuffer may receive the answer of one
    // call only.
    LPBYTE* Put() { return &data_; }
    LPBYTE Get() const { return data_; }
    // Filled by the listing calls with the number of entries read; it stays 0 for a controller
    // lookup, whose buffer holds a single string.
    DWORD count = 0;

private:
    LPBYTE data_ = nullptr;
};

// Adds the names of a level-0 answer (entries of one name pointer each) to a List.
template <class Entry>
void AddNames(IList* list, const NetBuffer& buffer, LPWSTR Entry::*name) {
    // The member pointer lets one loop serve entry types that differ only in the name of their
    // field. The strings lie inside the buffer, so it must outlive the loop.
    const auto* entries = reinterpret_cast<const Entry*>(buffer.Get());
    LONG position;
    for (DWORD i = 0; i < buffer.count; ++i) {
        const wchar_t* text = entries[i].*name;
        // A null name still yields an item, with empty text. Add wants somewhere to store the
        // position, which nothing here reads.
        com::ThrowIfOutOfMemory(list->Add(com::Variant::FromString(text ? text : L""), &position));
    }
}

// The network functions take a null server as the local computer. The returned pointer is good
// only while the string lives unchanged.
const wchar_t* ServerArgument(const std::wstring& server) { return server.empty() ? nullptr : server.c_str(); }

HRESULT NoNetApi() { return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND); }

}  // namespace

HRESULT NTGroup::FinalConstruct() { return IsWindowsNt() ? S_OK : Error(kRequiresNt, E_FAIL); }

HRESULT NTGroup::NewList(com::ComPtr<IList>& list) const {
    const HRESULT hr = CoCreateInstance(CLSID_List, nullptr, CLSCTX_ALL, IID_IList, list.PutVoid());
    return FAILED(hr) ? Error(L"Could not create an Kestrine.List object", hr) : S_OK;
}

// Accepts either a server name or a domain name. A name starting with two backslashes, such as
// \\SRV1, is used as it stands; a name such as SALES is given to NetGetDCName, and the controller
// it reports becomes the server. Length is measured on the ANSI form: 63 passes, 64 is refused.
HRESULT NTGroup::ChooseServer(BSTR domain, std::wstring& server) const {
    if (SysStringLen(domain) == 0) return Error(L"A valid domain name must be specified!", E_INVALIDARG);
    const std::optional<std::string> ansiName = ToAnsiName(com::View(domain));
    if (!ansiName) return Error((NameRefusal(L"domain or computer name", com::View(domain)) + L"!").c_str(), E_INVALIDARG);
    const std::string& name = *ansiName;
    if (name.size() > kMaxNameLength) return Error(L"The domain or computer name specified was invalid!", E_INVALIDARG);
    // compare stops at the end of a shorter string, so a one-character name is simply unequal and
    // goes on to the domain lookup.
    if (name.compare(0, 2, "\\\\") == 0) {
        server = win::ToWide(name);
        return S_OK;
    }
    auto getDCName = NetApi().Find<GetDCName>("NetGetDCName");
    if (!getDCName) return NoNetApi();
    NetBuffer controller;
    const NET_API_STATUS status = getDCName(nullptr, win::ToWide(name).c_str(), controller.Put());
    // Any failure stops the call: going on with the local computer would answer for
    // another machine than the one asked about.
    if (status != NERR_Success || !controller.Get())
        return Error(L"Could not locate the domain controller!", E_FAIL);
    // Copied out because the controller's buffer is freed when this function returns. The reported
    // name must then pass the same conversion and length limit as a name from the caller.
    server = reinterpret_cast<const wchar_t*>(controller.Get());
    const std::optional<std::string> controllerName = ToAnsiName(server);
    if (!controllerName || controllerName->size() > kMaxNameLength)
        return Error(L"Could not locate the domain controller!", E_FAIL);
    return S_OK;
}

// The order of the tests matters: denied access and a missing group are recognised for both
// listings, and only then does a group listing put every remaining status down to the domain or
// computer name. A member listing keeps the system's code where it can, so ERROR_NO_SUCH_ALIAS
// (1376) comes back as 0x80070560.
HRESULT NTGroup::NoAnswer(unsigned long status, Listing listing) const {
    if (status == ERROR_ACCESS_DENIED) return Error(L"Access denied!", E_ACCESSDENIED);
    if (status == ERROR_NO_SUCH_ALIAS || status == NERR_GroupNotFound)
        return Error(L"The group name was not found!", HRESULT_FROM_WIN32(status));
    if (listing == Listing::Groups) return Error(L"The domain or computer name specified was invalid!", E_INVALIDARG);
    if (status == NERR_InvalidComputer) return Error(L"The domain specified for the group was invalid!", E_INVALIDARG);
    return Error(L"An invalid domain or group was specified!", HRESULT_FROM_WIN32(status));
}

STDMETHODIMP NTGroup::get_Users(BSTR domain, BSTR group, IList** users) {
    if (!users) return E_POINTER;
    *users = nullptr;
    return Trapped([&] { return ListUsers(domain, group, users); });
}

HRESULT NTGroup::ListUsers(BSTR domain, BSTR group, IList** users) const {
    com::ComPtr<IList> list;
    HRESULT hr = NewList(list);
    if (FAILED(hr)) return hr;
    if (SysStringLen(group) == 0) return Error(L"A valid group name must be specified!", E_INVALIDARG);
    // The names go to the system as wide text, but a NUL would end the name there (and
    // list another group), and a name the code page cannot hold is refused like every
    // other name the library hands on.
    if (!ToAnsiName(com::View(group)))
        return Error((NameRefusal(L"group name", com::View(group)) + L"!").c_str(), E_INVALIDARG);
    std::wstring server;
    hr = ChooseServer(domain, server);
    if (FAILED(hr)) return hr;
    // Both functions are found before either is called, so a missing one ends the call instead of
    // giving half an answer.
    auto groupUsers = NetApi().Find<GroupGetUsers>("NetGroupGetUsers");
    auto localMembers = NetApi().Find<LocalGroupGetMembers>("NetLocalGroupGetMembers");
    if (!groupUsers || !localMembers) return NoNetApi();

    const std::wstring groupName(com::View(group));
    NetBuffer global, local;
    // Both calls may write here because the value is never read: MAX_PREFERRED_LENGTH with a null
    // resume handle asks for all entries at once, and any status but NERR_Success counts as no
    // answer.
    DWORD total = 0;
    // A call that succeeds without a buffer answered too: the group exists and is empty.
    const bool haveGlobal = groupUsers(ServerArgument(server), groupName.c_str(), 0, global.Put(),
                                       MAX_PREFERRED_LENGTH, &global.count, &total, nullptr) == NERR_Success;
    // This status is kept whole, unlike the global one, because NoAnswer chooses the error by it
    // when both calls fail.
    const NET_API_STATUS localStatus = localMembers(ServerArgument(server), groupName.c_str(), 0, local.Put(),
                                                    MAX_PREFERRED_LENGTH, &local.count, &total, nullptr);
    const bool haveLocal = localStatus == NERR_Success;
    if (!haveLocal && !haveGlobal) return NoAnswer(localStatus, Listing::Members);
    LONG position;
    // Local members arrive as SIDs at this level and need a lookup each, whereas global members
    // arrive as names.
    if (haveLocal && local.Get()) {
        const auto* members = reinterpret_cast<const LOCALGROUP_MEMBERS_INFO_0*>(local.Get());
        for (DWORD i = 0; i < local.count; ++i) {
            // The server name came through ToAnsiName already (or from the controller lookup).
            std::wstring account, domainName;
            // A SID that cannot be resolved is skipped, so three members with one unknown SID give
            // two items. The domain part is dropped, so accounts of the same name from two domains
            // look alike in the list.
            if (!LookupSidAccount(members[i].lgrmi0_sid, domainName, account, ServerArgument(server), 256)) continue;
            com::ThrowIfOutOfMemory(list->Add(com::Variant::FromString(account), &position));
        }
    }
    // Global names follow the local ones, with no comparison between the two sets.
    if (haveGlobal && global.Get()) AddNames(list.Get(), global, &GROUP_USERS_INFO_0::grui0_name);
    *users = list.Detach();
    return S_OK;
}

STDMETHODIMP NTGroup::get_Groups(BSTR domain, IList** groups) {
    if (!groups) return E_POINTER;
    *groups = nullptr;
    return Trapped([&] { return ListGroups(domain, groups); });
}

HRESULT NTGroup::ListGroups(BSTR domain, IList** groups) const {
    com::ComPtr<IList> list;
    HRESULT hr = NewList(list);
    if (FAILED(hr)) return hr;
    std::wstring server;
    hr = ChooseServer(domain, server);
    if (FAILED(hr)) return hr;
    auto globalEnum = NetApi().Find<GroupEnum>("NetGroupEnum");
    auto localEnum = NetApi().Find<LocalGroupEnum>("NetLocalGroupEnum");
    if (!globalEnum || !localEnum) return NoNetApi();
    NetBuffer global, local;
    DWORD total = 0;
    // As in ListUsers, one successful call of the two is enough, and the local status decides the
    // error if both fail.
    const bool haveGlobal = globalEnum(ServerArgument(server), 0, global.Put(), MAX_PREFERRED_LENGTH, &global.count,
                                       &total, nullptr) == NERR_Success;
    const NET_API_STATUS localStatus =
        localEnum(ServerArgument(server), 0, local.Put(), MAX_PREFERRED_LENGTH, &local.count, &total, nullptr);
    const bool haveLocal = localStatus == NERR_Success;
    if (!haveLocal && !haveGlobal) return NoAnswer(localStatus, Listing::Groups);
    if (haveLocal && local.Get()) AddNames(list.Get(), local, &LOCALGROUP_INFO_0::lgrpi0_name);
    if (haveGlobal && global.Get()) AddNames(list.Get(), global, &GROUP_INFO_0::grpi0_name);
    *groups = list.Detach();
    return S_OK;
}

STDMETHODIMP NTGroup::get_PDCName(BSTR* name) {
    if (!name) return E_POINTER;
    *name = nullptr;
    return Trapped([&] { return PrimaryControllerName(name); });
}

HRESULT NTGroup::PrimaryControllerName(BSTR* name) const {
    auto getDCName = NetApi().Find<GetDCName>("NetGetDCName");
    if (!getDCName) return NoNetApi();
    NetBuffer controller;
    // With both names null, the local computer is asked for the controller of its primary domain.
    const NET_API_STATUS status = getDCName(nullptr, nullptr, controller.Put());
    if (status == ERROR_INVALID_NAME || status == NERR_DCNotFound)
        return Error(L"Invalid name or domain controller is not found!", E_FAIL);
    if (status != NERR_Success) return Error(L"Error occurred", HRESULT_FROM_WIN32(status));
    // Success without a buffer gives an empty string, not an error.
    return com::Bstr(controller.Get() ? reinterpret_cast<const wchar_t*>(controller.Get()) : L"").CopyTo(name);
}

STDMETHODIMP NTGroup::get_ComputerName(BSTR* name) {
    if (!name) return E_POINTER;
    *name = nullptr;
    return Trapped([&] {
        wchar_t computer[256];
        // The call takes the room in characters and hands back the length without the terminator,
        // which is what append needs. A computer called PC1 gives \\PC1; if the call fails, the
        // result is the two backslashes alone.
        DWORD length = 255;
        std::wstring text = L"\\\\";
        if (GetComputerNameW(computer, &length)) text.append(computer, length);
        return com::Bstr(text).CopyTo(name);
    });
}

}  // namespace kestrine
