// Amounts are doubles in currency units; the readers count cents (0.01). Every
// conversion of an amount to cents goes through AmountToCents.
#pragma once

#include <cfloat>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Amounts must round alike in every build: no extended-precision intermediates (the
// i686 build computes doubles in SSE2 registers, see cmake/toolchain-i686-mingw.cmake).
static_assert(FLT_EVAL_METHOD == 0, "doubles must be computed in double precision");

namespace kxcard {

// The largest charge or credit a driver accepts, in cents (ten million currency units):
// far above any card, far below where a double stops counting whole cents.
constexpr int64_t kMaxChargeCents = 1'000'000'000;

// x times 100, rounded to the nearest whole number with halves away from zero
// (AmountToCents(-0.005) is -1). A value that is not finite gives 0; one beyond what
// a double holds as whole cents is held at +-2^53.
int64_t AmountToCents(double x);

// Cents as the amount a script writes for them: Debit(0.35) answers the 0.35 of the
// script's own text. Both operands are exact doubles (below 2^53) and one division rounds
// once, to the double nearest the decimal; cents times 0.01 (itself no exact double) is
// off in the last place for about one value in seven (35 cents gives 0.35000000000000003).
inline double CentsToAmount(int64_t cents) { return static_cast<double>(cents) / 100.0; }

// a times b as the amount a script writes for the product, e.g. 3 units of 0.1 as 0.3
// (3 * 0.1 is 0.30000000000000004). Each factor is taken as the shortest decimal of at
// most 9 places that reads back as it (what was written: 0.1, 25); their digits are
// multiplied as whole numbers and divided once by the power of ten. A factor with no
// such decimal, or a product of 2^53 digits or more, gives a * b.
double DecimalProduct(double a, double b);

// The cents of an amount to debit or credit; none when the amount is not finite, not
// above 0, rounds to no cent at all or exceeds kMaxChargeCents.
std::optional<int64_t> ChargeCents(double amount);

// The amount as 6 ASCII digits in thousandths ("%07.3f": 3 digits before the point,
// 3 after; 12.34 gives 012340) and as 5 digits in cents (3 before, 2 after: 01234).
// None when the amount is negative or not finite, or when its integer part needs more
// than the field's 3 digits: the device would otherwise see only the last digits
// (1234.5 as 234.5).
std::optional<std::string> FormatAmount6(double x);
std::optional<std::string> FormatAmount5(double x);

// What a card did with a money frame that no clear reply answered, told by its balance
// before the frame and after it (counts in the card's own unit: cents, thousandths or
// units): changed by exactly `change` (negative for a debit), unchanged, or neither. A
// balance that was not read tells nothing.
enum class Settlement { Done, NotDone, Unknown };
Settlement SettledBy(std::optional<int64_t> before, int64_t change, std::optional<int64_t> after);

// The decimal number that `text` begins with (after blanks: a sign, digits, a point and
// more digits), as C's atof reads one; 0 when it begins with none. Never reads past
// `text`, and takes no exponent, infinity or NaN from a device.
double LeadingNumber(std::string_view text);

// The decimal integer that `text` begins with, as C's atol reads one; 0 when it begins
// with none, held at the 32-bit limits when it would exceed them.
int32_t LeadingInteger(std::string_view text);

}  // namespace kxcard
