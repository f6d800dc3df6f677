#include "Money.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kxcard {
namespace {

constexpr double kWholeCentsLimit = 9007199254740992.0;  // 2^53

std::optional<std::string> FormatAmount(double x, size_t decimals) {
    if (!std::isfinite(x) || x < 0) return std::nullopt;
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%07.3f", x);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof text) return std::nullopt;
    const char* point = std::strchr(text, '.');
    if (!point) return std::string(3 + decimals, '0');
    const size_t integerDigits = static_cast<size_t>(point - text);
    if (integerDigits != 3) return std::nullopt;  // "%07.3f" gives at least 3
    return std::string(text, 3) + std::string(point + 1, decimals);
}

// The blanks, sign and digits that a number in `text` begins with; its length is 0 when
// no digit follows them.
size_t NumberLength(std::string_view text, bool fraction) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    size_t digits = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at, ++digits;
    if (fraction && at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at, ++digits;
    }
    return digits ? at : 0;
}

}  // namespace

double LeadingNumber(std::string_view text) {
    const size_t length = NumberLength(text, true);
    if (length == 0) return 0;
    const std::string number(text.substr(0, length));
    return std::strtod(number.c_str(), nullptr);
}

int32_t LeadingInteger(std::string_view text) {
    const size_t length = NumberLength(text, false);
    if (length == 0) return 0;
    const std::string number(text.substr(0, length));
    const long long value = std::strtoll(number.c_str(), nullptr, 10);  // held at its own limits
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

int64_t AmountToCents(double x) {
    if (!std::isfinite(x)) return 0;
    // Rounded to a double before the half is added: held in an x87 register with
    // extended precision, 0.015 x 100 would stay just below 1.5 and round down.
    volatile double scaled = x * 100.0;
    double cents = scaled;
    cents = x > 0 ? cents + 0.5 : cents - 0.5;
    cents = std::trunc(cents);
    if (cents > kWholeCentsLimit) cents = kWholeCentsLimit;
    if (cents < -kWholeCentsLimit) cents = -kWholeCentsLimit;
    return static_cast<int64_t>(cents);
}

std::optional<int64_t> ChargeCents(double amount) {
    if (!std::isfinite(amount) || !(amount > 0)) return std::nullopt;
    const int64_t cents = AmountToCents(amount);
    if (cents < 1 || cents > kMaxChargeCents) return std::nullopt;
    return cents;
}

Settlement SettledBy(std::optional<int64_t> before, int64_t change, std::optional<int64_t> after) {
    if (!before || !after || change == 0) return Settlement::Unknown;
    if (*after == *before + change) return Settlement::Done;
    if (*after == *before) return Settlement::NotDone;
    return Settlement::Unknown;
}

std::optional<std::string> FormatAmount6(double x) { return FormatAmount(x, 3); }
std::optional<std::string> FormatAmount5(double x) { return FormatAmount(x, 2); }

}  // namespace kxcard
