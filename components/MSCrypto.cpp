/*
 * Encrypts and decrypts strings and files under a passphrase, converts text to and from Base64,
 * and hands out session keys. Initialize has to succeed before the cipher members and GenerateKey
 * will work: they start in Begin, which clears the result and refuses while initialized_ is false.
 * Encode and Decode need no such preparation. The work itself goes through Run, and the code
 * inside it signals failure by throwing. Keyset and algorithm persist between calls; changing the
 * keyset withdraws the initialization, changing the algorithm does not.
 */
#include "MSCrypto.h"

#include "Base64Codec.h"
#include "ByteText.h"
#include "MSCryptoFormat.h"
#include "TextCodecMember.h"

#include <new>
#include <optional>
#include <utility>

namespace kestrine {

template <class Work>
HRESULT MSCrypto::Run(Work&& work) {
    return RunCodingMember(ClassId(), IID_IMSCrypto, L"Out of memory!", IDS_UNRECOGNIZED_EXCEPTION, work);
}

namespace {

// A file name in the ANSI code page, character for character, or a clear refusal.
std::string FileName(BSTR name) {
    std::optional<std::string> converted = ToAnsiName(com::View(name));
    if (!converted) throw MemberFailure{NameRefusal(L"file name", com::View(name)), E_INVALIDARG};
    return std::move(*converted);
}

}  // namespace

// The output is cleared even when the call is then refused, so a caller that ignores the error
// still finds a defined value. Calls name Result explicitly, because a bare nullptr would not
// deduce to BSTR.
template <class Result>
HRESULT MSCrypto::Begin(Result* result, Result cleared) {
    if (!result) return E_POINTER;
    *result = cleared;
    return initialized_ ? S_OK : Error(L"Initialize has not been called!", E_FAIL);
}

HRESULT MSCrypto::CryptString(BSTR input, BSTR key, BSTR* result, bool encrypt) {
    const HRESULT hr = Begin<BSTR>(result, nullptr);
    // A null input succeeds with a null result, whereas an empty one gets an allocated empty
    // string below.
    if (FAILED(hr) || !input) return hr;
    return Run([&] {
        std::string bytes;
        // Empty input never reaches the cipher, in either direction, and its passphrase is not
        // even converted.
        if (SysStringLen(input) != 0) {
            // Plain text ends at its first NUL; cipher text is bytes, zero bytes included.
            const std::string passphrase = PassPhraseBytes(com::View(key));
            if (encrypt) {
                const std::wstring_view plain = com::View(input);
                // Without a NUL, find gives npos and substr keeps the whole text. With one, as in
                // "ab", NUL, "cd", only "ab" is encrypted.
                bytes = EncryptString(Settings(), ExactBytes(plain.substr(0, plain.find(L'\0'))), passphrase);
            } else {
                const std::optional<std::string> encrypted = CipherTextBytes(com::View(input));
                if (!encrypted)
                    throw MemberFailure{L"The encrypted string holds a character that stands for no byte",
                                        E_INVALIDARG};
                bytes = DecryptString(Settings(), *encrypted, passphrase);
            }
        }
        // Cipher text is bytes; decrypted text is plain text in the ANSI code page.
        *result = bytes.empty() ? SysAllocStringLen(L"", 0) : encrypt ? AllocCipherText(bytes) : AllocBytesBstr(bytes);
        // Thrown rather than returned, so that it gets the same out-of-memory answer from Run as a
        // failed allocation in the helpers.
        if (!*result) throw std::bad_alloc();
    });
}

STDMETHODIMP MSCrypto::Encrypt(BSTR text, BSTR key, BSTR* encrypted) { return CryptString(text, key, encrypted, true); }

STDMETHODIMP MSCrypto::Decrypt(BSTR encrypted, BSTR key, BSTR* text) { return CryptString(encrypted, key, text, false); }

STDMETHODIMP MSCrypto::Encode(BSTR text, BSTR* encoded) {
    return RunTextCodec<Encoding<Base64Codec>>(text, encoded, ClassId(), IID_IMSCrypto);
}

STDMETHODIMP MSCrypto::Decode(BSTR text, BSTR* decoded) {
    return RunTextCodec<Decoding<Base64Codec>>(text, decoded, ClassId(), IID_IMSCrypto);
}

HRESULT MSCrypto::CryptFile(BSTR source, BSTR target, BSTR key, BOOL* succeeded, bool encrypt) {
    const HRESULT hr = Begin<BOOL>(succeeded, FALSE);
    if (FAILED(hr)) return hr;
    return Run([&] {
        // Both names are converted before any file is touched, so a refused target name leaves the
        // files as they were. The result stays FALSE until the operation has finished, since a
        // throw skips its assignment.
        const std::string from = FileName(source);
        const std::string to = FileName(target);
        const std::string passphrase = PassPhraseBytes(com::View(key));
        if (encrypt)
            EncryptFileContents(Settings(), from, to, passphrase);
        else
            DecryptFileContents(Settings(), from, to, passphrase);
        *succeeded = kScriptTrue;
    });
}

STDMETHODIMP MSCrypto::EncryptFile(BSTR source, BSTR target, BSTR key, BOOL* succeeded) {
    return CryptFile(source, target, key, succeeded, true);
}

STDMETHODIMP MSCrypto::DecryptFile(BSTR source, BSTR target, BSTR key, BOOL* succeeded) {
    return CryptFile(source, target, key, succeeded, false);
}

STDMETHODIMP MSCrypto::Initialize(CryptoKeyset keyset, CryptoAlgorithm algorithm) {
    // Withdrawn first, so that a failing preparation leaves the object refusing work even if it
    // was ready before.
    initialized_ = false;
    // The setters keep the derived state in step: the algorithm brings its id and block size, and
    // the keyset must be stored before the container is prepared from it.
    put_Keyset(keyset);
    put_Algorithm(algorithm);
    return Run([&] {
        // Only ckMachine asks for the machine's container; any other value passes false.
        PrepareKeyContainer(keyset_ == ckMachine);
        initialized_ = true;
    });
}

STDMETHODIMP MSCrypto::get_Keyset(CryptoKeyset* keyset) {
    if (!keyset) return E_POINTER;
    *keyset = keyset_;
    return S_OK;
}

// Setting the current keyset again keeps the initialization.
STDMETHODIMP MSCrypto::put_Keyset(CryptoKeyset keyset) {
    // Another keyset holds other key pairs: Initialize must prepare it first.
    if (initialized_ && keyset != keyset_) initialized_ = false;
    keyset_ = keyset;
    return S_OK;
}

STDMETHODIMP MSCrypto::get_Algorithm(CryptoAlgorithm* algorithm) {
    if (!algorithm) return E_POINTER;
    *algorithm = algorithm_;
    return S_OK;
}

STDMETHODIMP MSCrypto::put_Algorithm(CryptoAlgorithm algorithm) {
    algorithm_ = algorithm;
    // RC4 is a stream cipher and works byte by byte, hence a block size of 1; RC2 works on 64-bit
    // blocks, hence 8. The key pairs belong to the keyset, so a change here needs no new
    // Initialize.
    if (algorithm == caStream) {
        algorithmId_ = CALG_RC4;
        blockSize_ = 1;
    } else if (algorithm == caBlock) {
        algorithmId_ = CALG_RC2;
        blockSize_ = 8;
    }
    return S_OK;
}

STDMETHODIMP MSCrypto::GenerateKey(BSTR* key) {
    const HRESULT hr = Begin<BSTR>(key, nullptr);
    if (FAILED(hr)) return hr;
    return Run([&] {
        // The session key object lasts only for this call; the caller gets its blob. That is
        // binary, so it is returned in the form used for cipher text and not as plain text.
        const CipherKey session = CipherKey::NewSessionKey(Settings());
        *key = AllocCipherText(session.Blob());
        if (!*key) throw std::bad_alloc();
    });
}

}  // namespace kestrine
