#include "orb/core/debug/bring_up_plan.h"

#include <charconv>

#include "orb/core/app/device_table.h"
#include "orb/core/views/register_grids.h"

namespace orb::debug {

DownloadPlan PlanDownload(const std::array<app::ProgramWord, app::ProgramImageSize>& image,
                          std::uint16_t programTop, app::CoreFamilyKind coreFamily) {
    DownloadPlan plan;
    int last = std::min<int>(programTop, app::ProgramImageSize - 1);
    if (coreFamily == app::CoreFamilyKind::Baseline12) {
        plan.SendResetVectorAlone = true;
        --last;
    }
    while (last >= 0 && image[last].Instruction == app::NoInstruction)
        --last;
    plan.Count = last + 1;
    return plan;
}

std::optional<std::uint16_t> FiveXDeviceCode(std::string_view deviceName) {
    int number = 0;
    const char* end = deviceName.data() + deviceName.size();
    // Only the leading digits count: "54A" is a 54.
    if (std::from_chars(deviceName.data(), end, number).ec != std::errc{} || number < 54 ||
        number > 58)
        return std::nullopt;
    return static_cast<std::uint16_t>(number - 54);
}

std::optional<std::uint16_t> XxDeviceCode(std::uint16_t programTop) {
    if (programTop <= 0x1FF)
        return 1;
    if (programTop <= 0x3FF)
        return 2;
    if (programTop <= 0x7FF)
        return 3;
    if (programTop <= 0xFFF)
        return 4;
    return std::nullopt;
}

std::string CannotEmulateText(const app::Workspace& ws) {
    app::DeviceListQuery emulator;
    emulator.ProductId = ws.Config.ProductId;
    emulator.CoreFamily = ws.CoreFamily;
    emulator.FamilyPod = ws.FamilyPod;
    emulator.MemberPod = ws.MemberPod;
    if (ws.Device.ProgramTop == 0 ||
        app::EmulatorRunsDevice(emulator, ws.Device.FamilyCode, ws.Device.MemberCode))
        return {};
    const char* model = ws.Config.ProductId == app::Product5X   ? "Tarnwick 5X"
                        : ws.Config.ProductId == app::ProductXX ? "Tarnwick XX"
                                                                : "Tarnwick Halvard's PODs";
    return std::string("The ") + model + " cannot emulate the PIC16C" + ws.Config.DeviceName + "!";
}

std::uint16_t HalvardDeviceCode(const app::DeviceInfo& device, app::CoreFamilyKind coreFamily,
                                bool watchdog) {
    auto code = static_cast<std::uint16_t>((device.TypeHigh << 8) | device.TypeLow);
    if (coreFamily == app::CoreFamilyKind::Baseline12) {
        if (watchdog)
            code &= ~std::uint16_t{1};
        else
            code |= 1;
    }
    return code;
}

bool ResettableRegister(std::uint16_t address, app::CoreFamilyKind coreFamily) {
    return address < (coreFamily == app::CoreFamilyKind::Baseline12 ? 0x88 : 0x201);
}

std::vector<std::uint16_t> RandomFillAddresses(const app::DeviceInfo& device,
                                               app::CoreFamilyKind coreFamily) {
    std::vector<std::uint16_t> addresses;
    for (unsigned a = device.RamStart; a <= device.RamEnd; ++a)
        if (!views::IsBankMirror(static_cast<std::uint16_t>(a), coreFamily))
            addresses.push_back(static_cast<std::uint16_t>(a));
    if (coreFamily != app::CoreFamilyKind::Baseline12 && device.Ram1Start != 0) {
        for (unsigned a = device.Ram1Start; a <= device.Ram1End; ++a)
            addresses.push_back(static_cast<std::uint16_t>(a));
    }
    return addresses;
}

} // namespace orb::debug
