/*
 * Runs the programming, reading, comparing and erase-check operations against a simulated
 * programmer and chip. The stream tests record the wire, turn it into short text tokens and
 * compare it with the exact sequence expected for each device. Other tests look at the simulated
 * chip's memory or at the session's Readback, which ReadChip fills and which CompareImage and
 * ErasedPercent then judge. In a session, Image is what should be programmed, so tests set it
 * after selecting the device and before programming.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "devprog/operations.h"
#include "devprog/wire_coding.h"
#include "test_support.h"

namespace devprog::test {
namespace {

using Event = SimulatedChipwriter::WireEvent;

std::string Hex4(unsigned w) {
    // Room for the eight digits of a full 32-bit value and the terminator; %04X sets a minimum
    // width, not a maximum.
    char text[12];
    std::snprintf(text, sizeof text, "%04X", w);
    return text;
}

// The wire after the identification as tokens: host words in hex, "sync" for a word read and
// dropped by the host, "ok" / "fail" for status polls.
std::vector<std::string> Tokens(const std::vector<Event>& wire) {
    // A wire of two events or fewer gives an empty list, since the loop starts behind the
    // identification.
    std::vector<std::string> out;
    // The identification: the programmer's word, then the host's 0x0000.
    std::size_t start = 2;
    for (std::size_t i = start; i < wire.size(); ++i) {
        const Event& e = wire[i];
        if (e.Type == Event::Kind::HostWord)
            out.push_back(Hex4(e.Word));
        else if (e.Type == Event::Kind::Status)
            out.push_back(e.Word ? "fail" : "ok");
        else
            out.push_back("sync");
    }
    return out;
}

void Add(std::vector<std::string>& v, std::initializer_list<const char*> tokens) {
    v.insert(v.end(), tokens.begin(), tokens.end());
}
void Repeat(std::vector<std::string>& v, int count, std::initializer_list<const char*> tokens) {
    for (int i = 0; i < count; ++i)
        Add(v, tokens);
}

// Puts the selected device's own chip into the simulator and records from before the first
// transaction. Tokens depends on that: it drops the first two events as the identification, so a
// recording begun later would lose real words.
struct StreamBench : SimBench {
    explicit StreamBench(std::string_view device, SimSwitches switches = {})
        : SimBench(ChipOf(device), std::move(switches)) {
        Select(device);
        Sim.RecordWire(true);
    }
};

TEST(ProgramMemories, BlankImageOn54SkipsEveryWord) {
    StreamBench bench("54");
    ASSERT_EQ(ProgramMemories(bench.S, bench.Link).Status, OpStatus::Done);
    std::vector<std::string> expected;
    Add(expected, {"sync", "A501", "E9FB", "0200"});
    // A blank word costs one host word and no status poll, because there is nothing to program.
    // The IDs are sent and polled even when blank.
    Repeat(expected, 512, {"0200"});
    Repeat(expected, 4, {"EE00", "ok"});
    Add(expected, {"0000"});
    EXPECT_EQ(Tokens(bench.Sim.Wire()), expected);
}

TEST(ProgramMemories, On508WithoutEraseCheckKeepsTheCalibrationWord) {
    StreamBench bench("508");
    bench.S.Opts.NoEraseCheck = true;
    // On the serial parts a value goes out shifted left by one: 0x0A05 becomes 0x140A in the
    // stream below.
    bench.S.Image.ImageWords[0] = 0x0A05;
    bench.S.Image.ImageWords[511] = 0x0C12;
    ASSERT_EQ(ProgramMemories(bench.S, bench.Link).Status, OpStatus::Done);
    std::vector<std::string> expected;
    Add(expected, {"sync", "A543", "1FFE", "8000", "140A", "ok"});
    // Words 1 to 510 are blank and skipped. Word 511 is skipped as well, although the image holds
    // 0x0C12 for it.
    Repeat(expected, 510, {"8000"});
    Add(expected, {"8000"}); // word 511, the calibration word
    Repeat(expected, 4, {"001E", "ok"});
    Add(expected, {"0001"});
    EXPECT_EQ(Tokens(bench.Sim.Wire()), expected);
    // The chip's cells are 16 bits wide and the part uses 12, so the upper four are masked off
    // before comparing.
    EXPECT_EQ(bench.Sim.Chip().Program[511] & 0x0FFF, 0x0C50);
}

TEST(ProgramMemories, OnF84ErasesAndSendsEveryEepromByte) {
    StreamBench bench("f84");
    auto& words = bench.S.Image.ImageWords;
    words[0] = 0x2805;
    for (int k = 0; k < 64; ++k)
        words[1024 + k] = k == 1 ? 0x0042 : 0x00FF;
    bench.S.Image.ImageIds = {'A', 'B', 0xFF, 0x00};
    ASSERT_EQ(ProgramMemories(bench.S, bench.Link).Status, OpStatus::Done);
    std::vector<std::string> expected;
    Add(expected, {"sync", "A544", "0000", "sync", "A553", "7FFE", "500A", "ok"});
    // Word 0 was programmed as 0x2805 << 1 = 0x500A; the other 1023 program words are blank and
    // skipped.
    Repeat(expected, 1023, {"8000"});
    // Unlike program words, EEPROM bytes are sent and polled even when they are 0xFF. After the
    // opening 01FE come byte 0 as 0xFF << 1 = 0x01FE and byte 1 as 0x42 << 1 = 0x0084, then the 62
    // remaining bytes.
    Add(expected, {"0001", "sync", "A573", "01FE", "01FE", "ok", "0084", "ok"});
    Repeat(expected, 62, {"01FE", "ok"});
    Add(expected, {"0001", "sync", "A55B", "00FE"});
    for (unsigned id : {0x41u, 0x42u, 0x7Fu, 0x00u}) {
        // An ID keeps its low seven bits, with the bits above them set: 'A' gives (0x3F80 | 0x41)
        // << 1 = 0x7F82, and 0xFF goes out as 0x7F.
        expected.push_back(Hex4((0x3F80 | id) << 1));
        expected.push_back("ok");
    }
    Add(expected, {"0001"});
    EXPECT_EQ(Tokens(bench.Sim.Wire()), expected);
}

TEST(ProgramMemories, On14kcWritesOnlyTheCalibrationArea) {
    StreamBench bench("14kc");
    bench.S.Image.ImageWords[63] = 0x3412;
    ASSERT_EQ(ProgramMemories(bench.S, bench.Link).Status, OpStatus::Done);
    std::vector<std::string> expected;
    Add(expected, {"sync", "A543", "7FFE"});
    // The image's 64 words belong at the top of program memory, from 4032 (0xFC0). Reaching image
    // word 63 therefore takes 4032 + 63 skips and lands on address 0xFFF.
    Repeat(expected, 4032 + 63, {"8000"});
    Add(expected, {"6824", "ok", "0001"});
    EXPECT_EQ(Tokens(bench.Sim.Wire()), expected);
    // 0x3412 is a 14-bit value; the two cell bits above it stay set, which gives 0xF412.
    EXPECT_EQ(bench.Sim.Chip().Program[0xFFF], 0xF412);
}

TEST(ProgramFuses, StreamsPerFamily) {
    struct Case {
        const char* Device;
        uint16_t Fuses;
        std::vector<std::string> Stream;
    };
    std::vector<std::string> fourteen = {"sync", "A56B", "7EFE"};
    // Seven skips lead to the eighth configuration location, where the fuses are.
    Repeat(fourteen, 7, {"8000"});
    Add(fourteen, {"7FF4", "ok", "0001"}); // 0x3F7A with bit 7, outside the mask, set
    // For the 54, fuses 0xFFFA count as 0x0FFA: bits 0 and 2 are clear, which clears wire bits 14
    // and 13, and with the data mark the word is 0x8FFB. For the 508, 0x0FEA << 1 = 0x1FD4.
    const Case cases[] = {
        {"54", 0xFFFA, {"sync", "A509", "E800", "8FFB", "ok", "0000"}},
        {"508", 0x0FEA, {"sync", "A563", "003E", "1FD4", "ok", "0001"}},
        {"62a", 0x3F7A, fourteen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Device);
        StreamBench bench(c.Device);
        bench.S.Image.ImageFuses = c.Fuses;
        ASSERT_EQ(ProgramFuses(bench.S, bench.Link).Status, OpStatus::Done);
        EXPECT_EQ(Tokens(bench.Sim.Wire()), c.Stream);
    }
}

// The 508's last word holds its factory calibration: it is programmed only onto a part whose
// calibration word reads blank, and never with /D.
TEST(ProgramMemories, On508TheCalibrationWordIsProgrammedOnlyWhereItIsBlank) {
    struct Case {
        const char* Name;
        bool NoEraseCheck;
        bool BlankCalibration; // the part's last word is erased
        uint16_t After;        // the part's last word after programming
    };
    // Programming can only clear bits, so writing 0x0C12 over a calibration of 0x0C50 would leave
    // 0x0C10, and neither value would survive. The 0x0C50 rows guard against that.
    const Case cases[] = {
        {"calibrated part", false, false, 0x0C50},
        {"blank part", false, true, 0x0C12},
        {"blank part with /D", true, true, 0x0FFF},
        {"calibrated part with /D", true, false, 0x0C50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SimChip chip = ChipOf("508");
        if (c.BlankCalibration)
            chip.Program[511] = 0xFFFF;
        SimBench bench(chip);
        bench.Select("508");
        bench.S.Opts.NoEraseCheck = c.NoEraseCheck;
        // Read before programming, so that the session knows the part's own last word.
        ASSERT_EQ(ReadChip(bench.S, bench.Link), OpStatus::Done);
        bench.S.Image.ImageWords[511] = 0x0C12;
        ASSERT_EQ(ProgramMemories(bench.S, bench.Link).Status, OpStatus::Done);
        EXPECT_EQ(bench.Sim.Chip().Program[511] & 0x0FFF, c.After);
    }
}

// Verification compares every program word up to the last one; only the 12-bit serial
// parts leave out their last word, the calibration word.
TEST(CompareImage, ReachesTheLastWord) {
    struct Case {
        const char* Device;
        uint16_t Word;
        bool Listed;
    };
    const Case cases[] = {
        {"54", 511, true},   {"57", 2047, true}, {"f84", 1023, true},
        {"508", 511, false}, {"508", 510, true}, {"509", 1023, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Device) + " word " + std::to_string(c.Word));
        SimBench bench;
        bench.Select(c.Device);
        Session& s = bench.S;
        // Starts from a readback equal to the image in words, IDs and fuses, so that the one word
        // changed below is the sole possible difference.
        s.Readback.Words = s.Image.ImageWords;
        s.Readback.Ids = s.Image.ImageIds;
        s.Readback.Fuses = s.Image.ImageFuses;
        s.Readback.Words[c.Word] = 0x0000;
        const std::vector<Difference> list = CompareImage(s, true);
        // Must stop the test on a wrong size, because list[0] is read next.
        ASSERT_EQ(list.size(), c.Listed ? 1u : 0u);
        if (c.Listed) {
            EXPECT_EQ(list[0].Index, c.Word);
        }
    }
}

TEST(ReadChip, ReadsWhatWasProgrammed) {
    for (const char* device : {"52", "54", "508", "62a", "f84", "14kc"}) {
        SCOPED_TRACE(device);
        StreamBench bench(device);
        Session& s = bench.S;
        // Words run 1, 8, 15 and so on. As 7 is odd, no value comes back within 4096 words even
        // under a 12-bit mask, so a word read from the wrong address shows up.
        for (uint16_t i = 0; i < s.Chip.ChipWords; ++i)
            s.Image.ImageWords[i] = static_cast<uint16_t>((i * 7 + 1) & s.Chip.WordMask());
        if (s.Chip.Has(Serial12))
            s.Image.ImageWords[s.Chip.ChipWords - 1] = 0x0FFF; // the calibration stays
        if (s.Chip.Has(DataEeprom))
            s.Image.ImageWords[1024 + 9] = 0x0099;
        s.Image.ImageIds = {1, 2, 3, 4};
        // Asks for every fuse bit to be cleared. Bits outside a device's mask are still sent as
        // ones, and the comparison below must not report them.
        s.Image.ImageFuses = 0x0000;
        ASSERT_EQ(ProgramMemories(s, bench.Link).Status, OpStatus::Done);
        ASSERT_EQ(ProgramFuses(s, bench.Link).Status, OpStatus::Done);
        ASSERT_EQ(ReadChip(s, bench.Link), OpStatus::Done);
        EXPECT_TRUE(CompareImage(s, true).empty());
        // The image asked for 0x0FFF here and the part holds 0x0C50; the empty comparison above
        // passes because the calibration word is left out of it.
        if (s.Chip.Has(Serial12)) {
            EXPECT_EQ(s.Readback.Words[s.Chip.ChipWords - 1], 0x0C50);
        }
        EXPECT_EQ(bench.Sim.TimingViolations(), 0);
    }
}

TEST(ProgramMemories, StopsAtTheLocationThatFails) {
    struct Case {
        const char* Device;
        uint16_t FailAt;
        FailLocation::Area Where;
        uint16_t Index;
    };
    // The 54 has 512 (0x200) program words, so address 0x0200 is its first ID, directly behind
    // them.
    const Case cases[] = {
        {"54", 0x0005, FailLocation::Area::ProgramWord, 5},
        {"54", 0x0200, FailLocation::Area::Ids, 0},
        {"62a", 0x2001, FailLocation::Area::Ids, 0},
        {"f84", 0x2103, FailLocation::Area::DataByte, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Device);
        SimSwitches fail;
        fail.FailAt = c.FailAt;
        StreamBench bench(c.Device, fail);
        // Blank words are skipped without a status poll and could not report a failure, so word 5
        // needs a value that is really programmed. EEPROM bytes are sent even when blank, so the
        // f84 row needs no data of its own.
        for (int i = 0; i < 8; ++i)
            bench.S.Image.ImageWords[i] = 0;
        bench.S.Image.ImageIds = {0, 0, 0, 0};
        ProgramOutcome outcome = ProgramMemories(bench.S, bench.Link);
        EXPECT_EQ(outcome.Status, OpStatus::Failure);
        EXPECT_EQ(outcome.Location.Where, c.Where);
        EXPECT_EQ(outcome.Location.Index, c.Index);
        // Nothing follows the failed word.
        EXPECT_EQ(Tokens(bench.Sim.Wire()).back(), "fail");
    }
}

TEST(ProgramMemories, AProgrammerThatStopsAnsweringIsNotFound) {
    SimSwitches stop;
    // Cuts the run off before the 54's 512 words are through. The later read must also report the
    // programmer as missing and not return partial data as a success.
    stop.StopAfter = 100;
    StreamBench bench("54", stop);
    EXPECT_EQ(ProgramMemories(bench.S, bench.Link).Status, OpStatus::NotFound);
    EXPECT_EQ(ReadChip(bench.S, bench.Link), OpStatus::NotFound);
}

TEST(ProgramMemories, OneTimePartsOnlyLoseBits) {
    StreamBench bench("54");
    bench.S.Image.ImageWords[0] = 0x0F0F;
    ASSERT_EQ(ProgramMemories(bench.S, bench.Link).Status, OpStatus::Done);
    bench.S.Image.ImageWords[0] = 0x00FF;
    // 0x0F0F AND 0x00FF = 0x000F, not the 0x00FF asked for.
    ProgramOutcome again = ProgramMemories(bench.S, bench.Link);
    EXPECT_EQ(again.Status, OpStatus::Failure);
    ASSERT_EQ(ReadChip(bench.S, bench.Link), OpStatus::Done);
    // The full value is compared without a mask: a readback holds just the device's bits, while
    // the chip's own cells keep the unused upper bits set.
    EXPECT_EQ(bench.S.Readback.Words[0], 0x000F);
    EXPECT_FALSE(ErasedPercent(bench.S).Erased);
}

TEST(ErasedPercent, CountsBitsIdsAndFuses) {
    SimBench bench;
    Session& s = bench.S;
    // Selects first, because the fill value comes from the selected device's word mask: 0x0FFF on
    // 12-bit parts, 0x3FFF on the 62a.
    auto blank = [&](std::string_view device) {
        bench.Select(device);
        s.Readback.Words.fill(s.Chip.WordMask());
        s.Readback.Ids.fill(0x00FF);
        s.Readback.Fuses = 0x3FFF;
    };
    blank("508");
    s.Readback.Words[511] = 0x0C50; // the calibration word does not count
    EXPECT_TRUE(ErasedPercent(s).Erased);

    blank("54");
    // Clears a single ID bit. That is far less than one percent of the part, yet the result must
    // be 99 and not round up to 100.
    s.Readback.Ids[2] = 0x000E;
    EraseCheck check = ErasedPercent(s);
    EXPECT_FALSE(check.Erased);
    EXPECT_EQ(check.Percent, 99);

    blank("54");
    s.Readback.Fuses = 0x0FFC; // oscillator bits count as erased on 12-bit parts
    EXPECT_TRUE(ErasedPercent(s).Erased);
    // Bit 3 lies above the two oscillator bits, so clearing it does count.
    s.Readback.Fuses = 0x0FF7;
    EXPECT_EQ(ErasedPercent(s).Percent, 99);

    blank("54");
    // Half of the 512 words are zero, so 3072 of the 6144 program bits are clear. The few ID and
    // fuse bits, all still set, shift the result by less than one percent.
    for (int i = 0; i < 256; ++i)
        s.Readback.Words[i] = 0;
    EXPECT_EQ(ErasedPercent(s).Percent, 50);

    blank("62a");
    s.Readback.Words[0] = 0x3FFE;
    EXPECT_EQ(ErasedPercent(s).Percent, 99);
}

} // namespace
} // namespace devprog::test
