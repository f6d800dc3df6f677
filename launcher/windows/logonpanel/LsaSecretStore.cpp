#include "SecretStore.h"

#include <ntsecapi.h>

#include <limits>

namespace {

// Refers to the text where it lies (an LSA string counts its bytes; it needs no end).
LSA_UNICODE_STRING UnicodeString(std::wstring_view text) {
    LSA_UNICODE_STRING string;
    string.Buffer = const_cast<wchar_t*>(text.data());
    string.Length = static_cast<USHORT>(text.size() * sizeof(wchar_t));
    string.MaximumLength = string.Length;
    return string;
}

}  // namespace

DWORD LsaSecretStore::Store(const std::wstring& name, std::wstring_view secret) {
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
