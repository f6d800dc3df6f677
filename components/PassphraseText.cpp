#include "PassphraseText.h"

#include <cryptopp/base64.h>
#include <cryptopp/default.h>
#include <cryptopp/filters.h>
#include <cryptopp/osrng.h>

#include <windows.h>

#include <ctime>
#include <mutex>
#include <utility>

namespace kestrine {
namespace {

constexpr int kLineLength = 72;
constexpr size_t kGeneratedLength = 20;

const CryptoPP::byte* Bytes(std::string_view text) { return reinterpret_cast<const CryptoPP::byte*>(text.data()); }

// The library takes the salt from a hash of the pass phrase, time() and clock(), when
// the first byte reaches the encryptor. Two texts encrypted within one clock tick would
// share a salt, and equal texts under one key would give equal cipher texts. So the
// first byte of every encryption in this process goes in under one lock, at a (time,
// clock) pair that no earlier encryption used.
class SaltTicks {
public:
    template <class Start>
    void StartAtFreshTick(Start&& start) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (;;) {
            const std::pair<std::time_t, std::clock_t> now(std::time(nullptr), std::clock());
            if (now != last_) {
                last_ = now;
                break;
            }
            Sleep(0);
        }
        start();
    }

private:
    std::mutex mutex_;
    std::pair<std::time_t, std::clock_t> last_{-1, -1};
};

SaltTicks& Ticks() {
    static SaltTicks ticks;
    return ticks;
}

}  // namespace

std::string EncryptToPassphraseText(std::string_view plain, std::string_view passphrase) {
    std::string text;
    CryptoPP::LegacyEncryptor encryptor(
        Bytes(passphrase), passphrase.size(),
        new CryptoPP::Base64Encoder(new CryptoPP::StringSink(text), true, kLineLength));
    const size_t first = plain.empty() ? 0 : 1;
    Ticks().StartAtFreshTick([&] {
        encryptor.Put(Bytes(plain), first);
        if (first == 0) encryptor.MessageEnd();
    });
    if (first == 0) return text;
    encryptor.Put(Bytes(plain) + first, plain.size() - first);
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
