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
    // An empty text, and one beyond 16 bits, stays for OK to refuse instead of becoming 0
    // or wrapping round to a small value.
    for (const char* text : {"", "99999"}) {
        edit.SetText(EditEntry::Decimal, text);
        edit.LeaveDecimal();
        EXPECT_EQ(edit.Text(EditEntry::Decimal), text);
        EXPECT_EQ(edit.Text(EditEntry::Hex), "05");
    }
}

TEST(RegisterEdit, OkRefusesWhatDoesNotReadOrIsAboveTheMaximum) {
    struct Case {
        std::uint8_t Code;
        EditEntry Entry;
        const char* Text;
        int Value; // -1: refused
    } cases[] = {
        {0xF1, EditEntry::Decimal, "4096", -1},
        {0xF1, EditEntry::Decimal, "4095", 4095},
        {0xF0, EditEntry::Decimal, "256", -1},
        {0xF3, EditEntry::Decimal, "2", -1},
        {0xF4, EditEntry::Decimal, "65535", 65535},
        {0xF4, EditEntry::Decimal, "99999", -1},
        // What the key filters and lengths keep out of the entries, set by other means,
        // is refused rather than stored as 0.
        {0xF0, EditEntry::Decimal, "", -1},
        {0xF0, EditEntry::Decimal, "1x", -1},
        {0xF0, EditEntry::Decimal, "0012", -1},
        {0xF0, EditEntry::Hex, "", -1},
        {0xF0, EditEntry::Hex, "G1", -1},
        {0xF0, EditEntry::Hex, "001", -1},
        {0xF0, EditEntry::Hex, "fE", 0xFE},
        {0xF0, EditEntry::Binary, "12", -1},
        {0xF0, EditEntry::Binary, "000000001", -1},
        {0xF0, EditEntry::Binary, "101", 5},
    };
    for (const Case& c : cases) {
        testing::RecordingUiPort ui;
        RegisterEdit edit;
        edit.Prepare(c.Code, "R", 0x11);
        edit.Focus(c.Entry);
        edit.SetText(c.Entry, c.Text);
        const bool accepted = c.Value >= 0;
        EXPECT_EQ(edit.Accept(ui), accepted) << c.Text;
        EXPECT_EQ(edit.Confirmed(), accepted);
        if (accepted) {
            EXPECT_EQ(edit.Value(), c.Value);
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
