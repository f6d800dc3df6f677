// NTUser: who the calling Windows user is (the thread's impersonation token, else the
// process's): account and domain, the token's groups, group and role membership, and
// whether the caller can open a file for reading.
#pragma once

#include "Kestrine.h"
#include "KestrineObject.h"

#include <string>
#include <vector>

namespace kestrine {

class NTUser final : public KestrineObject<NTUser, INTUser> {
public:
    static const CLSID& ClassId() { return CLSID_NTUser; }

    // INTUser
    STDMETHODIMP get_Name(BSTR* name) override;
    STDMETHODIMP get_Domain(BSTR* domain) override;
    STDMETHODIMP HasAccess(BSTR path, VARIANT_BOOL* result) override;
    STDMETHODIMP get_Groups(IList** groups) override;
    STDMETHODIMP get_IsInGroup(BSTR groupName, VARIANT_BOOL* result) override;
    STDMETHODIMP get_IsInRole(BSTR roleName, VARIANT_BOOL* result) override;

protected:
    HRESULT FinalConstruct() override;

private:
    struct Group {
        std::wstring domain;
        std::wstring account;
    };
    HRESULT LoadIdentity();
    // The caller's named groups in token order, without the Local group.
    HRESULT ReadGroups(std::vector<Group>& groups) const;
    HRESULT ListGroups(IList** groups) const;
    HRESULT FindGroup(BSTR groupName, VARIANT_BOOL* result) const;

    std::wstring name_;
    std::wstring domain_;
    bool loaded_ = false;
};

}  // namespace kestrine
