#include "orb/core/views/disassembler.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/hex_records.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace orb::views {
namespace {

using enum app::CoreFamilyKind;
struct Case {
    std::uint16_t Word;
    const char* Text;
};

TEST(Disassemble12, TableTextsAndFieldWidths) {
    const Case cases[] = {
        {0x000, "NOP"},           {0x001, "???"},           {0x002, "OPTION"},
        {0x003, "SLEEP"},         {0x004, "CLRWDT"},        {0x005, "TRIS     A"},
        {0x006, "TRIS     B"},    {0x007, "TRIS     C"},    {0x008, "???"},
        {0x01F, "???"},           {0x025, "MOVWF    05"},   {0x040, "CLRW"},
        {0x05F, "CLRW"},          {0x07F, "CLRF     1F"},   {0x0A5, "SUBWF   05,1"},
        {0x0C3, "DECF    03,0"},  {0x2EC, "DECFSZ  0C,1"},  {0x3EC, "INCFSZ   0C,1"},
        {0x3A6, "SWAPF   06,1"},  {0x105, "IORWF   05,0"},  {0x165, "ANDWF   05,1"},
        {0x185, "XORWF   05,0"},  {0x1C5, "ADDWF   05,0"},  {0x205, "MOVF    05,0"},
        {0x265, "COMF    05,1"},  {0x285, "INCF    05,0"},  {0x305, "RRF     05,0"},
        {0x365, "RLF     05,1"},  {0x4A3, "BCF      03,5"}, {0x5A3, "BSF      03,5"},
        {0x6E7, "BTFSC    07,7"}, {0x700, "BTFSS    00,0"}, {0x8AB, "RETLW    AB"},
        {0x905, "CALL     05"},   {0x9FF, "CALL     FF"},   {0xA05, "GOTO     005"},
        {0xBFF, "GOTO     1FF"},  {0xC0A, "MOVLW    0A"},   {0xD10, "IORLW    10"},
        {0xE7F, "ANDLW    7F"},   {0xFFF, "XORLW    FF"},   {0xFFFF, "XORLW    FF"},
        {0x1000, "NOP"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Disassemble12(c.Word), c.Text) << std::hex << c.Word;
}

TEST(Disassemble14, TableTextsAndFieldWidths) {
    const Case cases[] = {
        {0x0000, "NOP"},           {0x0020, "???"},           {0x0040, "???"},
        {0x0060, "???"},           {0x0001, "???"},           {0x0007, "???"},
        {0x0008, "RETURN"},        {0x0009, "RETFIE"},        {0x000A, "???"},
        {0x0061, "???"},           {0x0062, "OPTION"},        {0x0063, "SLEEP"},
        {0x0064, "CLRWDT"},        {0x0065, "TRIS     A"},    {0x0069, "TRIS     E"},
        {0x006A, "???"},           {0x007F, "???"},           {0x0085, "MOVWF    05"},
        {0x0100, "CLRW"},          {0x017F, "CLRW"},          {0x01FF, "CLRF     7F"},
        {0x0285, "SUBWF    05,1"}, {0x0B8C, "DECFSZ   0C,1"}, {0x0F0C, "INCFSZ   0C,0"},
        {0x0385, "DECF     05,1"}, {0x0405, "IORWF    05,0"}, {0x0585, "ANDWF    05,1"},
        {0x0605, "XORWF    05,0"}, {0x0785, "ADDWF    05,1"}, {0x0805, "MOVF     05,0"},
        {0x0985, "COMF     05,1"}, {0x0A85, "INCF     05,1"}, {0x0C05, "RRF      05,0"},
        {0x0D85, "RLF      05,1"}, {0x0E85, "SWAPF    05,1"}, {0x1885, "BTFSC    05,1"},
        {0x2805, "GOTO     005"},  {0x1683, "BSF      03,5"}, {0x1385, "BCF      05,7"},
        {0x1C03, "BTFSS    03,0"}, {0x2000, "CALL     000"},  {0x2FFF, "GOTO     7FF"},
        {0x3155, "MOVLW    55"},   {0x34FF, "RETLW    FF"},   {0x3812, "IORLW    12"},
        {0x3905, "ANDLW    05"},   {0x3AFF, "XORLW    FF"},   {0x3B00, "INVALID"},
        {0x3BFF, "INVALID"},       {0x3C01, "SUBLW    01"},   {0x3DFF, "SUBLW    FF"},
        {0x3FFF, "ADDLW    FF"},   {0xFFFF, "ADDLW    FF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Disassemble14(c.Word), c.Text) << std::hex << c.Word;
}

TEST(DisassembleWord, CoreFamilyChoosesTheDecoder) {
    EXPECT_EQ(DisassembleWord(Baseline12, 0x0A5), "SUBWF   05,1");
    EXPECT_EQ(DisassembleWord(MidRange14, 0x0A5), "MOVWF    25");
}

// Names every register below 0x10 and every code address in page 1 (12-bit) or page 1 of
// the 14-bit core; everything else keeps its number.
class TestNames : public OperandNames {
public:
    std::string RegisterName(std::uint16_t file) const override {
        return file < 0x10 ? "R" + std::to_string(file) : "";
    }
    std::string CodeName(std::uint16_t address) const override {
        char text[12];
        std::snprintf(text, sizeof text, "L%04X", address);
        return (address & 0x1E00) == 0x0200 || (address & 0x1800) == 0x0800 ? text : "";
    }
};

TEST(DisassembleSymbolic, EachOperandFormOfBothCores) {
    struct SymbolicCase {
        app::CoreFamilyKind Family;
        std::uint16_t Address;
        std::uint16_t Word;
        const char* Text;
    };
    const SymbolicCase cases[] = {
        {Baseline12, 0, 0x026, "MOVWF    R6"},        // register
        {Baseline12, 0, 0x035, "MOVWF    15"},        // no name: the number
        {Baseline12, 0, 0x1E5, "ADDWF   R5,1"},       // register and destination
        {Baseline12, 0, 0x403, "BCF      R3,0"},      // register and bit: the bit stays a number
        {Baseline12, 0, 0xC05, "MOVLW    05"},        // a literal is never a name
        {Baseline12, 0x200, 0xA05, "GOTO     L0205"}, // target in the instruction's page
        {Baseline12, 0x000, 0xA05, "GOTO     005"},   // page 0 has no names here
        {Baseline12, 0x210, 0x910,
         "CALL     L0210"},                       // the 8-bit CALL target, page from the address
        {Baseline12, 0, 0x002, "OPTION"},         // no operand
        {MidRange14, 0, 0x0086, "MOVWF    R6"},   // 14-bit register
        {MidRange14, 0, 0x1403, "BSF      R3,0"}, // 14-bit register and bit
        {MidRange14, 0, 0x0A9D, "INCF     1D,1"}, // 1D has no name
        {MidRange14, 0x0800, 0x2005,
         "CALL     L0805"},                           // PCLATH page from the instruction's address
        {MidRange14, 0x0000, 0x2805, "GOTO     005"}, //
        {MidRange14, 0, 0x3011, "MOVLW    11"},       //
        {MidRange14, 0, 0x3FFF, "ADDLW    FF"},       //
    };
    const TestNames names;
    for (const SymbolicCase& c : cases)
        EXPECT_EQ(DisassembleWord(c.Family, c.Word, c.Address, names), c.Text)
            << std::hex << c.Word;
}

TEST(Disassembler, EveryTextFitsTheCodeWindowColumn) {
    for (unsigned w = 0; w <= 0xFFFF; ++w) {
        ASSERT_LE(Disassemble12(static_cast<std::uint16_t>(w)).size(), 13u);
        ASSERT_LE(Disassemble14(static_cast<std::uint16_t>(w)).size(), 13u);
    }
}

// One decoded word reduced to what both disassemblers agree on: the upper-case mnemonic
// and the operand values ("" for a word that is no instruction).
struct Decoded {
    std::string Mnemonic;
    std::vector<unsigned> Operands;
    bool operator==(const Decoded&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Decoded& d) {
    os << (d.Mnemonic.empty() ? "<none>" : d.Mnemonic);
    for (unsigned v : d.Operands)
        os << ' ' << std::hex << v;
    return os;
}

std::vector<unsigned> ParseOperands(const std::string& text) {
    std::vector<unsigned> values;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        if (item.find_first_not_of(' ') != std::string::npos)
            values.push_back(static_cast<unsigned>(std::stoul(item, nullptr, 16)));
    return values;
}

Decoded Normalise(std::string mnemonic, const std::string& operands) {
    for (char& c : mnemonic)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (mnemonic == "???" || mnemonic == "DW")
        return {};
    if (mnemonic == "TRIS") {
        // Ours names the port (A = register 5); gputils prints the register number.
        const std::string port = operands.substr(operands.find_first_not_of(' '));
        const unsigned reg = port.size() == 1 && std::isalpha(static_cast<unsigned char>(port[0]))
                                 ? static_cast<unsigned>(port[0] - 'A' + 5)
                                 : ParseOperands(port).at(0);
        return {mnemonic, {reg & 0x0F}};
    }
    return {mnemonic, ParseOperands(operands)};
}

Decoded OurDecoding(const std::string& text) {
    const std::size_t blank = text.find(' ');
    if (blank == std::string::npos)
        return Normalise(text, "");
    return Normalise(text.substr(0, blank), text.substr(blank));
}

// Runs gpdasm on a HEX file holding `words` from address 0 and returns its decodings by word.
std::map<unsigned, Decoded> ReferenceDecodings(const std::vector<std::uint16_t>& words,
                                               const char* processor) {
    orb::testing::TempDir dir;
    const std::string hex = dir.Write("words.hex", orb::testing::HexFileOfWords(words));
    const std::string out = dir.File("words.dis");
    EXPECT_EQ(orb::testing::RunTool({GPDASM_PATH, "-p", processor, hex}, out), 0);
    std::ifstream in(out);
    std::map<unsigned, Decoded> result;
    std::string line;
    while (std::getline(in, line)) {
        // "0b8c:  0b8c  decfsz  0x0c, 0x1"
        std::istringstream fields(line);
        std::string address, word, mnemonic, operands;
        fields >> address >> word >> mnemonic;
        std::getline(fields, operands);
        result[static_cast<unsigned>(std::stoul(word, nullptr, 16))] =
            Normalise(mnemonic, operands);
    }
    return result;
}

// Compares every word of one core, in two halves of program memory so that no word lands
// on a configuration or ID location of the reference processor.
void CompareWithReference(unsigned wordCount, const char* processor,
                          std::string (*disassemble)(std::uint16_t),
                          const std::map<unsigned, Decoded>& deliberate) {
    const unsigned half = wordCount / 2;
    std::map<unsigned, Decoded> reference;
    for (unsigned start : {0u, half}) {
        std::vector<std::uint16_t> words;
        for (unsigned w = start; w < start + half; ++w)
            words.push_back(static_cast<std::uint16_t>(w));
        reference.merge(ReferenceDecodings(words, processor));
    }
    ASSERT_EQ(reference.size(), wordCount);
    int mismatches = 0;
    for (unsigned w = 0; w < wordCount && mismatches < 20; ++w) {
        const Decoded ours = OurDecoding(disassemble(static_cast<std::uint16_t>(w)));
        const auto known = deliberate.find(w);
        const Decoded& expected = known != deliberate.end() ? known->second : reference[w];
        if (ours != expected) {
            ++mismatches;
            ADD_FAILURE() << std::hex << "word " << w << ": ours " << ours << ", expected "
                          << expected << " (reference " << reference[w] << ")";
        }
    }
}

TEST(Disassemble12, MatchesGputilsForEveryWord) {
    // Deliberate differences: word 001 is no instruction here (gputils: TRIS 1), and CLRW
    // ignores its low five bits (gputils decodes only 040).
    std::map<unsigned, Decoded> deliberate{{0x001, {}}};
    for (unsigned w = 0x041; w <= 0x05F; ++w)
        deliberate[w] = {"CLRW", {}};
    CompareWithReference(4096, "p16c57", Disassemble12, deliberate);
}

TEST(Disassemble14, MatchesGputilsForEveryWord) {
    // Deliberate differences: only 0000 is NOP (gputils also 0020, 0040, 0060) and 0061 is
    // no instruction (gputils: HALT); TRIS D and E exist (0068, 0069); CLRW ignores its low
    // seven bits (gputils decodes only 0103); 3B00-3BFF are "INVALID".
    std::map<unsigned, Decoded> deliberate{
        {0x0020, {}},
        {0x0040, {}},
        {0x0060, {}},
        {0x0061, {}},
        {0x0068, {"TRIS", {8}}},
        {0x0069, {"TRIS", {9}}},
    };
    for (unsigned w = 0x0100; w <= 0x017F; ++w)
        deliberate[w] = {"CLRW", {}};
    for (unsigned w = 0x3B00; w <= 0x3BFF; ++w)
        deliberate[w] = {"INVALID", {}};
    CompareWithReference(16384, "p16f877", Disassemble14, deliberate);
}

} // namespace
} // namespace orb::views
