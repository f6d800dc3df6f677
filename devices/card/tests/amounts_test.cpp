// Amounts made from the cards' counts are the doubles a script gets from writing them:
// each is compared with what the C library reads from the amount's decimal text, formed
// from whole numbers.
#include "Money.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

using namespace kxcard;

// The decimal text of digits / 10^places ("12.05" for 1205 and 2), read as a double.
double Written(int64_t digits, int places) {
    int64_t scale = 1;
    for (int i = 0; i < places; ++i) scale *= 10;
    char text[48];
    if (places == 0)
        std::snprintf(text, sizeof text, "%" PRId64, digits);
    else
        std::snprintf(text, sizeof text, "%" PRId64 ".%0*" PRId64, digits / scale, places, digits % scale);
    return std::strtod(text, nullptr);
}

TEST(CentsToAmount, EveryCentValueIsTheWrittenAmount) {
    int differing = 0;
    for (int64_t cents = 1; cents <= 100'000; ++cents) {
        const double amount = CentsToAmount(cents);
        if (amount == Written(cents, 2)) continue;
        if (++differing <= 5) ADD_FAILURE() << cents << " cents: " << amount << " is not " << Written(cents, 2);
    }
    EXPECT_EQ(differing, 0);
}

TEST(CentsToAmount, PricesOfAPayStation) {
    // The last place matters: 35 cents times 0.01 is 0.35000000000000003.
    EXPECT_EQ(CentsToAmount(35), 0.35);
    EXPECT_EQ(CentsToAmount(70), 0.7);
    EXPECT_EQ(CentsToAmount(57), 0.57);
    EXPECT_EQ(CentsToAmount(0), 0.0);
    EXPECT_EQ(CentsToAmount(-35), -0.35);
    EXPECT_EQ(CentsToAmount(1'000'000'000), 10'000'000.0);
}

TEST(DecimalProduct, UnitsOfAUnitCardAreTheWrittenAmount) {
    // A unit value as written (its digits and places) and every count up to 10,000: the
    // product is the amount whose digits are count x the unit's digits.
    const struct {
        int64_t digits;
        int places;
    } units[] = {{1, 1}, {1, 2}, {5, 2}, {25, 2}, {3, 1}, {7, 2}, {15, 1}, {2, 0}, {125, 3}, {33, 2}, {1, 3}};
    for (const auto& unit : units) {
        const double value = Written(unit.digits, unit.places);
        int differing = 0;
        for (int64_t count = 0; count <= 10'000; ++count) {
            const double expected = Written(count * unit.digits, unit.places);
            if (DecimalProduct(static_cast<double>(count), value) == expected) continue;
            if (++differing <= 3)
                ADD_FAILURE() << count << " units of " << value << ": " << DecimalProduct(count, value) << " is not "
                              << expected;
        }
        EXPECT_EQ(differing, 0) << "units of " << value;
    }
}

TEST(DecimalProduct, EitherFactorMayHaveDecimals) {
    EXPECT_EQ(DecimalProduct(0.1, 3), 0.3);
    EXPECT_EQ(DecimalProduct(12.5, 0.01), 0.125);  // a cent field with a fraction
    EXPECT_EQ(DecimalProduct(150, 0.01), 1.5);
    EXPECT_EQ(DecimalProduct(0.35, 0.01), 0.0035);
    EXPECT_EQ(DecimalProduct(-3, 0.1), -0.3);
    EXPECT_EQ(DecimalProduct(0, 0.1), 0.0);
}

TEST(DecimalProduct, FactorsWithoutAShortDecimalMultiplyAsTheyStand) {
    const double third = 1.0 / 3.0;
    EXPECT_EQ(DecimalProduct(third, 3), third * 3);
    EXPECT_EQ(DecimalProduct(3, third), 3 * third);
    // Digits beyond 2^53: the product of the factors as doubles.
    EXPECT_EQ(DecimalProduct(1e15, 12.345), 1e15 * 12.345);
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_EQ(DecimalProduct(infinity, 0.1), infinity);
    EXPECT_TRUE(DecimalProduct(std::numeric_limits<double>::quiet_NaN(), 0.1) !=
                DecimalProduct(std::numeric_limits<double>::quiet_NaN(), 0.1));
}

}  // namespace
