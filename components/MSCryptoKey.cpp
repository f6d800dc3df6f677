/*
 * Opens key containers, makes cipher keys and runs the cipher over one buffer at a time.
 * PrepareKeyContainer may create the container and its key pairs; the CipherKey factories only
 * open it, so it must exist before they run. Each factory acquires a context, then derives,
 * generates or imports the key that CryptInPlace later uses. A failed CryptoAPI call ends as a
 * MemberFailure.
 */
#include "MSCryptoKey.h"

#include "ErrorReporting.h"

#include <cwchar>

namespace kestrine {
namespace {

DWORD KeysetFlag(bool machineKeyset) { return machineKeyset ? CRYPT_MACHINE_KEYSET : 0; }

const BYTE* Bytes(std::string_view text) { return reinterpret_cast<const BYTE*>(text.data()); }

}  // namespace

namespace {

[[noreturn]] void Fail(const wchar_t* format, DWORD error, HRESULT hr) {
    wchar_t text[160];
    std::swprintf(text, sizeof text / sizeof text[0], format, static_cast<unsigned>(error));
    throw MemberFailure{text, hr};
}

}  // namespace

// Must directly follow the failed call, since another API call may replace the last error. It is
// read before unwinding starts to close handles.
void FailWithLastError(const wchar_t* format, HRESULT hr) { Fail(format, GetLastError(), hr); }

void FailWithLastErrorAsResult(const wchar_t* format) {
    // Read once, so that the text and the HRESULT describe the same failure.
    const DWORD error = GetLastError();
    Fail(format, error, FailureCode(static_cast<HRESULT>(error)));
}

void PrepareKeyContainer(bool machineKeyset) {
    win::UniqueCryptContext context;
    const DWORD flags = KeysetFlag(machineKeyset);
    // Opening comes first because CRYPT_NEWKEYSET fails for a container that already exists.
    if (!CryptAcquireContextA(context.Put(), nullptr, MS_DEF_PROV_A, PROV_RSA_FULL, flags) &&
        !CryptAcquireContextA(context.Put(), nullptr, MS_DEF_PROV_A, PROV_RSA_FULL, flags | CRYPT_NEWKEYSET))
        throw MemberFailure{L"Error creating key container!", E_ACCESSDENIED};
    for (const DWORD keySpec : {AT_SIGNATURE, AT_KEYEXCHANGE}) {
        win::UniqueCryptKey key;
        if (CryptGetUserKey(context.Get(), keySpec, key.Put())) continue;
        // Only a missing pair may lead to CryptGenKey. Generating over an existing exchange pair
        // would replace it, and session keys wrapped for the old one could no longer be imported.
        if (GetLastError() != static_cast<DWORD>(NTE_NO_KEY))
            FailWithLastErrorAsResult(L"Error %08x during CryptGetUserKey!");
        // The new pair stays in the container; `key` is merely a handle to it, released at the end
        // of each pass.
        if (!CryptGenKey(context.Get(), keySpec, 0, key.Put()))
            FailWithLastErrorAsResult(L"Error %08x during CryptGenKey!");
    }
}

CipherKey::CipherKey(const CipherSettings& settings) {
    if (!CryptAcquireContextA(context_.Put(), nullptr, nullptr, PROV_RSA_FULL, KeysetFlag(settings.machineKeyset)))
        FailWithLastError(L"Error %08x during CryptAcquireContext!", E_FAIL);
}

win::UniqueCryptKey CipherKey::ExchangeKey() const {
    win::UniqueCryptKey exchange;
    if (!CryptGetUserKey(context_.Get(), AT_KEYEXCHANGE, exchange.Put()))
        FailWithLastError(L"Error %08x during CryptGetUserKey!", E_FAIL);
    // The caller owns this handle. The factories hold it in a local declared after their
    // CipherKey, so it is released before that object.
    return exchange;
}

CipherKey CipherKey::FromPassphrase(const CipherSettings& settings, std::string_view passphrase) {
    CipherKey key(settings);
    win::UniqueCryptHash hash;
    if (!CryptCreateHash(key.context_.Get(), CALG_MD5, 0, 0, hash.Put()))
        FailWithLastError(L"Error %08x during CryptCreateHash!", E_FAIL);
    if (!CryptHashData(hash.Get(), Bytes(passphrase), static_cast<DWORD>(passphrase.size()), 0))
        FailWithLastError(L"Error %08x during CryptHashData!", E_FAIL);
    // The key depends on the phrase's bytes and the settings alone, so decryption can derive it
    // again and no blob is kept. Deriving also finishes the hash, which takes no more data
    // afterwards.
    if (!CryptDeriveKey(key.context_.Get(), settings.algorithm, hash.Get(), 0, key.key_.Put()))
        FailWithLastError(L"Error %08x during CryptDeriveKey!", E_FAIL);
    return key;
}

CipherKey CipherKey::NewSessionKey(const CipherSettings& settings) {
    CipherKey key(settings);
    // Without CRYPT_EXPORTABLE the export below would be refused.
    if (!CryptGenKey(key.context_.Get(), settings.algorithm, CRYPT_EXPORTABLE, key.key_.Put()))
        FailWithLastError(L"Error %08x during CryptGenKey!", E_FAIL);
    const win::UniqueCryptKey exchange = key.ExchangeKey();
    DWORD length = 0;
    // A null buffer makes the call report the size needed.
    if (!CryptExportKey(key.key_.Get(), exchange.Get(), SIMPLEBLOB, 0, nullptr, &length))
        FailWithLastError(L"Error %08x computing blob length!", E_FAIL);
    key.blob_.resize(length);
    if (!CryptExportKey(key.key_.Get(), exchange.Get(), SIMPLEBLOB, 0, reinterpret_cast<BYTE*>(key.blob_.data()),
                        &length))
        FailWithLastError(L"Error %08x during CryptExportKey!", E_FAIL);
    // Cut to the length really written, because the header records Blob().size().
    key.blob_.resize(length);
    return key;
}

CipherKey CipherKey::ImportSessionKey(const CipherSettings& settings, std::string_view blob) {
    CipherKey key(settings);
    // Unwrapped with the container's exchange key pair, the one it was wrapped for.
    const win::UniqueCryptKey exchange = key.ExchangeKey();
    if (!CryptImportKey(key.context_.Get(), Bytes(blob), static_cast<DWORD>(blob.size()), exchange.Get(), 0,
                        key.key_.Put()))
        FailWithLastError(L"Error %08x during CryptImportKey!", E_FAIL);
    return key;
}

DWORD CryptInPlace(const CipherKey& key, bool encrypt, bool final, std::string& buffer, DWORD length,
                   DWORD blockSize) {
    auto* data = reinterpret_cast<BYTE*>(buffer.data());
    if (encrypt) {
        // On return `length` is the cipher text's size. With 8-byte blocks a final 5 bytes become
        // 8 and a final 8 become 16; other chunks keep their length.
        if (!CryptEncrypt(key.Get(), 0, final, 0, data, &length, static_cast<DWORD>(buffer.size())))
            FailWithLastError(L"Error %08x during CryptEncrypt!", E_FAIL);
        return length;
    }
    // A provider may read the padding byte before the data of an empty final block.
    const DWORD given = length;
    // With 8-byte blocks, 12 bytes are refused in any chunk, and 0 bytes only in the final one. A
    // block size of 1 skips the test.
    if (blockSize > 1 && (length % blockSize != 0 || (final && length == 0))) {
        // Gives the refusal the form of a provider failure, with 80090005 in its text.
        SetLastError(static_cast<DWORD>(NTE_BAD_DATA));
        FailWithLastError(L"Error %08x during CryptDecrypt!", E_FAIL);
    }
    if (!CryptDecrypt(key.Get(), 0, final, 0, data, &length)) FailWithLastError(L"Error %08x during CryptDecrypt!", E_FAIL);
    // Removing padding can only shorten the data. Callers copy `length` bytes out of the buffer,
    // so a larger value must stop here, before they read beyond what was decrypted.
    if (length > given) {
        SetLastError(static_cast<DWORD>(NTE_BAD_DATA));
        FailWithLastError(L"Error %08x during CryptDecrypt!", E_FAIL);
    }
    return length;
}

}  // namespace kestrine
