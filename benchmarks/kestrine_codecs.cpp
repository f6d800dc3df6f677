// Throughput of Kestrine's Base64 codec and Crypto pass-phrase round trip on 10 MB,
// against Crypto++'s own Base64 filters and pass-phrase classes in the same process;
// quoted-printable and MSCrypto (RC4 and RC2 under a pass phrase) round trips on the same
// text; and many short Crypto encryptions (10,000 of a 100-byte text) from one thread and
// from four, against Crypto++'s LegacyEncryptor with its Base64 encoder done the same way.
// Kestrine is called through its interfaces (BSTR in and out, as a client pays for it)
// and, for Base64, also as the bare codec on bytes.
//   kestrine-codecs-bench [MEGABYTES]
#include "Base64Codec.h"
#include "Base64Encode.h"
#include "Crypto.h"
#include "MSCrypto.h"
#include "QPEncode.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>

#include <cryptopp/base64.h>
#include <cryptopp/default.h>
#include <cryptopp/filters.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

double Seconds() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Best of three runs, in MB/s of plain bytes.
double Throughput(size_t bytes, const std::function<void()>& work) {
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        const double start = Seconds();
        work();
        best = std::min(best, Seconds() - start);
    }
    return static_cast<double>(bytes) / (1024.0 * 1024.0) / best;
}

void Report(const char* what, double ours, double theirs) {
    std::printf("%-32s Kestrine %7.1f MB/s  Crypto++ %7.1f MB/s  time Kestrine/Crypto++ %.2f\n", what, ours, theirs,
                theirs / ours);
}

void ReportAlone(const char* what, double ours) {
    std::printf("%-32s Kestrine %7.1f MB/s\n", what, ours);
}

// Seconds for `total` calls of `call(thread)` spread over `threads` threads (best of
// three runs).
double Spread(int threads, int total, const std::function<void(int)>& call) {
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        const double start = Seconds();
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                CoInitializeEx(nullptr, COINIT_MULTITHREADED);
                for (int i = t; i < total; i += threads) call(t);
                CoUninitialize();
            });
        for (std::thread& worker : workers) worker.join();
        best = std::min(best, Seconds() - start);
    }
    return best;
}

void Require(bool condition, const char* what) {
    if (condition) return;
    std::printf("FAILED: %s\n", what);
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10;
    const size_t size = megabytes * 1024 * 1024;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::string plain(size, '\0');
    unsigned state = 12345;
    for (char& c : plain) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(0x20 + (state >> 16) % 0x5F);  // printable: one character per byte in any code page
    }
    const com::Bstr plainText(std::wstring(plain.begin(), plain.end()));
    const char* key = "benchmark pass phrase";
    const com::Bstr keyText(L"benchmark pass phrase");
    std::printf("%zu MB of printable text\n", megabytes);

    com::ComPtr<kestrine::Base64Encode> base64;
    com::ComPtr<kestrine::Crypto> crypto;
    Require(SUCCEEDED(com::CreateObject(base64)) && SUCCEEDED(com::CreateObject(crypto)), "creating the objects");

    // Base64 encoding.
    com::Bstr encoded;
    const double oursEncode = Throughput(size, [&] { base64->Encode(plainText.Get(), encoded.Put()); });
    std::string codecEncoded;
    const double codecEncode = Throughput(size, [&] { codecEncoded = kestrine::EncodeBase64(plain); });
    std::string theirEncoded;
    const double theirEncode = Throughput(size, [&] {
        theirEncoded.clear();
        CryptoPP::StringSource(plain, true,
                               new CryptoPP::Base64Encoder(new CryptoPP::StringSink(theirEncoded), true, 72));
    });
    Require(encoded.Length() == codecEncoded.size(), "the interface and the codec agree");

    // Base64 decoding of the interface's own text.
    com::Bstr decoded;
    const double oursDecode = Throughput(size, [&] { base64->Decode(encoded.Get(), decoded.Put()); });
    std::string codecDecoded;
    const double codecDecode = Throughput(size, [&] { codecDecoded = kestrine::DecodeBase64(codecEncoded); });
    std::string theirDecoded;
    const double theirDecode = Throughput(size, [&] {
        theirDecoded.clear();
        CryptoPP::StringSource(codecEncoded, true, new CryptoPP::Base64Decoder(new CryptoPP::StringSink(theirDecoded)));
    });
    Require(decoded.View() == plainText.View() && codecDecoded == plain && theirDecoded == plain, "decoding");

    // Crypto round trip: Encrypt then Decrypt.
    com::Bstr cipher, back;
    const double oursCrypto = Throughput(size, [&] {
        crypto->Encrypt(plainText.Get(), keyText.Get(), cipher.Put());
        crypto->Decrypt(cipher.Get(), keyText.Get(), back.Put());
    });
    Require(back.View() == plainText.View(), "the Crypto round trip");
    std::string theirCipher, theirBack;
    const double theirCrypto = Throughput(size, [&] {
        theirCipher.clear();
        theirBack.clear();
        CryptoPP::StringSource(plain, true,
                               new CryptoPP::LegacyEncryptor(key, new CryptoPP::Base64Encoder(
                                                                     new CryptoPP::StringSink(theirCipher), true, 72)));
        CryptoPP::StringSource(theirCipher, true,
                               new CryptoPP::Base64Decoder(new CryptoPP::LegacyDecryptor(
                                   key, new CryptoPP::StringSink(theirBack))));
    });
    Require(theirBack == plain, "Crypto++'s round trip");

    // Quoted-printable round trip.
    com::ComPtr<kestrine::QPEncode> qp;
    Require(SUCCEEDED(com::CreateObject(qp)), "creating QPEncode");
    com::Bstr qpText, qpBack;
    const double oursQp = Throughput(size, [&] {
        qp->Encode(plainText.Get(), qpText.Put());
        qp->Decode(qpText.Get(), qpBack.Put());
    });
    Require(qpBack.View() == plainText.View(), "the quoted-printable round trip");

    // MSCrypto round trips under a pass phrase, stream and block cipher.
    com::ComPtr<kestrine::MSCrypto> msCrypto;
    Require(SUCCEEDED(com::CreateObject(msCrypto)), "creating MSCrypto");
    double oursMs[2] = {0, 0};
    const CryptoAlgorithm algorithms[2] = {caStream, caBlock};
    for (int a = 0; a < 2; ++a) {
        Require(SUCCEEDED(msCrypto->Initialize(ckUser, algorithms[a])), "MSCrypto Initialize");
        com::Bstr msCipher, msBack;
        oursMs[a] = Throughput(size, [&] {
            msCrypto->Encrypt(plainText.Get(), keyText.Get(), msCipher.Put());
            msCrypto->Decrypt(msCipher.Get(), keyText.Get(), msBack.Put());
        });
        Require(msBack.View() == plainText.View(), "the MSCrypto round trip");
    }

    // Many short encryptions, from one thread and from four.
    constexpr int kShortCount = 10000;
    const std::string shortPlain = plain.substr(0, 100);
    const com::Bstr shortText(std::wstring(shortPlain.begin(), shortPlain.end()));
    auto oursShort = [&](int) {
        com::Bstr cipher;
        crypto->Encrypt(shortText.Get(), keyText.Get(), cipher.Put());
        if (cipher.Length() == 0) std::abort();
    };
    auto theirShort = [&](int) {
        std::string cipher;
        CryptoPP::StringSource(shortPlain, true,
                               new CryptoPP::LegacyEncryptor(key, new CryptoPP::Base64Encoder(
                                                                      new CryptoPP::StringSink(cipher), true, 72)));
        if (cipher.empty()) std::abort();
    };
    const double oursOne = Spread(1, kShortCount, oursShort);
    const double oursFour = Spread(4, kShortCount, oursShort);
    const double theirOne = Spread(1, kShortCount, theirShort);
    const double theirFour = Spread(4, kShortCount, theirShort);

    Report("Base64 encode (interface)", oursEncode, theirEncode);
    Report("Base64 encode (codec on bytes)", codecEncode, theirEncode);
    Report("Base64 decode (interface)", oursDecode, theirDecode);
    Report("Base64 decode (codec on bytes)", codecDecode, theirDecode);
    Report("Crypto round trip (interface)", oursCrypto, theirCrypto);
    ReportAlone("QP round trip (interface)", oursQp);
    ReportAlone("MSCrypto RC4 round trip", oursMs[0]);
    ReportAlone("MSCrypto RC2 round trip", oursMs[1]);
    std::printf("%d Crypto encryptions of 100 bytes, seconds in total:\n", kShortCount);
    std::printf("  one thread   Kestrine %6.2f  Crypto++ %6.2f  time Kestrine/Crypto++ %.2f\n", oursOne, theirOne,
                oursOne / theirOne);
    std::printf("  four threads Kestrine %6.2f  Crypto++ %6.2f  time Kestrine/Crypto++ %.2f\n", oursFour, theirFour,
                oursFour / theirFour);
    std::printf("  Kestrine four threads / one thread %.2f (goal: at most 1)\n", oursFour / oursOne);
    CoUninitialize();
    return 0;
}
