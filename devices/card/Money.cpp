#include "Money.h"

#include <cmath>
#include <cstdio>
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

}  // namespace

int64_t AmountToCents(double x) {
    if (!std::isfinite(x)) return 0;
    double cents = x * 100.0;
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

std::optional<std::string> FormatAmount6(double x) { return FormatAmount(x, 3); }
std::optional<std::string> FormatAmount5(double x) { return FormatAmount(x, 2); }

}  // namespace kxcard
