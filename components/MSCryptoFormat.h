// MSCrypto's encrypted strings and files: without a pass phrase a header (the key
// blob's length as 4 little-endian bytes, then the blob) comes first; then the cipher
// text, produced in chunks of 256 bytes (strings) or 1024 bytes (files).
#pragma once

#include "MSCryptoKey.h"

#include <oleauto.h>

#include <optional>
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

// Encrypted strings cross the interface one character per byte. Where the ANSI code page
// has one byte per character that is the code page's character for the byte (the form
// every stored text has); where it has more (932, 65001), bytes and characters do not
// pair up, and each byte is the character of the same number, U+0000 to U+00FF.
bool CipherTextThroughCodePage(const CPINFO& codePage);
// The bytes of an encrypted string; nothing when a character stands for no byte.
std::optional<std::string> CipherTextBytes(std::wstring_view text);
// A new BSTR of the bytes, zero bytes kept; null when out of memory.
BSTR AllocCipherText(std::string_view bytes);

// The largest key blob a header may announce: far above any SIMPLEBLOB of an RSA
// exchange key, and small enough to allocate whatever a damaged header says.
constexpr DWORD kMaxKeyBlobLength = 16 * 1024;

}  // namespace kestrine
