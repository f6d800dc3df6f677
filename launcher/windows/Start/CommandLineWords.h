// The starter's command line split into words: blanks separate words except inside
// double or single quotes, and the quotes stay part of the word.
#pragma once

#include <string>
#include <vector>

class CommandLineWords {
public:
    static constexpr size_t kMaxWords = 64;

    explicit CommandLineWords(const std::string& commandLine);
    virtual ~CommandLineWords() = default;

    // Index of the first word equal to `word` with ASCII letters compared without regard
    // to case (ordinally, whatever the user's locale), or -1.
    int Find(const std::string& word) const;
    bool Has(const std::string& word) const { return Find(word) != -1; }
    // The first word at or after `start` that does not begin with "-", or null.
    const std::string* FirstNonOption(size_t start) const;

    size_t Count() const { return words_.size(); }
    const std::string& operator[](size_t index) const { return words_[index]; }

private:
    std::string copy_;
    std::vector<std::string> words_;
};
