#include "PassphraseText.h"

#include <cryptopp/base64.h>
#include <cryptopp/default.h>
#include <cryptopp/des.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>
#include <cryptopp/sha.h>

#include <win/Wipe.h>

#include <windows.h>
#include <ntsecapi.h>

#include <cstring>
#include <stdexcept>

namespace kestrine {
namespace {

using Cipher = CryptoPP::LegacyBlockCipher;        // DES-EDE2
using Hash = CryptoPP::LegacyHashModule;           // SHA-1
using Parameters = CryptoPP::LegacyParametersInfo;  // salt, key and block lengths, rounds

constexpr int kLineLength = 72;
constexpr size_t kGeneratedLength = 20;
constexpr size_t kSaltLength = Parameters::SALTLENGTH;
constexpr size_t kBlockSize = Parameters::BLOCKSIZE;
constexpr size_t kKeyLength = Parameters::KEYLENGTH;
constexpr unsigned kIterations = Parameters::ITERATIONS;
constexpr size_t kDigestSize = Hash::DIGESTSIZE;

const CryptoPP::byte* Bytes(std::string_view text) { return reinterpret_cast<const CryptoPP::byte*>(text.data()); }

// Bytes from the system's cryptographic random source, which any thread may call at any
// time without a lock of ours.
void RandomBytes(void* out, ULONG length) {
    if (!RtlGenRandom(out, length)) throw std::runtime_error("the system's random source failed");
}

// The format's key and IV: `kIterations` rounds of the hash over pass phrase and salt,
// each round hashing a 2-byte block number and the previous round's output, block by
// block (what the library's pass-phrase encryptor derives for a salt it chooses).
void DeriveKeyAndIv(std::string_view passphrase, const CryptoPP::byte* salt, CryptoPP::byte* key,
                    CryptoPP::byte* iv) {
    constexpr size_t wanted = kKeyLength + kBlockSize;
    constexpr size_t size = (wanted + kDigestSize - 1) / kDigestSize * kDigestSize;
    CryptoPP::SecByteBlock seed(passphrase.size() + kSaltLength);
    if (!passphrase.empty()) std::memcpy(seed.data(), passphrase.data(), passphrase.size());
    std::memcpy(seed.data() + passphrase.size(), salt, kSaltLength);
    CryptoPP::SecByteBlock out(size), previous(size);
    Hash hash;
    auto round = [&](const CryptoPP::byte* input, size_t length) {
        for (size_t i = 0; i < size; i += kDigestSize) {
            const CryptoPP::byte number[2] = {static_cast<CryptoPP::byte>(i >> 8), static_cast<CryptoPP::byte>(i)};
            hash.Update(number, sizeof number);
            hash.Update(input, length);
            hash.Final(out.data() + i);
        }
    };
    round(seed.data(), seed.size());
    for (unsigned i = 1; i < kIterations; ++i) {
        std::memcpy(previous.data(), out.data(), size);
        round(previous.data(), size);
    }
    std::memcpy(key, out.data(), kKeyLength);
    std::memcpy(iv, out.data() + kKeyLength, kBlockSize);
}

}  // namespace

std::string EncryptToPassphraseText(std::string_view plain, std::string_view passphrase) {
    // The salt comes from the system's cryptographic random source, so every encryption
    // gets its own without waiting for a clock to move; the rest is the library's
    // pass-phrase format: salt, then under DES-EDE2 in CBC mode the key check (the hash of
    // pass phrase and salt) and the text, padded to whole blocks.
    CryptoPP::byte salt[kSaltLength];
    RandomBytes(salt, sizeof salt);
    // The whole hash would let anyone try pass phrases offline: a block the library
    // wipes when it goes, however the function ends.
    CryptoPP::FixedSizeSecBlock<CryptoPP::byte, kDigestSize> keyCheck;
    Hash hash;
    hash.Update(Bytes(passphrase), passphrase.size());
    hash.Update(salt, kSaltLength);
    hash.Final(keyCheck.data());
    CryptoPP::SecByteBlock key(kKeyLength), iv(kBlockSize);
    DeriveKeyAndIv(passphrase, salt, key.data(), iv.data());

    std::string text;
    CryptoPP::Base64Encoder encoder(new CryptoPP::StringSink(text), true, kLineLength);
    encoder.Put(salt, kSaltLength);
    CryptoPP::CBC_Mode<Cipher>::Encryption cipher(key.data(), key.size(), iv.data());
    CryptoPP::StreamTransformationFilter encryptor(cipher, new CryptoPP::Redirector(encoder));
    encryptor.Put(keyCheck.data(), kBlockSize);
    encryptor.Put(Bytes(plain), plain.size());
    encryptor.MessageEnd();
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::string DecryptPassphraseText(std::string_view text, std::string_view passphrase) {
    std::string cipher;
    CryptoPP::StringSource(Bytes(text), text.size(), true, new CryptoPP::Base64Decoder(new CryptoPP::StringSink(cipher)));
    // Without a whole salt and key check there is nothing to try the key on.
    if (cipher.size() < kSaltLength + kBlockSize) throw PassphraseTextError{PassphraseTextError::kTooShort};
    // The plain text is shorter than the cipher text: one wiped block takes it whole,
    // with no partial copies left behind by a growing buffer or a failure midway.
    CryptoPP::SecByteBlock plain(cipher.size());
    size_t length = 0;
    try {
        auto* sink = new CryptoPP::ArraySink(plain.data(), plain.size());
        CryptoPP::LegacyDecryptor decryptor(Bytes(passphrase), passphrase.size(), sink, true);
        decryptor.Put(Bytes(cipher), cipher.size());
        decryptor.MessageEnd();
        length = static_cast<size_t>(sink->TotalPutLength());
    } catch (const CryptoPP::KeyBadErr&) {
        throw PassphraseTextError{PassphraseTextError::kWrongKey};
    } catch (const CryptoPP::Exception&) {
        throw PassphraseTextError{PassphraseTextError::kDamaged};
    }
    return std::string(reinterpret_cast<const char*>(plain.data()), length);
}

std::string GeneratePassphraseKey() {
    // Bytes 1 to 255, each equally likely: a zero byte is drawn again.
    auto draw = [] {
        std::string bytes(kGeneratedLength, '\0');
        for (char& c : bytes)
            while (c == '\0') RandomBytes(&c, 1);
        return bytes;
    };
    std::string plain = draw();
    std::string passphrase = draw();
    const win::WipeOnExit wipePlain(plain), wipePassphrase(passphrase);
    return EncryptToPassphraseText(plain, passphrase);
}

}  // namespace kestrine
