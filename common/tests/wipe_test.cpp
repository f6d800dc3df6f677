// Wiping a string's buffer: every byte it owns is zero afterwards, for a text held in
// the string itself and for one on the heap, and when a guarded scope ends by an
// exception.
#include <win/Wipe.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

bool AllZero(const char* data, size_t size) { return std::all_of(data, data + size, [](char c) { return c == 0; }); }

TEST(Wipe, ZeroesTheWholeBufferAndKeepsIt) {
    // A string that held a longer secret before it was cut: the rest is still in its
    // buffer (within the string itself up to 15 characters, on the heap beyond).
    const struct {
        size_t held;
        size_t kept;
    } cases[] = {{0, 0}, {15, 5}, {15, 0}, {300, 16}, {300, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.held << " cut to " << c.kept);
        std::string text(c.held, 's');
        text.resize(c.kept);
        const char* buffer = text.data();
        const size_t capacity = text.capacity();
        ASSERT_GE(capacity, c.held);
        win::Wipe(text);
        EXPECT_TRUE(text.empty());
        ASSERT_EQ(text.data(), buffer);
        EXPECT_TRUE(AllZero(buffer, capacity + 1));
    }
}

TEST(Wipe, AGuardWipesWhenItsScopeEndsByAnException) {
    std::string secret(64, 'k');
    const char* buffer = secret.data();
    const size_t capacity = secret.capacity();
    try {
        const win::WipeOnExit guard(secret);
        throw std::runtime_error("midway");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(secret.empty());
    EXPECT_TRUE(AllZero(buffer, capacity + 1));
}

}  // namespace
