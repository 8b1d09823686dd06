// In-memory values of the ORB.INI settings that drive the program, named by their keys.
// SettingsStore::LoadSettings fills them; the project file and several dialogs change them.
#pragma once

#include <cstdint>
#include <string>

namespace orb::app {

struct Settings {
    std::uint8_t ComPort = 1;      // COM: 1..4
    std::uint8_t BaudIndex = 0;    // BAUD: 0 = 19200, 1 = 38400
    std::uint8_t ProductId = 0;    // PRODID: 0 none, 37 = 5X, 85 = XX, 69 = Halvard
    std::string DeviceName = "0";  // DEVICE: name without the "PIC16C" prefix
    std::uint8_t Osc = 0;          // OSC: 0 LP, 1 XT, 2 HS, 3 RC
    std::string Freq = "10000000"; // FREQ: Halvard oscillator frequency text
    bool Wdt = false;              // WDT
    std::uint8_t Reset = 0;        // RESET: 0 randomise, 1 keep
    std::uint8_t SourceType = 0;   // LASTFILE: 0 KOTA, 1 MPASM, 2 MPC, 3 CCS (4 none)
    std::uint8_t Tab = 9;          // TAB: 3..9
    std::uint8_t Font = 8;         // FONT: 8..14
    bool TraceEn = false;          // TRACEEN
    bool Hints = true;             // HINTS
    bool ExtBreak = false;         // EXTBREAK
    bool ExtBreakEdge = false;     // EXTBREAKEDGE
    bool SymbolsInCode = false;    // CODESYMBOLS: the code window shows operands by symbol
    bool LineNumbers = true;       // LINENUMBERS: the editor's margin shows line numbers
};

inline constexpr std::uint8_t ProductNone = 0;
inline constexpr std::uint8_t Product5X = 37;
inline constexpr std::uint8_t ProductXX = 85;
inline constexpr std::uint8_t ProductHalvard = 69;

} // namespace orb::app
