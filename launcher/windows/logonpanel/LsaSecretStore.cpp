#include "SecretStore.h"

#include <ntsecapi.h>

#include <limits>

namespace {

LSA_UNICODE_STRING UnicodeString(const std::wstring& text) {
    LSA_UNICODE_STRING string;
    string.Buffer = const_cast<wchar_t*>(text.c_str());
    string.Length = static_cast<USHORT>(text.size() * sizeof(wchar_t));
    string.MaximumLength = static_cast<USHORT>(string.Length + sizeof(wchar_t));
    return string;
}

}  // namespace

DWORD LsaSecretStore::Store(const std::wstring& name, const std::wstring& secret) {
    // An LSA string counts bytes in 16 bits.
    constexpr size_t kLargest = (std::numeric_limits<USHORT>::max() - sizeof(wchar_t)) / sizeof(wchar_t);
    if (name.size() > kLargest || secret.size() > kLargest) return ERROR_INVALID_PARAMETER;
    LSA_OBJECT_ATTRIBUTES attributes{};
    LSA_HANDLE policy = nullptr;
    NTSTATUS status = LsaOpenPolicy(nullptr, &attributes, POLICY_CREATE_SECRET, &policy);
    if (status != 0) return LsaNtStatusToWinError(status);
    LSA_UNICODE_STRING key = UnicodeString(name);
    LSA_UNICODE_STRING data = UnicodeString(secret);
    status = LsaStorePrivateData(policy, &key, &data);
    LsaClose(policy);
    return LsaNtStatusToWinError(status);
}
