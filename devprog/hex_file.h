// Loading and saving the image as an Intel HEX file (8-bit records, byte addresses): program
// words at 0x0000, ID words at 0x4000, fuses at 0x400E, data EEPROM at 0x4200 and the device
// code at 0xFFFE. Both work on the session's file name and return the user's message on failure.
#pragma once

#include <string>
#include <string_view>

#include "devprog/outcome.h"
#include "devprog/session.h"

namespace devprog {

// Loads HexFileName into the image. A failure leaves the image cleared with entry 0 selected.
Outcome ReadHexFile(Session& session);
// Saves the image to HexFileName; the old file stays as it was when the save fails.
Outcome WriteHexFile(const Session& session);

// The load and save without the file system, for the parts that already hold the text.
Outcome ParseHexText(Session& session, std::string_view text);
std::string FormatHexText(const Session& session);

} // namespace devprog
