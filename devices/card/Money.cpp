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

// Powers of ten up to 10^18: every one is an exact double (up to 10^22 they are).
constexpr int kMostPlaces = 9;
constexpr double kPowersOfTen[2 * kMostPlaces + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,
                                                      1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
                                                      1e14, 1e15, 1e16, 1e17, 1e18};

// x as whole digits over 10^places.
struct Decimal {
    double digits;
    int places;
};

// The decimal with the fewest places (at most kMostPlaces) whose nearest double is x;
// none when there is none, or when its digits reach 2^53.
std::optional<Decimal> ShortestDecimal(double x) {
    if (!std::isfinite(x)) return std::nullopt;
    for (int places = 0; places <= kMostPlaces; ++places) {
        const double digits = std::round(x * kPowersOfTen[places]);
        if (!(std::fabs(digits) < kWholeCentsLimit)) return std::nullopt;
        // Digits and power are exact, so the quotient is the double nearest the decimal.
        if (digits / kPowersOfTen[places] == x) return Decimal{digits, places};
    }
    return std::nullopt;
}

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

double DecimalProduct(double a, double b) {
    const auto x = ShortestDecimal(a);
    const auto y = ShortestDecimal(b);
    if (!x || !y) return a * b;
    // Whole numbers multiply exactly while their product stays below 2^53.
    const double digits = x->digits * y->digits;
    if (!(std::fabs(digits) < kWholeCentsLimit)) return a * b;
    return digits / kPowersOfTen[x->places + y->places];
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
