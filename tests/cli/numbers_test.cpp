// The number forms orb-cli reads and the radixes it writes.
#include <gtest/gtest.h>

#include "orb/cli/numbers.h"

namespace orb::cli {
namespace {

TEST(CliNumbers, ReadsHexBinaryAndDecimalForms) {
    struct Case {
        const char* Text;
        std::optional<unsigned> Value;
    } cases[] = {
        {"0x64", 0x64},     {"0X1f", 0x1F},  {"64h", 0x64}, {"0FFH", 0xFF}, {"0Bh", 0x0B},
        {"0b1100100", 100}, {"101b", 5},     {"100", 100},  {"0", 0},       {"65535", 0xFFFF},
        {"65536", {}},      {"0x10000", {}}, {"FFh", {}},   {"0x", {}},     {"12a", {}},
        {"", {}},           {"-1", {}},      {"0b102", {}}, {"SUM", {}},    {"1.5", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseNumber(c.Text), c.Value) << c.Text;
    EXPECT_TRUE(IsDecimal("47"));
    EXPECT_FALSE(IsDecimal("47h"));
}

TEST(CliNumbers, WritesEachRadixWithItsWidth) {
    EXPECT_EQ(FormatNumber(0x64, Radix::Hex, 2, 8), "0x64");
    EXPECT_EQ(FormatNumber(5, Radix::Hex, 4, 16), "0x0005");
    EXPECT_EQ(FormatNumber(0x1234, Radix::Hex, 2, 8), "0x1234");
    EXPECT_EQ(FormatNumber(100, Radix::Decimal, 2, 8), "100");
    EXPECT_EQ(FormatNumber(100, Radix::Binary, 2, 8), "0b01100100");
    EXPECT_EQ(FormatNumber(1, Radix::Binary, 1, 1), "0b1");
    EXPECT_EQ(FormatNumber(0, Radix::Binary, 1, 1), "0b0");
    EXPECT_EQ(ParseRadix("/d"), Radix::Decimal);
    EXPECT_EQ(ParseRadix("/o"), std::nullopt);
}

} // namespace
} // namespace orb::cli
