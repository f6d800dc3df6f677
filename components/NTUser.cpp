/*
 * Answers questions about the calling user from the access token, and about roles from the page's
 * object context. Name and domain both go through LoadIdentity, which reads the token once and
 * keeps the result in the object. The group list and the group test share ReadGroups, which reads
 * the token afresh on each call. Getters clear their result before the work starts, so a failure
 * leaves null or VARIANT_FALSE.
 */
#include "NTUser.h"

#include "AspContext.h"
#include "ByteText.h"
#include "CallerToken.h"
#include "CollectionByProgId.h"
#include "Platform.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <com/ReportError.h>
#include <com/Variant.h>
#include <win/Text.h>

#include <vector>

namespace kestrine {
HRESULT NTUser::FinalConstruct() { return IsWindowsNt() ? S_OK : Error(kRequiresNt, E_FAIL); }

// Once this succeeds, the object keeps answering for that identity, even if the thread later
// impersonates someone else. A failure stores nothing, so the next call tries again.
HRESULT NTUser::LoadIdentity() {
    if (loaded_) return S_OK;
    win::UniqueHandle token;
    if (!OpenCallerToken(token)) return Error(L"Could not get security token!", com::kInvalidHandleResult);
    std::vector<BYTE> buffer;
    if (!ReadTokenInformation(token.Get(), TokenUser, buffer))
        return Error(L"Could not get user information!", com::kInvalidHandleResult);
    std::wstring domain, account;
    // The SID points into buffer, which therefore has to stay alive and unchanged until the lookup
    // is done.
    if (!LookupSidAccount(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, domain, account))
        return Error(L"Security context is invalid for domain!", com::kInvalidHandleResult);
    name_ = account;
    domain_ = domain;
    // Set last, so that an exception while copying the names leaves the identity to be loaded
    // again.
    loaded_ = true;
    return S_OK;
}

STDMETHODIMP NTUser::get_Name(BSTR* name) {
    if (!name) return E_POINTER;
    *name = nullptr;
    return Trapped([&] {
        const HRESULT hr = LoadIdentity();
        return FAILED(hr) ? hr : com::Bstr(name_).CopyTo(name);
    });
}

STDMETHODIMP NTUser::get_Domain(BSTR* domain) {
    if (!domain) return E_POINTER;
    *domain = nullptr;
    return Trapped([&] {
        const HRESULT hr = LoadIdentity();
        return FAILED(hr) ? hr : com::Bstr(domain_).CopyTo(domain);
    });
}

STDMETHODIMP NTUser::HasAccess(BSTR path, VARIANT_BOOL* result) {
    if (!result || !path) return E_POINTER;
    *result = VARIANT_FALSE;
    return Trapped([&] {
        // Inside a page the path is the page's: unmapped, it would name another file.
        BSTR mapped = nullptr;
        const HRESULT mapping = MapPhysicalPath(path, &mapped);
        // Ownership is taken before the status is tested, so the string is released on the failure
        // path too.
        const com::Bstr physical = com::Bstr::Attach(mapped);
        if (FAILED(mapping)) return Error(L"The page's Server object could not map the path", mapping);
        // A look-alike (a full-width backslash or full stop) would probe another file.
        const std::optional<std::string> ansiPath = ToAnsiName(physical.View());
        if (!ansiPath) return Error(NameRefusal(L"path", physical.View()).c_str(), E_INVALIDARG);
        *result = AsVariantBool(CanOpenPath(*ansiPath));
        return S_OK;
    });
}

HRESULT NTUser::ReadGroups(std::vector<Group>& groups) const {
    win::UniqueHandle token;
    if (!OpenCallerToken(token)) return Error(L"Could not get security token!", com::kInvalidHandleResult);
    std::vector<BYTE> buffer;
    if (!ReadTokenInformation(token.Get(), TokenGroups, buffer))
        return Error(L"Could not get group information!", com::kInvalidHandleResult);
    // The list and the SIDs it points to all lie in buffer, so it must not be resized or released
    // inside the loop.
    const TOKEN_GROUPS* list = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
    for (DWORD i = 0; i < list->GroupCount; ++i) {
        const PSID sid = list->Groups[i].Sid;
        if (EqualSid(sid, LocalSid())) continue;
        Group group;
        // Groups whose SID has no account name are left out rather than failing the call, so the
        // result can be shorter than GroupCount.
        if (!LookupSidAccount(sid, group.domain, group.account) || group.account.empty()) continue;
        groups.push_back(std::move(group));
    }
    return S_OK;
}

STDMETHODIMP NTUser::get_Groups(IList** groups) {
    if (!groups) return E_POINTER;
    *groups = nullptr;
    return Trapped([&] { return ListGroups(groups); });
}

HRESULT NTUser::ListGroups(IList** groups) const {
    com::ComPtr<IList> list;
    HRESULT hr = NewListByProgId(ClassId(), IID_INTUser, list);
    if (FAILED(hr)) return hr;
    std::vector<Group> found;
    hr = ReadGroups(found);
    if (FAILED(hr)) return hr;
    for (const Group& group : found) {
        // Domain SALES with account Editors becomes SALES\Editors; a group without a domain is
        // listed by its account name alone.
        const std::wstring entry = group.domain.empty() ? group.account : group.domain + L"\\" + group.account;
        LONG position;
        com::ThrowIfOutOfMemory(list->Add(com::Variant::FromString(entry), &position));
    }
    *groups = list.Detach();
    return S_OK;
}

STDMETHODIMP NTUser::get_IsInGroup(BSTR groupName, VARIANT_BOOL* result) {
    if (!result || !groupName) return E_POINTER;
    *result = VARIANT_FALSE;
    return Trapped([&] { return FindGroup(groupName, result); });
}

// A bare name matches that account in any domain, while a qualified one matches only its own:
// Editors finds SALES\Editors and HR\Editors, but SALES\Editors finds just the first. With no
// match the call still succeeds and leaves the VARIANT_FALSE set by get_IsInGroup.
HRESULT NTUser::FindGroup(BSTR groupName, VARIANT_BOOL* result) const {
    std::vector<Group> found;
    const HRESULT hr = ReadGroups(found);
    if (FAILED(hr)) return hr;
    // The names as the system holds them, compared as wide text: "Admins" is not a
    // member of a group whose name only looks like it.
    const std::wstring_view wanted = com::View(groupName);
    for (const Group& group : found) {
        if (win::EqualIgnoringAsciiCase(wanted, group.account) ||
            (!group.domain.empty() && win::EqualIgnoringAsciiCase(wanted, group.domain + L"\\" + group.account))) {
            *result = VARIANT_TRUE;
            break;
        }
    }
    return S_OK;
}

STDMETHODIMP NTUser::get_IsInRole(BSTR roleName, VARIANT_BOOL* result) {
    if (!result || !roleName) return E_POINTER;
    *result = VARIANT_FALSE;
    return Trapped([&] {
        AspContext context;
        com::ComPtr<IObjectContext> objectContext = context.ObjectContext();
        // Without an object context there is nobody to ask about roles, so the call fails instead
        // of answering false.
        if (!objectContext) return Error(L"", com::kInvalidHandleResult);
        // The context answers with a BOOL, whose TRUE is 1, while scripts expect VARIANT_TRUE,
        // which is -1; hence the conversion below.
        BOOL in = FALSE;
        const HRESULT hr = objectContext->IsCallerInRole(roleName, &in);
        if (FAILED(hr)) return hr;
        *result = AsVariantBool(in != FALSE);
        return S_OK;
    });
}

}  // namespace kestrine
