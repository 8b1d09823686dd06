// Programs assembled by gputils' gpasm, loaded as an MPASM project: the image against the
// words each source line assembles to, the line map against the lines that made code, and
// labels and symbols against the source.
#include <gtest/gtest.h>

#include <map>

#include "orb/core/loaders/debug_info.h"
#include "orb/core/loaders/program_image.h"
#include "tests/support/recording_ui_port.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace orb::loaders {
namespace {

struct SourceLine {
    const char* Text;
    int Address = -1; // where its word goes, -1 for a line without code
    int Word = -1;
};

class GpasmRoundTrip : public ::testing::Test {
protected:
    GpasmRoundTrip() : settings(dir.File("ORB.INI")) {
        ws.SourceFileName = dir.File("prog.asm");
        ws.Config.SourceType = 1; // MPASM
        ws.Device.Registers[0] = {"PCL", 0x02, 0, 0xF0};
    }

    // Assembles the lines as prog.asm; gpasm writes prog.hex, prog.cod and prog.lst.
    void Assemble(const std::vector<SourceLine>& lines, std::vector<std::string> options = {}) {
        std::string text;
        for (const SourceLine& l : lines)
            text += std::string(l.Text) + "\n";
        dir.Write("prog.asm", text);
        options.insert(options.begin(), GPASM_PATH);
        options.push_back("prog.asm");
        Run(options);
    }
    void Run(const std::vector<std::string>& command) {
        ASSERT_EQ(orb::testing::RunTool(command, dir.File("tool.out"), dir.File("tool.err"),
                                        dir.Path().string()),
                  0)
            << orb::testing::ReadFile(dir.File("tool.err"));
    }

    // Every image word and line map entry is what the source says, and nothing else is set.
    void ExpectImageAndLineMap(const std::vector<SourceLine>& lines) {
        std::map<int, std::pair<int, int>> expected; // address -> word, line
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].Address >= 0)
                expected[lines[i].Address] = {lines[i].Word, static_cast<int>(i + 1)};
        for (int a = 0; a < static_cast<int>(app::ProgramImageSize); ++a) {
            const auto it = expected.find(a);
            const int word = it == expected.end() ? app::NoInstruction : it->second.first;
            const int line = it == expected.end() ? -1 : it->second.second;
            ASSERT_EQ(ws.ProgramImage[a].Instruction, word) << "address " << a;
            ASSERT_EQ(LineOfAddress(ws, a), line) << "address " << a;
        }
    }

    const app::SymbolRecord* Symbol(const std::string& name) const {
        for (std::size_t i = 0; i < MaxTableEntries && !ws.SymbolTable[i].Name.empty(); ++i)
            if (ws.SymbolTable[i].Name == name)
                return &ws.SymbolTable[i];
        return nullptr;
    }
    std::map<std::string, int> Labels() const {
        std::map<std::string, int> labels;
        for (std::size_t i = 0; i < CountLabels(ws); ++i)
            labels[ws.LabelTable[i].Name] = ws.LabelTable[i].Address;
        return labels;
    }

    orb::testing::TempDir dir;
    app::SettingsStore settings;
    orb::testing::RecordingUiPort ui;
    app::Workspace ws;
};

TEST_F(GpasmRoundTrip, Pic16F84ProgramWithEepromData) {
    const std::vector<SourceLine> lines = {
        {"        list    p=16f84"},
        {"        include <p16f84.inc>"},
        {"        __config _XT_OSC & _WDT_OFF & _PWRTE_ON"},
        {"COUNT   equ     0x0C"},
        {"FLAGS   equ     0x0D"},
        {"        org     0"},
        {"start   bsf     STATUS, RP0", 0, 0x1683},
        {"        clrf    TRISB", 1, 0x0186},
        {"        bcf     STATUS, RP0", 2, 0x1283},
        {"loop    incf    COUNT, f", 3, 0x0A8C},
        {"        btfss   STATUS, Z", 4, 0x1D03},
        {"        goto    loop", 5, 0x2803},
        {"        call    sub", 6, 0x2008},
        {"        goto    start", 7, 0x2800},
        {"sub     movlw   0x55", 8, 0x3055},
        {"        movwf   FLAGS", 9, 0x008D},
        {"        return", 10, 0x0008},
        {"        org     0x2100"},
        {"        de      1, 2, 3"},
        {"        end"},
    };
    Assemble(lines);
    ASSERT_TRUE(LoadDebugInfo(ws, ui)); // prog.cod through the lower-case fallback
    ASSERT_TRUE(LoadHexFile(ws, settings, ui));
    ExpectImageAndLineMap(lines);
    EXPECT_EQ(AddressOfLine(ws, 10), 3);

    EXPECT_EQ(Labels(), (std::map<std::string, int>{{"loop", 3}, {"start", 0}, {"sub", 8}}));
    for (const auto& [name, value] :
         {std::pair{"COUNT", 0x0C}, {"FLAGS", 0x0D}, {"STATUS", 0x03}, {"TRISB", 0x86}}) {
        const app::SymbolRecord* s = Symbol(name);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_EQ(s->Value, value) << name;
        EXPECT_EQ(s->Kind, 47) << name;
    }
    ASSERT_NE(Symbol("PCL"), nullptr); // gputils' PCL comes first; the device's follows
    EXPECT_EQ(ws.Config.Osc, 1);       // XT
    EXPECT_FALSE(ws.Config.Wdt);
    EXPECT_EQ(settings.ReadText("OSC"), "1");
    EXPECT_TRUE(ui.Messages.empty());
}

TEST_F(GpasmRoundTrip, Pic16C54ProgramWithResetVector) {
    const std::vector<SourceLine> lines = {
        {"        list    p=16c54"},
        {"        include <p16c5x.inc>"},
        {"        __config _RC_OSC & _WDT_ON & _CP_OFF"},
        {"CNT     equ     0x08"},
        {"        org     0x1FF"},
        {"        goto    start", 0x1FF, 0x0A00},
        {"        org     0"},
        {"start   movlw   0x0F", 0, 0x0C0F},
        {"        tris    PORTB", 1, 0x0006},
        {"        movwf   CNT", 2, 0x0028},
        {"again   decfsz  CNT, f", 3, 0x02E8},
        {"        goto    again", 4, 0x0A03},
        {"        goto    start", 5, 0x0A00},
        {"        end"},
    };
    Assemble(lines);
    ASSERT_TRUE(LoadDebugInfo(ws, ui));
    ASSERT_TRUE(LoadHexFile(ws, settings, ui));
    ExpectImageAndLineMap(lines);
    EXPECT_EQ(Labels(), (std::map<std::string, int>{{"again", 3}, {"start", 0}}));
    ASSERT_NE(Symbol("CNT"), nullptr);
    EXPECT_EQ(Symbol("CNT")->Value, 8);
    EXPECT_EQ(ws.Config.Osc, 3); // RC
    EXPECT_TRUE(ws.Config.Wdt);
    EXPECT_EQ(settings.ReadText("WDT"), "1");
}

// gplink gives the __config and __idlocs lines line entries at 0x2007 and 0x2000-0x2003.
TEST_F(GpasmRoundTrip, LinkedProgramWithConfigurationAndIdLocations) {
    dir.Write("main.asm", "        list    p=16f84\n"
                          "        include <p16f84.inc>\n"
                          "        __config _HS_OSC & _WDT_ON & _PWRTE_ON\n"
                          "        __idlocs 0x1234\n"
                          "        extern  helper\n"
                          "RESET   code    0\n"
                          "start   call    helper\n"
                          "        goto    start\n"
                          "        end\n");
    dir.Write("helper.asm", "        list    p=16f84\n"
                            "        include <p16f84.inc>\n"
                            "        global  helper\n"
                            "HELP    code\n"
                            "helper  movlw   0x55\n"
                            "        return\n"
                            "        end\n");
    Run({GPASM_PATH, "-c", "main.asm"});
    Run({GPASM_PATH, "-c", "helper.asm"});
    Run({GPLINK_PATH, "-a", "inhx8m", "-o", "prog.hex", "main.o", "helper.o"});
    ws.Device.Family = app::CoreFamilyKind::MidRange14;
    ws.Device.ProgramTop = 0x03FF;
    ASSERT_TRUE(LoadDebugInfo(ws, ui));
    ASSERT_TRUE(LoadHexFile(ws, settings, ui));
    EXPECT_EQ(Labels(), (std::map<std::string, int>{{"helper", 2}})); // the global one
    EXPECT_EQ(ws.ProgramImage[0].Instruction, 0x2002);                // call helper
    EXPECT_EQ(LineOfAddress(ws, 0), 7);
    EXPECT_EQ(LineOfAddress(ws, 1), 8);
    EXPECT_EQ(ws.Config.Osc, 2); // HS
    EXPECT_TRUE(ws.Config.Wdt);
}

TEST_F(GpasmRoundTrip, Pic16C505FusesAreReadByItsOwnLayout) {
    Assemble({{"        list    p=16c505"},
              {"        include <p16c505.inc>"},
              {"        __config _XT_OSC & _WDT_ON & _CP_OFF & _MCLRE_ON"},
              {"        org     0"},
              {"        goto    0", 0, 0x0A00},
              {"        end"}});
    ws.Device.ProgramTop = 0x03FF;
    ws.Device.WatchdogOption = app::WatchdogAtBit3; // as DEVICE.TBL describes the 505
    ASSERT_TRUE(LoadHexFile(ws, settings, ui));
    EXPECT_EQ(ws.Config.Osc, 1); // XT
    EXPECT_TRUE(ws.Config.Wdt);
}

TEST_F(GpasmRoundTrip, Inhx16FileIsRefused) {
    Assemble({{"        list    p=16f84"},
              {"        include <p16f84.inc>"},
              {"        __config _XT_OSC & _WDT_OFF"},
              {"        org     0"},
              {"start   bsf     STATUS, RP0"},
              {"        clrf    PORTB"},
              {"        incf    PORTB, f"},
              {"        goto    start"},
              {"        end"}},
             {"-a", "inhx16"}); // four words: an even byte count, as INHX8M records have
    ws.Device.Family = app::CoreFamilyKind::MidRange14;
    ws.Device.ProgramTop = 0x03FF;
    EXPECT_FALSE(LoadHexFile(ws, settings, ui));
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_NE(ui.Messages[0].Text.find("INHX8M"), std::string::npos);
    EXPECT_EQ(settings.ReadText("OSC"), app::MissingText);
}

} // namespace
} // namespace orb::loaders
