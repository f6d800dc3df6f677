// Where the automatic logon password goes: the LSA secret "DefaultPassword", which
// Winlogon reads for automatic logon, so that it never lies in the registry in clear.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // Stores the secret under its name; answers a Win32 error (ERROR_SUCCESS on success).
    virtual DWORD Store(const std::wstring& name, std::wstring_view secret) = 0;
};

// The local machine's LSA private data.
class LsaSecretStore : public SecretStore {
public:
    DWORD Store(const std::wstring& name, std::wstring_view secret) override;
};
