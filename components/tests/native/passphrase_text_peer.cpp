// A Linux program on Debian's own Crypto++ that reads and writes the pass-phrase text
// format (DES-EDE2 / SHA-1 pass-phrase encryption in Base64), to show that texts made
// by Kestrine.Crypto are that format and that its texts are read by Kestrine.Crypto.
//   passphrase-text-peer encrypt|decrypt KEY_FILE < input > output
// Exit code 0 on success, 1 when the key does not fit or the text is damaged.
#include <cryptopp/base64.h>
#include <cryptopp/default.h>
#include <cryptopp/filters.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: passphrase-text-peer encrypt|decrypt KEY_FILE\n";
        return 2;
    }
    const std::string mode = argv[1];
    std::ifstream keyFile(argv[2], std::ios::binary);
    const std::string key((std::istreambuf_iterator<char>(keyFile)), std::istreambuf_iterator<char>());
    std::ostringstream input;
    input << std::cin.rdbuf();
    const std::string in = input.str();
    const auto* keyBytes = reinterpret_cast<const CryptoPP::byte*>(key.data());
    std::string out;
    try {
        if (mode == "encrypt") {
            CryptoPP::StringSource(in, true,
                new CryptoPP::LegacyEncryptor(keyBytes, key.size(),
                    new CryptoPP::Base64Encoder(new CryptoPP::StringSink(out))));
        } else {
            CryptoPP::StringSource(in, true,
                new CryptoPP::Base64Decoder(new CryptoPP::LegacyDecryptor(keyBytes, key.size(),
                    new CryptoPP::StringSink(out))));
        }
    } catch (const CryptoPP::Exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    std::cout << out;
    return 0;
}
