// The pass-phrase text format of Crypto: Crypto++'s DES-EDE2 / SHA-1 pass-phrase
// encryption (random salt, key check, CBC), written as Base64 in lines of 72 characters
// separated by LF, with no LF at the end. Texts stored by earlier installations are in
// this format, so it must never change.
#pragma once

#include <string>
#include <string_view>

namespace kestrine {

std::string EncryptToPassphraseText(std::string_view plain, std::string_view passphrase);

// Throws PassphraseTextError for a text too short to hold salt and key check, a pass
// phrase that does not fit the text and a damaged text. The plain text is in the result
// only: the caller wipes it when done.
std::string DecryptPassphraseText(std::string_view text, std::string_view passphrase);

struct PassphraseTextError {
    enum Kind { kTooShort, kWrongKey, kDamaged } kind;
};

// 20 random bytes (none zero) encrypted under 20 further random bytes: one Base64 line
// of 56 characters, meant to be used as a pass phrase.
std::string GeneratePassphraseKey();

}  // namespace kestrine
