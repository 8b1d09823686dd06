// The DEVICE.TBL shipped in data/: every device loads cleanly through LoadDeviceInfo with
// ranges that fit the host's register map, the emulator codes identify each device, and
// every Halvard frequency yields synthesiser codes for that frequency.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "orb/core/app/device_table.h"
#include "orb/core/app/settings.h"
#include "tests/support/temp_dir.h"

namespace orb::app {
namespace {

using enum CoreFamilyKind;

const std::string DataDir =
    (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data").string();

std::string TableText() {
    return orb::testing::ReadFile(DeviceTablePath(DataDir));
}

// The table's lines without their CR LF endings.
std::vector<std::string> TableLines() {
    std::vector<std::string> lines;
    std::string text = TableText();
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Names of all device headers, in table order ("54" for [PIC16C54]).
std::vector<std::string> DeviceNames() {
    std::vector<std::string> names;
    for (const std::string& line : TableLines()) {
        if (line == "(OSC)")
            break;
        if (line.rfind("[PIC16C", 0) == 0)
            names.push_back(line.substr(7, line.find(']') - 7));
    }
    return names;
}

struct FrequencyLine {
    std::string Text;
    double Hz;
};

std::vector<FrequencyLine> FrequencyLines() {
    std::vector<FrequencyLine> result;
    std::vector<std::string> lines = TableLines();
    auto osc = std::find(lines.begin(), lines.end(), "(OSC)");
    for (auto it = osc == lines.end() ? osc : osc + 1; it != lines.end(); ++it) {
        if (it->find(',') == std::string::npos)
            continue;
        result.push_back({it->substr(0, it->find(',')), std::stod(it->substr(it->rfind(',') + 1))});
    }
    return result;
}

DeviceInfo Load(const std::string& name, OscillatorInfo* osc = nullptr,
                const std::string& freq = "4 MHz") {
    DeviceInfo info;
    OscillatorInfo scratch;
    DeviceLoadResult result =
        LoadDeviceInfo(DataDir, name, freq, info, osc != nullptr ? *osc : scratch);
    EXPECT_TRUE(result.Ok()) << result.Message;
    EXPECT_TRUE(result.DeviceFound) << name;
    return info;
}

// Registers up to the empty name; shown = before the "+" entry, symbols = after it.
struct RegisterLists {
    std::vector<SpecialRegister> Shown;
    std::vector<SpecialRegister> Symbols;
    bool HasPlus = false;
    SpecialRegister Plus;
};

RegisterLists Lists(const DeviceInfo& info) {
    RegisterLists lists;
    for (const SpecialRegister& reg : info.Registers) {
        if (reg.Name.empty())
            break;
        if (reg.Name.front() == '+') {
            lists.HasPlus = true;
            lists.Plus = reg;
        } else {
            (lists.HasPlus ? lists.Symbols : lists.Shown).push_back(reg);
        }
    }
    return lists;
}

const SpecialRegister* Find(const std::vector<SpecialRegister>& regs, const std::string& name) {
    auto it = std::find_if(regs.begin(), regs.end(), [&](auto& r) { return r.Name == name; });
    return it == regs.end() ? nullptr : &*it;
}

TEST(ShippedDeviceTable, FileIsCurrentWithCrLfLinesOfAtMost255Characters) {
    std::string text = TableText();
    ASSERT_FALSE(text.empty()) << "missing " << DeviceTablePath(DataDir);
    ASSERT_EQ(text.substr(0, 6), "2.10\r\n");
    ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
    std::vector<std::string> lines = TableLines();
    bool inOsc = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + line);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "bare CR or LF";
        EXPECT_LE(line.size(), 255u);
        EXPECT_FALSE(line.empty()) << "blank line";
        bool header = line.rfind("[PIC16C", 0) == 0 && line.back() == ']';
        // Any "]" reads as a device header and any "[" or "OSC" ends a register list.
        if (!header) {
            EXPECT_EQ(line.find(']'), std::string::npos);
            EXPECT_EQ(line.find('['), std::string::npos);
        }
        if (line == "(OSC)") {
            inOsc = true;
        } else if (!inOsc && !header && line.find("OSC") != std::string::npos) {
            EXPECT_EQ(line.rfind("OSCCAL,", 0), 0u) << "only OSCCAL may end a list";
        }
    }
    EXPECT_TRUE(inOsc);
}

TEST(ShippedDeviceTable, HoldsTheDevicesOfBothCores) {
    std::vector<std::string> names = DeviceNames();
    for (const char* expected :
         {"52",  "54",  "54A", "55",  "56",  "57",  "58A", "61",  "62",  "62A", "63",  "64",
          "64A", "65",  "65A", "71",  "72",  "73",  "73A", "74",  "74A", "84",  "F83", "F84",
          "554", "556", "558", "620", "621", "622", "710", "711", "923", "924"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size())
        << "duplicate header";
}

TEST(ShippedDeviceTable, EveryDeviceLoadsWithRangesOfItsCore) {
    const std::set<std::uint16_t> programTops = {0x17F, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
    for (const std::string& name : DeviceNames()) {
        SCOPED_TRACE("PIC16C" + name);
        DeviceInfo info = Load(name);
        EXPECT_TRUE(programTops.count(info.ProgramTop)) << info.ProgramTop;
        ASSERT_TRUE(info.Family.has_value()) << "a family no core has";
        EXPECT_LE(info.RamStart, info.RamEnd);
        if (info.Family == Baseline12) {
            // One range; the banked halves 0x30, 0x50, 0x70 lie inside it.
            EXPECT_GE(info.RamStart, 0x07);
            EXPECT_LE(info.RamEnd, 0x7F);
            EXPECT_TRUE(info.RamEnd == 0x1F || info.RamEnd == 0x7F);
            EXPECT_EQ(info.Ram1Start, 0);
            EXPECT_EQ(info.EepromSize, 0);
        } else {
            EXPECT_GE(info.RamStart, 0x0C);
            EXPECT_LE(info.RamEnd, 0x7F);
            if (info.Ram1Start != 0) {
                EXPECT_GE(info.Ram1Start, 0xA0);
                EXPECT_LE(info.Ram1Start, info.Ram1End);
                EXPECT_LE(info.Ram1End, 0xFF);
            }
            // 0 or the highest address of a power-of-two EEPROM.
            EXPECT_EQ(info.EepromSize & (info.EepromSize + 1), 0) << info.EepromSize;
            EXPECT_LE(info.EepromSize, 511);
        }
        EXPECT_LE(info.WatchdogOption, WatchdogAtBit3);
    }
    EXPECT_EQ(Load("52").WatchdogOption, 0); // no watchdog enable in its configuration word
    // Oscillator in bits 0-2 and the watchdog enable in bit 3 of its configuration word.
    EXPECT_EQ(Load("505").WatchdogOption, WatchdogAtBit3);
    EXPECT_EQ(Load("F84").EepromSize, 0x3F);
    EXPECT_EQ(Load("F84").RamEnd, 0x4F);
}

TEST(ShippedDeviceTable, RegisterListsFitTheHostRegisterMap) {
    for (const std::string& name : DeviceNames()) {
        SCOPED_TRACE("PIC16C" + name);
        DeviceInfo info = Load(name);
        RegisterLists lists = Lists(info);
        const bool core12 = info.Family == Baseline12;
        const SpecialRegister* w = Find(lists.Shown, "W");
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->Address, core12 ? 0x80 : 0x200);
        for (const char* core : {"INDF", "TMR0", "PCL", "STATUS", "FSR"})
            EXPECT_NE(Find(lists.Shown, core), nullptr) << core;
        EXPECT_NE(Find(lists.Shown, core12 ? "OPTION" : "OPTION_REG"), nullptr);

        std::set<std::uint16_t> addresses;
        for (const SpecialRegister& reg : lists.Shown) {
            SCOPED_TRACE(reg.Name);
            EXPECT_LE(reg.Name.size(), 10u);
            EXPECT_TRUE(addresses.insert(reg.Address).second) << "address listed twice";
            // Shown registers come from the register file read: 0x00-0x87 of the 12-bit
            // map without the low halves of banks 1 to 3, or 0x000-0x0FF and W.
            if (core12) {
                EXPECT_LE(reg.Address, 0x87);
                EXPECT_FALSE(reg.Address >= 0x20 && reg.Address < 0x80 &&
                             (reg.Address & 0x10) == 0);
            } else {
                EXPECT_TRUE(reg.Address <= 0xFF || reg.Address == 0x200);
            }
            // Special registers never sit on general purpose registers.
            EXPECT_FALSE(reg.Address >= info.RamStart && reg.Address <= info.RamEnd);
            EXPECT_FALSE(info.Ram1Start != 0 && reg.Address >= info.Ram1Start &&
                         reg.Address <= info.Ram1End);
            EXPECT_TRUE(reg.DisplayCode == 0xF0 || reg.DisplayCode == 0xF2) << +reg.DisplayCode;
        }
        for (const SpecialRegister& reg : info.Registers) {
            if (reg.Name.empty())
                break;
            EXPECT_TRUE(reg.ResetValue <= 0xFF || reg.ResetValue == UndefinedResetValue);
            // The emulators' own watchdog control registers are never target registers.
            if (!core12) {
                EXPECT_NE(reg.Address, 0x101) << reg.Name;
                EXPECT_NE(reg.Address, 0x181) << reg.Name;
            }
        }
        if (lists.HasPlus) {
            // Above both reset-write limits, so the "+" entry itself is never written.
            EXPECT_GE(lists.Plus.Address, 0x201);
            EXPECT_FALSE(lists.Symbols.empty());
            for (const SpecialRegister& reg : lists.Symbols)
                EXPECT_LE(reg.Address, 0x1FF) << reg.Name;
        }
    }
}

TEST(ShippedDeviceTable, RegisterEntriesCarryDataSheetValues) {
    RegisterLists c54 = Lists(Load("54"));
    ASSERT_NE(Find(c54.Shown, "INDF"), nullptr);
    EXPECT_EQ(Find(c54.Shown, "INDF")->ResetValue, UndefinedResetValue);
    EXPECT_EQ(Find(c54.Shown, "INDF")->DisplayCode, 0xF0);
    EXPECT_EQ(Find(c54.Shown, "PCL")->ResetValue, 0xFF); // low byte of the reset vector 1FF
    EXPECT_EQ(Find(c54.Shown, "STATUS")->ResetValue, 0x18);
    EXPECT_EQ(Find(c54.Shown, "OPTION")->Address, 0x81);
    EXPECT_EQ(Find(c54.Shown, "TRISB")->Address, 0x86);
    EXPECT_EQ(Find(c54.Shown, "PORTC"), nullptr);
    EXPECT_EQ(Find(Lists(Load("57")).Shown, "TRISC")->Address, 0x87);
    EXPECT_EQ(Find(Lists(Load("52")).Shown, "PCL")->ResetValue, 0x7F); // reset vector 17F

    RegisterLists f84 = Lists(Load("F84"));
    EXPECT_EQ(Find(f84.Shown, "EECON1")->Address, 0x88);
    EXPECT_EQ(Find(f84.Shown, "TRISA")->ResetValue, 0x1F);
    EXPECT_EQ(Find(f84.Shown, "OPTION_REG")->ResetValue, 0xFF);

    RegisterLists c74 = Lists(Load("74A"));
    EXPECT_EQ(Find(c74.Shown, "ADCON1")->Address, 0x9F);
    EXPECT_EQ(Find(c74.Shown, "TXSTA")->ResetValue, 0x02);
    ASSERT_NE(Find(c74.Symbols, "TMR1"), nullptr);
    EXPECT_EQ(Find(c74.Symbols, "TMR1")->DisplayCode, 0xF4);
    EXPECT_EQ(Find(c74.Symbols, "TMR1")->Address, 0x0E);

    RegisterLists c923 = Lists(Load("923"));
    EXPECT_EQ(Find(c923.Shown, "LCDCON"), nullptr);
    ASSERT_NE(Find(c923.Symbols, "LCDCON"), nullptr);
    EXPECT_EQ(Find(c923.Symbols, "LCDCON")->Address, 0x10F);
    EXPECT_EQ(Find(c923.Symbols, "TRISG")->Address, 0x188);
}

TEST(ShippedDeviceTable, OscCalEndsTheRegisterListSoResetNeverOverwritesIt) {
    RegisterLists c505 = Lists(Load("505"));
    ASSERT_FALSE(c505.Shown.empty());
    EXPECT_EQ(Find(c505.Shown, "OSCCAL"), nullptr);
    EXPECT_EQ(c505.Shown.back().Name, "TRISC");
}

TEST(ShippedDeviceTable, EmulatorCodesIdentifyEachDevice) {
    std::set<std::tuple<int, int, int>> codes;
    for (const std::string& name : DeviceNames()) {
        SCOPED_TRACE("PIC16C" + name);
        DeviceInfo info = Load(name);
        EXPECT_LE(info.TypeLow, 0xFF);
        EXPECT_LE(info.TypeHigh, 0xFF);
        int code = info.TypeHigh * 256 + info.TypeLow;
        EXPECT_EQ(code & 1, 0) << "bit 0 is the 12-bit watchdog switch";
        if (info.Family == Baseline12) {
            EXPECT_EQ(info.MemberCode, 0); // the 5X family POD takes no member POD
        } else {
            EXPECT_TRUE(info.MemberCode >= 1 && info.MemberCode <= 14) << info.MemberCode;
        }
        EXPECT_TRUE(
            codes.insert({static_cast<int>(info.Family.value()), info.MemberCode, code}).second)
            << "code reused";
    }
    // The type code spells the part number: 0x0542 for 54A, 0x6200 for 620, 0x0848 for F84.
    EXPECT_EQ(Load("54A").TypeHigh * 256 + Load("54A").TypeLow, 0x0542);
    EXPECT_EQ(Load("620").TypeHigh * 256 + Load("620").TypeLow, 0x6200);
    EXPECT_EQ(Load("F84").TypeHigh * 256 + Load("F84").TypeLow, 0x0848);
}

// Output of the Halvard's clock synthesiser for codes c1 c2 c3 and flag f.
double SynthesisedHz(const OscillatorInfo& osc) {
    std::uint32_t v = (osc.OscCodes[0] << 16 | osc.OscCodes[1] << 8 | osc.OscCodes[2]) & 0x3FFFFF;
    double p = (v & 0x7F) + 3;
    int m = (v >> 8) & 7;
    double q = ((v >> 11) & 0x7F) + 2;
    double vco = 2 * 10e6 * p / q;
    EXPECT_GE(vco, 50e6);
    EXPECT_LE(vco, 150e6);
    return vco / (1 << m) / (osc.OscFlag == 1 ? 64 : 1);
}

TEST(ShippedDeviceTable, EveryFrequencyGivesCodesForThatFrequency) {
    std::vector<FrequencyLine> freqs = FrequencyLines();
    ASSERT_GE(freqs.size(), 7u);
    EXPECT_EQ(freqs.front().Text, "32.768 kHz");
    EXPECT_EQ(freqs.back().Text, "20 MHz");
    for (std::size_t i = 0; i < freqs.size(); ++i) {
        SCOPED_TRACE(freqs[i].Text);
        if (i > 0) {
            EXPECT_GT(freqs[i].Hz, freqs[i - 1].Hz) << "rising order keeps first matches exact";
        }
        // The last device of the table still reaches the oscillator section.
        OscillatorInfo osc;
        Load("924", &osc, freqs[i].Text);
        EXPECT_DOUBLE_EQ(osc.FrequencyHz, freqs[i].Hz);
        EXPECT_NEAR(SynthesisedHz(osc), freqs[i].Hz, freqs[i].Hz * 2e-4);
    }

    // The first-run FREQ "10000000" has no space: it finds the 10 MHz codes by the hertz
    // field and leaves FrequencyHz as it was.
    OscillatorInfo byHz;
    byHz.FrequencyHz = 1234;
    Load("54", &byHz, "10000000");
    EXPECT_DOUBLE_EQ(SynthesisedHz(byHz), 10e6);
    EXPECT_DOUBLE_EQ(byHz.FrequencyHz, 1234);
}

TEST(ShippedDeviceTable, HalvardFrequencyListEndsEarlierFor14BitCore) {
    DeviceListQuery query{ProductHalvard, Baseline12, 0, 0, "54", "10000000"};
    DeviceList list12 = ListDevices(DeviceTablePath(DataDir), query);
    ASSERT_TRUE(list12.Result.Ok()) << list12.Result.Message;
    query = {ProductHalvard, MidRange14, 2, 1, "F84", "16 MHz"};
    DeviceList list14 = ListDevices(DeviceTablePath(DataDir), query);
    ASSERT_TRUE(list14.Result.Ok()) << list14.Result.Message;

    std::vector<std::string> all;
    for (const FrequencyLine& f : FrequencyLines())
        all.push_back(f.Text);
    EXPECT_EQ(list12.Frequencies, all);
    ASSERT_FALSE(list14.Frequencies.empty());
    EXPECT_EQ(list14.Frequencies.back(), "16 MHz");
    EXPECT_LT(list14.Frequencies.size(), list12.Frequencies.size());
    EXPECT_EQ(list14.Frequencies[list14.FrequencySelection], "16 MHz");
    ASSERT_GE(list12.FrequencySelection, 0);
    EXPECT_EQ(list12.Frequencies[list12.FrequencySelection], "10 MHz");
}

TEST(ShippedDeviceTable, DeviceListsFollowTheEmulatorFamilyAndPods) {
    const std::string path = DeviceTablePath(DataDir);
    std::vector<std::string> family0, family2;
    for (const std::string& name : DeviceNames())
        (Load(name).Family == Baseline12 ? family0 : family2).push_back("PIC16C" + name);

    DeviceList on5x = ListDevices(path, {Product5X, Baseline12, 0, 0, "57", ""});
    EXPECT_EQ(on5x.Devices, family0);
    EXPECT_EQ(on5x.Devices[on5x.DeviceSelection], "PIC16C57");
    EXPECT_EQ(ListDevices(path, {ProductXX, MidRange14, 0, 0, "", ""}).Devices, family2);
    EXPECT_EQ(ListDevices(path, {ProductHalvard, Baseline12, 0, 0, "", ""}).Devices, family0);

    // On a 14-bit Halvard the member PODs split the 14-bit devices between them.
    std::size_t listed = 0;
    for (std::uint16_t member = 1; member <= 14; ++member)
        listed += ListDevices(path, {ProductHalvard, MidRange14, 2, member, "", ""}).Devices.size();
    EXPECT_EQ(listed, family2.size());
    DeviceList pod1 = ListDevices(path, {ProductHalvard, MidRange14, 2, 1, "F84", ""});
    ASSERT_GE(pod1.DeviceSelection, 0);
    EXPECT_EQ(pod1.Devices[pod1.DeviceSelection], "PIC16CF84");
}

} // namespace
} // namespace orb::app
