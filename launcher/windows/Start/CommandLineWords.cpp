/*
 * Splits the line once, at construction, into at most kMaxWords words; the lookups then scan that
 * fixed list from the front, so the earliest match wins.
 */
#include "CommandLineWords.h"

#include <win/Text.h>

CommandLineWords::CommandLineWords(const std::string& commandLine) : copy_(commandLine) {
    bool inDouble = false;
    bool inSingle = false;
    size_t start = 0;
    // Empty stretches are skipped, so "a  b" gives two words and every stored word has a first
    // character for FirstNonOption to read. Words beyond the limit are dropped silently.
    const auto keep = [this](size_t from, size_t to) {
        if (to > from && words_.size() < kMaxWords) words_.push_back(copy_.substr(from, to - from));
    };
    for (size_t i = 0; i < copy_.size(); ++i) {
        const char c = copy_[i];
        if (c == '"') {
            inDouble = !inDouble;
        } else if (c == '\'') {
            inSingle = !inSingle;
        } else if (c == ' ' && !inDouble && !inSingle) {
            keep(start, i);
            start = i + 1;
        }
    }
    keep(start, copy_.size());
}

int CommandLineWords::Find(const std::string& word) const {
    for (size_t i = 0; i < words_.size(); ++i) {
        if (win::EqualIgnoringAsciiCase(words_[i], word)) return static_cast<int>(i);
    }
    return -1;
}

const std::string* CommandLineWords::FirstNonOption(size_t start) const {
    for (size_t i = start; i < words_.size(); ++i) {
        if (words_[i][0] != '-') return &words_[i];
    }
    return nullptr;
}
