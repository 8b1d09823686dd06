// The Register Modify dialog's entries, conversions and limits.
#include <gtest/gtest.h>

#include "orb/core/views/register_edit.h"
#include "tests/support/recording_ui_port.h"

namespace orb::views {
namespace {

TEST(RegisterEdit, PrepareSetsLengthsTextsAndCaption) {
    RegisterEdit edit;
    edit.Prepare(0xF1, "TMR", 0x2A5);
    EXPECT_EQ(edit.Caption(), "Modify - TMR");
    EXPECT_EQ(edit.MaxLength(EditEntry::Hex), 3);
    EXPECT_EQ(edit.MaxLength(EditEntry::Binary), 12);
    EXPECT_EQ(edit.MaxLength(EditEntry::Decimal), 4);
    EXPECT_EQ(edit.Text(EditEntry::Hex), "2A5");
    EXPECT_EQ(edit.Text(EditEntry::Binary), "001010100101");
    EXPECT_EQ(edit.Text(EditEntry::Decimal), "677");
    EXPECT_EQ(edit.Active(), EditEntry::Hex);
    // A code outside the table keeps the previous format.
    edit.Prepare(0x55, "X", 1);
    EXPECT_EQ(edit.MaxLength(EditEntry::Binary), 12);
    EXPECT_EQ(edit.Maximum(), 0xFFF);
}

TEST(RegisterEdit, FocusMoveRewritesFromTheActiveEntry) {
    RegisterEdit edit;
    edit.Prepare(0xF0, "F0C", 0x33);
    edit.Focus(EditEntry::Binary); // from hex: unchanged
    edit.SetText(EditEntry::Binary, "101");
    edit.Focus(EditEntry::Decimal);
    EXPECT_EQ(edit.Text(EditEntry::Hex), "05");
    EXPECT_EQ(edit.Text(EditEntry::Binary), "00000101");
    EXPECT_EQ(edit.Text(EditEntry::Decimal), "5");
    edit.SetText(EditEntry::Decimal, "");
    edit.LeaveDecimal(); // empty counts as 0
    EXPECT_EQ(edit.Text(EditEntry::Hex), "00");
    // Beyond 16 bits the text stays for OK to refuse instead of wrapping to a small value.
    edit.SetText(EditEntry::Decimal, "99999");
    edit.LeaveDecimal();
    EXPECT_EQ(edit.Text(EditEntry::Decimal), "99999");
    EXPECT_EQ(edit.Text(EditEntry::Hex), "00");
}

TEST(RegisterEdit, OkChecksTheMaximum) {
    struct Case {
        std::uint8_t Code;
        const char* Decimal;
        bool Accepted;
    } cases[] = {
        {0xF1, "4096", false}, {0xF1, "4095", true},  {0xF0, "256", false},
        {0xF3, "2", false},    {0xF4, "65535", true}, {0xF4, "99999", false},
    };
    for (const Case& c : cases) {
        testing::RecordingUiPort ui;
        RegisterEdit edit;
        edit.Prepare(c.Code, "R", 0);
        edit.Focus(EditEntry::Decimal);
        edit.SetText(EditEntry::Decimal, c.Decimal);
        EXPECT_EQ(edit.Accept(ui), c.Accepted) << c.Decimal;
        EXPECT_EQ(edit.Confirmed(), c.Accepted);
        if (c.Accepted) {
            EXPECT_EQ(edit.Value(), std::stoul(c.Decimal));
            EXPECT_TRUE(ui.Statuses.empty());
        } else {
            EXPECT_EQ(ui.LastStatus(), InvalidValueText);
            EXPECT_EQ(ui.Statuses.back().Colour, StatusColour::Error);
            EXPECT_EQ(ui.Beeps.size(), 1u);
        }
    }
}

TEST(RegisterEdit, KeyFilters) {
    EXPECT_TRUE(RegisterEdit::Accepts(EditEntry::Hex, 'f'));
    EXPECT_TRUE(RegisterEdit::Accepts(EditEntry::Hex, 'C'));
    EXPECT_FALSE(RegisterEdit::Accepts(EditEntry::Hex, 'g'));
    EXPECT_FALSE(RegisterEdit::Accepts(EditEntry::Binary, '2'));
    EXPECT_FALSE(RegisterEdit::Accepts(EditEntry::Decimal, 'a'));
    EXPECT_FALSE(RegisterEdit::Accepts(EditEntry::Decimal, '-'));
    EXPECT_TRUE(RegisterEdit::Accepts(EditEntry::Binary, '\b'));
}

} // namespace
} // namespace orb::views
