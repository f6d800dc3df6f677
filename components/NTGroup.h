// NTGroup: Windows groups and their members through the network management functions:
// the members of a group of a domain or computer, the groups of a domain or computer,
// the domain controller of this computer's domain and this computer's name.
#pragma once

#include "Kestrine.h"
#include "KestrineObject.h"

#include <com/ComPtr.h>

#include <string>

namespace kestrine {

class NTGroup final : public KestrineObject<NTGroup, INTGroup> {
public:
    static const CLSID& ClassId() { return CLSID_NTGroup; }

    // INTGroup
    STDMETHODIMP get_Users(BSTR domain, BSTR group, IList** users) override;
    STDMETHODIMP get_Groups(BSTR domain, IList** groups) override;
    STDMETHODIMP get_PDCName(BSTR* name) override;
    STDMETHODIMP get_ComputerName(BSTR* name) override;

protected:
    HRESULT FinalConstruct() override;

private:
    HRESULT ListUsers(BSTR domain, BSTR group, IList** users) const;
    HRESULT ListGroups(BSTR domain, IList** groups) const;
    HRESULT PrimaryControllerName(BSTR* name) const;
    HRESULT NewList(com::ComPtr<IList>& list) const;
    // The computer the network calls address for a domain or server name.
    HRESULT ChooseServer(BSTR domain, std::wstring& server) const;
    // The failure when neither the local nor the global call answered, by the local
    // call's status.
    enum class Listing { Members, Groups };
    HRESULT NoAnswer(unsigned long status, Listing listing) const;
};

}  // namespace kestrine
