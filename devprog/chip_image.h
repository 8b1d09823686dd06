// Operations on the in-memory image: clearing it, selecting the chip entry by device code, and
// bringing the configuration word into the layout of the entry's code-protect style.
// SelectChip also keeps the memory cursor inside the new device.
#pragma once

#include <cstdint>

#include "devprog/session.h"

namespace devprog {

// Sets every word, ID and the fuses to 0xFFFF, the device code to 0xFFFF, and selects entry 0.
void ClearImage(Session& session);
// Selects the entry with this device code (entry 0 and code 0x0052 when there is none).
void SelectChip(Session& session, uint16_t code);
// The configuration word brought into the code-protect layout of a protect style (0 to 7).
uint16_t NormaliseFuses(uint16_t fuses, int protectStyle);
// NormaliseFuses on the session's image for the current entry.
void NormaliseFuses(Session& session);

} // namespace devprog
