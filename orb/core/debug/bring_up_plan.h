// The pure decisions of emulator bring-up: which words go into the download, which device
// code each emulator model is sent, and which registers the random fill writes. The
// transactions themselves are made by Debugger (debugger.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orb/core/app/device_info.h"
#include "orb/core/app/workspace.h"

namespace orb::debug {

struct DownloadPlan {
    bool SendResetVectorAlone = false; // 12-bit core: the word at ProgramTop goes by itself
    int Count = 0;                     // words from address 0; 0 = nothing to download
};

// 12-bit cores keep their reset vector at ProgramTop, far above the code: it is written on
// its own so the download frame stops at the last used word below it.
DownloadPlan PlanDownload(const std::array<app::ProgramWord, app::ProgramImageSize>& image,
                          std::uint16_t programTop, app::CoreFamilyKind coreFamily);

// The 5X's device code: the number the DEVICE name starts with, minus 54 ("54" is 0, "57"
// is 3, a revision letter as in "54A" is ignored). Empty outside the 5X's parts 54 to 58.
std::optional<std::uint16_t> FiveXDeviceCode(std::string_view deviceName);

// The XX's program size code: 1, 2, 3 or 4 for 512, 1K, 2K or 4K words. A ProgramTop between
// those sizes gets the smallest size that holds it; above 4K there is none.
std::optional<std::uint16_t> XxDeviceCode(std::uint16_t programTop);

// The refusal when the connected emulator cannot run the current device, naming both (a
// 12-bit program on the 14-bit XX would be downloaded and run as garbage); empty when it can.
std::string CannotEmulateText(const app::Workspace& ws);

// The Halvard's device code, with bit 0 carrying the inverted watchdog choice on a 12-bit core.
std::uint16_t HalvardDeviceCode(const app::DeviceInfo& device, app::CoreFamilyKind coreFamily,
                                bool watchdog);

// Whether a register-list entry may be written at reset on this core: the 12-bit core's
// registers sit below 0x88, the 14-bit core's below 0x201.
bool ResettableRegister(std::uint16_t address, app::CoreFamilyKind coreFamily);

// The general purpose registers that get random values at reset, in the order written. The
// 12-bit core skips 0x20-0x2F, 0x40-0x4F and 0x60-0x6F, the mirrored low halves of banks
// 1 to 3; the 14-bit core adds bank 1 when the device has one.
std::vector<std::uint16_t> RandomFillAddresses(const app::DeviceInfo& device,
                                               app::CoreFamilyKind coreFamily);

} // namespace orb::debug
