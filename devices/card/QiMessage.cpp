/*
 * Splits a message at its line feeds and classifies each non-empty piece by its leading word, so
 * the listener can apply the tokens in order. Each token's text is a view into the caller's
 * message, which must outlive the tokens.
 */
#include "QiMessage.h"

#include "Money.h"

namespace kxcard {
namespace {

// A prefix match: only the token's ASCII letters are folded, so `word` must be given in upper
// case.
bool StartsWithFolded(std::string_view token, std::string_view word) {
    if (token.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        char c = token[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != word[i]) return false;
    }
    return true;
}

QiToken Classify(std::string_view text) {
    QiToken token;
    token.text = text;
    if (StartsWithFolded(text, "INSERTED")) {
        token.kind = QiToken::Kind::Inserted;
    } else if (StartsWithFolded(text, "BALANCE")) {
        token.kind = QiToken::Kind::Balance;
        // "BALANCE=1234" or "BALANCE 1234": the number starts after the separator, and
        // is read within this token only.
        constexpr size_t kNumberAt = 8;
        // A token that ends at the separator, such as "BALANCE=" with 8 characters, yields 0
        // cents.
        token.cents = text.size() > kNumberAt ? LeadingInteger(text.substr(kNumberAt)) : 0;
    } else if (StartsWithFolded(text, "REMOVED")) {
        token.kind = QiToken::Kind::Removed;
    } else if (StartsWithFolded(text, "SUCCESS")) {
        token.kind = QiToken::Kind::Success;
    }
    return token;
}

}  // namespace

std::vector<QiToken> QiTokens(std::string_view message) {
    std::vector<QiToken> tokens;
    while (!message.empty()) {
        const size_t end = message.find('\n');
        const std::string_view text = message.substr(0, end);
        if (!text.empty()) tokens.push_back(Classify(text));
        // Without this exit, npos + 1 would wrap to 0, remove nothing and repeat the last token
        // forever.
        if (end == std::string_view::npos) break;
        message.remove_prefix(end + 1);
    }
    return tokens;
}

}  // namespace kxcard
