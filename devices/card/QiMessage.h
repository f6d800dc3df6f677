// The lines that the QI service sends over its pipe: a message holds tokens separated
// by "\n"; each token is recognised by its first letters, whatever their case.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kxcard {

struct QiToken {
    enum class Kind { Other, Inserted, Balance, Removed, Success };
    Kind kind = Kind::Other;
    std::string_view text;  // the token itself, for the trace
    int32_t cents = 0;      // Balance: the integer from the token's 9th character on
};

// The non-empty tokens of `message`, in order.
std::vector<QiToken> QiTokens(std::string_view message);

}  // namespace kxcard
