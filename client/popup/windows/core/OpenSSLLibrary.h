// Process-wide OpenSSL initialisation, run once by the first secure connection.
#pragma once

class OpenSSLLibrary {
public:
    OpenSSLLibrary() = default;
    virtual ~OpenSSLLibrary() = default;

    static void Initialize();
    static bool IsInitialized();
};
