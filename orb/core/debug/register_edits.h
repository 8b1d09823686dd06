// Changing the target from the register windows and the watch list: each edit reads the
// register (or EEPROM byte) from the emulator, asks the user through the Register Modify
// dialog, writes a changed value, reads it back and marks the views to repaint. Fill All
// writes one value to every general purpose register.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "orb/core/app/device_info.h"
#include "orb/core/debug/debugger.h"

namespace orb::debug {

// What the Register Modify dialog is opened with.
struct EditRequest {
    std::uint8_t DisplayCode = 0xF0;
    std::string Suffix; // the caption reads "Modify - " + Suffix
    std::uint16_t Value = 0;
};
// Runs the dialog modally: the value entered when confirmed, nothing when cancelled.
using EditDialog = std::function<std::optional<std::uint16_t>(const EditRequest&)>;

// The edits are ignored while Busy, and end without the dialog when the emulator does not
// answer the first read (the communication error has been reported).
void EditFileRegister(app::Workspace& ws, UiPort& ui, Debugger& debugger, std::uint16_t address,
                      const EditDialog& dialog);
void EditSpecialRegister(app::Workspace& ws, UiPort& ui, Debugger& debugger,
                         const app::SpecialRegister& reg, const EditDialog& dialog);
void EditEepromByte(app::Workspace& ws, UiPort& ui, Debugger& debugger, std::uint16_t address,
                    const EditDialog& dialog);
// Entry index of the watch list; an entry that is not a register watch is refused with a
// beep and a status message.
void EditWatch(app::Workspace& ws, UiPort& ui, Debugger& debugger, std::size_t index,
               const EditDialog& dialog);

// "&Fill All": every address of range 1 and then of range 2, in rising order, whether the
// grid shows it or not, except the 12-bit bank mirrors of the special registers; then the
// register file is read again. Not refused while Busy.
void FillAllFileRegisters(app::Workspace& ws, UiPort& ui, Debugger& debugger,
                          const EditDialog& dialog);

} // namespace orb::debug
