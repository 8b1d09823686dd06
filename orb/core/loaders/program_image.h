// The program image loader: fills Workspace::ProgramImage from the Intel HEX (INHX8M) or
// KOTA OBJ file beside the source, and takes the fuse byte (oscillator, watchdog) and the
// KOTA device record from it. Malformed files end the load with false, never a crash.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

#include "orb/core/app/settings_store.h"
#include "orb/core/app/workspace.h"
#include "orb/core/ui_port.h"

namespace orb::loaders {

inline constexpr std::string_view ErrorInHexFile = "Error in HEX file";
inline constexpr std::string_view FuseSettingsNotFound = "Fuse settings not found!";

inline constexpr std::string_view ErrorNotInhx8m =
    "this HEX file holds words at word addresses or high byte first (INHX16). ORB reads "
    "INHX8M and INHX32 files: build with one of those formats.";

// The program file for the current project or Open Other file: the source name with ".OBJ"
// (KOTA project, or an OBJ opened directly) or ".HEX". When that file does not exist but
// the same name with the lower-case extension does, the lower-case one is returned.
std::string ProgramFileName(const app::Workspace& ws);

// Reads the records of a program file into ws.ProgramImage; a device record sets
// ws.Config.DeviceName at once. Returns the last configuration byte read, if any. With a
// device loaded, its core decides the places: program words up to 0x0FFC and the
// configuration at 0x0FFF for the 12-bit core, program words up to 0x1FFF and the
// configuration at 0x2007 for the 14-bit core (without a device both configuration places
// count). Fails with ErrorInHexFile on a malformed field and with ErrorNotInhx8m on the
// signs of INHX16 (an odd address, a word wider than the core); what was stored stays.
app::ResultOf<std::optional<std::uint8_t>> ReadHexRecords(std::istream& in, app::Workspace& ws);

// Empties the image (Instruction and Breakpoint; SourceLine is kept), loads ProgramFileName
// and applies the configuration byte: Config.Osc / Config.Wdt and the settings "OSC", "WDT"
// and, for a KOTA project, "DEVICE". The fuses are read by the device's layout: oscillator
// in bits 0-1 and watchdog in bit 2, or, for a device whose WatchdogOption is
// WatchdogAtBit3, oscillator in bits 0-2 and watchdog in bit 3. A file in INHX16 format is
// refused with an error box naming the formats ORB reads. Without a configuration byte the status
// line shows FuseSettingsNotFound and the settings stay; a setting that cannot be written is
// reported and the load goes on. Fails, naming the file and why, when the file cannot be read
// or is malformed (the caller adds its own words).
app::Result LoadHexFile(app::Workspace& ws, app::SettingsStore& settings, UiPort& ui);

} // namespace orb::loaders
