#include <gtest/gtest.h>

#include "devprog/chip_image.h"
#include "test_support.h"

namespace devprog::test {
namespace {

TEST(ChipList, HasItsRowsInScreenOrder) {
    ASSERT_EQ(ChipList.size(), 39u);
    EXPECT_EQ(ChipList[0].ChipName, "52");
    EXPECT_EQ(ChipList[23].ChipName, "f84");
    EXPECT_EQ(ChipList[25].ChipName, "508");
    EXPECT_EQ(ChipList[38].ChipName, "14kc");
    EXPECT_EQ(ChipList[38].ChipCode, 0x014C);
    EXPECT_EQ(FindChip(0x0F84), 23u);
    EXPECT_FALSE(FindChip(0xFFFF));
}

TEST(ChipImage, ClearSelectsTheFirstEntry) {
    Session s;
    s.Image.ImageChipCode = 0x0F84;
    SelectChip(s, 0x0F84);
    ClearImage(s);
    EXPECT_EQ(s.Chip.Index, 0u);
    EXPECT_EQ(s.Image.ImageChipCode, 0x0052);
    EXPECT_EQ(s.Image.ImageWords[4095], 0xFFFF);
    EXPECT_EQ(s.Image.ImageIds[0], 0xFFFF);
    EXPECT_EQ(s.Image.ImageFuses, 0xFFFF);
}

TEST(ChipImage, SelectPullsTheCursorBackIntoTheDevice) {
    Session s;
    s.MemoryCursor = 4000;
    s.MemoryTop = 3936;
    SelectChip(s, 0x0052);
    EXPECT_EQ(s.MemoryCursor, 383);
    EXPECT_EQ(s.MemoryTop, 320);
    s.MemoryCursor = 2000;
    SelectChip(s, 0x0F84);
    EXPECT_EQ(s.MemoryCursor, 1087);
    EXPECT_EQ(s.MemoryTop, 1024);
    s.MemoryCursor = 10;
    s.MemoryTop = 8;
    SelectChip(s, 0x0054);
    EXPECT_EQ(s.MemoryCursor, 10);
    EXPECT_EQ(s.MemoryTop, 8);
}

TEST(ChipImage, NormaliseFusesPerProtectStyle) {
    struct Case {
        int Style;
        uint16_t In, Out;
    };
    const Case cases[] = {
        {0, 0x1234, 0x1234}, {1, 0xFFEF, 0xFFEF}, {2, 0xFFEF, 0x000F}, {2, 0x0010, 0x3FF0},
        {3, 0x0050, 0x3FF0}, {3, 0xFFAF, 0x000F}, {4, 0xFFFF, 0x003F}, {5, 0x00D0, 0x3FF0},
        {5, 0xFF2F, 0x000F}, {6, 0xFFEF, 0x15DF}, {6, 0xFFCF, 0x00CF}, {7, 0xFFEF, 0x2AEF},
        {7, 0xC0DF, 0x15DF},
    };
    for (Case c : cases)
        EXPECT_EQ(NormaliseFuses(c.In, c.Style), c.Out) << "style " << c.Style << " " << c.In;
}

} // namespace
} // namespace devprog::test
