#include "PassphraseText.h"

#include <cryptopp/base64.h>
#include <cryptopp/default.h>
#include <cryptopp/filters.h>
#include <cryptopp/osrng.h>

namespace kestrine {
namespace {

constexpr int kLineLength = 72;
constexpr size_t kGeneratedLength = 20;

const CryptoPP::byte* Bytes(std::string_view text) { return reinterpret_cast<const CryptoPP::byte*>(text.data()); }

}  // namespace

std::string EncryptToPassphraseText(std::string_view plain, std::string_view passphrase) {
    std::string text;
    CryptoPP::LegacyEncryptor encryptor(
        Bytes(passphrase), passphrase.size(),
        new CryptoPP::Base64Encoder(new CryptoPP::StringSink(text), true, kLineLength));
    encryptor.Put(Bytes(plain), plain.size());
    encryptor.MessageEnd();
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::string DecryptPassphraseText(std::string_view text, std::string_view passphrase) {
    std::string plain;
    try {
        CryptoPP::Base64Decoder decoder(
            new CryptoPP::LegacyDecryptor(Bytes(passphrase), passphrase.size(), new CryptoPP::StringSink(plain), true));
        decoder.Put(Bytes(text), text.size());
        decoder.MessageEnd();
    } catch (const CryptoPP::KeyBadErr&) {
        throw PassphraseTextError{true};
    } catch (const CryptoPP::Exception&) {
        throw PassphraseTextError{false};
    }
    return plain;
}

std::string GeneratePassphraseKey() {
    CryptoPP::AutoSeededRandomPool random;
    std::string plain(kGeneratedLength, '\0');
    std::string passphrase(kGeneratedLength, '\0');
    for (char& c : plain) c = static_cast<char>(random.GenerateWord32(1, 255));
    for (char& c : passphrase) c = static_cast<char>(random.GenerateWord32(1, 255));
    return EncryptToPassphraseText(plain, passphrase);
}

}  // namespace kestrine
