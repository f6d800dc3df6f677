// The CryptoAPI side of MSCrypto: the key container with its two key pairs, and the
// cipher keys that strings and files are encrypted under (derived from a pass phrase,
// or a random session key that travels wrapped for the container's key-exchange key).
#pragma once

#include "TextCodecMember.h"

#include <win/CryptoApiHandle.h>

#include <string>
#include <string_view>

namespace kestrine {

// Throws MemberFailure with `format` (which may hold one %08x for the thread's last
// error value) and `hr`.
[[noreturn]] void FailWithLastError(const wchar_t* format, HRESULT hr);
// The same with the last error itself as the HRESULT: FailureCode of it, so a Win32 code
// or none at all is still a failing HRESULT.
[[noreturn]] void FailWithLastErrorAsResult(const wchar_t* format);

struct CipherSettings {
    ALG_ID algorithm;
    DWORD blockSize;
    bool machineKeyset;
};

// Opens (creating it when missing) the default container of the keyset, and gives it
// its signature and key-exchange key pairs when it lacks them.
void PrepareKeyContainer(bool machineKeyset);

class CipherKey {
public:
    static CipherKey FromPassphrase(const CipherSettings& settings, std::string_view passphrase);
    // A new exportable key; Blob() is it wrapped as a SIMPLEBLOB for the exchange key.
    static CipherKey NewSessionKey(const CipherSettings& settings);
    static CipherKey ImportSessionKey(const CipherSettings& settings, std::string_view blob);

    HCRYPTKEY Get() const { return key_.Get(); }
    const std::string& Blob() const { return blob_; }

private:
    explicit CipherKey(const CipherSettings& settings);
    win::UniqueCryptKey ExchangeKey() const;

    win::UniqueCryptContext context_;  // declared first: it outlives the keys
    win::UniqueCryptKey key_;
    std::string blob_;
};

// Encrypts or decrypts `length` bytes of `buffer` in place (its size is the room the
// cipher may use); answers the new length. Cipher text of a block cipher that is not
// whole blocks (a final chunk of none included) is refused as bad data before the
// provider sees it.
DWORD CryptInPlace(const CipherKey& key, bool encrypt, bool final, std::string& buffer, DWORD length,
                   DWORD blockSize);

// Chunk size of the string and file formats for a cipher: `unit` cut to whole blocks.
inline DWORD ChunkSize(DWORD unit, DWORD blockSize) { return unit - unit % blockSize; }

}  // namespace kestrine
