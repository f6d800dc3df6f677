// The dump text of Serial's trace lines: its two forms and its length limit.
#include "PortDump.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kxcomm::DumpBytes;
using kxcomm::DumpDirection;

struct DumpCase {
    std::string bytes;
    DumpDirection direction;
    std::string dump;
};

class DumpTable : public ::testing::TestWithParam<DumpCase> {};

TEST_P(DumpTable, Dumps) {
    EXPECT_EQ(DumpBytes(GetParam().bytes, GetParam().direction), GetParam().dump);
}

// The rows sit on the edges of the two ranges: 0x1F is below both, 0x7F is the last byte bracketed
// for Written, and 0x80 and 0xFF are bracketed for Read alone. The zero byte is built with a
// count, because as a literal it would end the string and test an empty input.
INSTANTIATE_TEST_SUITE_P(
    Forms, DumpTable,
    ::testing::Values(DumpCase{"", DumpDirection::Written, ""}, DumpCase{"", DumpDirection::Read, ""},
                      DumpCase{"\x02" "A\x03", DumpDirection::Written, "02 41[A] 03 "},
                      DumpCase{"\x02" "A\x03", DumpDirection::Read, "02 41[A] 03 "},
                      DumpCase{"\xE9", DumpDirection::Written, "E9 "},
                      DumpCase{"\xE9", DumpDirection::Read, "E9[\xE9] "},
                      DumpCase{" \x7F\x80\x1F", DumpDirection::Written, "20[ ] 7F[\x7F] 80 1F "},
                      DumpCase{" \x7F\x80\x1F", DumpDirection::Read, "20[ ] 7F[\x7F] 80[\x80] 1F "},
                      DumpCase{std::string(1, '\0'), DumpDirection::Read, "00 "},
                      DumpCase{"\xFF", DumpDirection::Read, "FF[\xFF] "}));

TEST(DumpLimit, KeepsWholeEntriesWithin1023Characters) {
    // 170 entries of 6 characters make 1,020; one more would reach 1,026.
    EXPECT_EQ(DumpBytes(std::string(400, 'A'), DumpDirection::Written).size(), 170u * 6);
    // 341 entries of 3 characters make exactly 1,023, so a text that just fills the limit is still
    // kept.
    EXPECT_EQ(DumpBytes(std::string(400, '\x01'), DumpDirection::Written).size(), 341u * 3);
    EXPECT_EQ(DumpBytes(std::string(341, '\x01'), DumpDirection::Read), [] {
        std::string all;
        for (int i = 0; i < 341; ++i) all += "01 ";
        return all;
    }());
    // Mixed: 339 plain entries (1,017 characters) leave no room for a bracketed one but
    // for two more plain ones.
    const std::string mixed = std::string(339, '\x01') + "A" + "\x02\x02\x02";
    const std::string dump = DumpBytes(mixed, DumpDirection::Read);
    // The bracketed entry takes 1,017 to exactly 1,023 and is kept; the first 0x02 after it finds
    // no room and ends the dump.
    EXPECT_EQ(dump.size(), 1017u + 6);
    EXPECT_EQ(dump.substr(1017), "41[A] ");
    EXPECT_LE(DumpBytes(std::string(100000, '\xE9'), DumpDirection::Read).size(), 1023u);
}

}  // namespace
