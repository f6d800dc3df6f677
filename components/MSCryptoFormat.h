// MSCrypto's encrypted strings and files: without a pass phrase a header (the key
// blob's length as 4 little-endian bytes, then the blob) comes first; then the cipher
// text, produced in chunks of 256 bytes (strings) or 1024 bytes (files).
#pragma once

#include "MSCryptoKey.h"

#include <string>
#include <string_view>

namespace kestrine {

// An empty pass phrase means a new session key, carried in the header.
std::string EncryptString(const CipherSettings& settings, std::string_view plain, std::string_view passphrase);
std::string DecryptString(const CipherSettings& settings, std::string_view encrypted, std::string_view passphrase);

void EncryptFileContents(const CipherSettings& settings, const std::string& source, const std::string& target,
                         std::string_view passphrase);
void DecryptFileContents(const CipherSettings& settings, const std::string& source, const std::string& target,
                         std::string_view passphrase);

// The largest key blob a header may announce: far above any SIMPLEBLOB of an RSA
// exchange key, and small enough to allocate whatever a damaged header says.
constexpr DWORD kMaxKeyBlobLength = 16 * 1024;

}  // namespace kestrine
