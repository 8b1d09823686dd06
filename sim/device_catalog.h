// Where the simulated emulator finds its devices: DEVICE.TBL in the directory ORB uses,
// read through ORB's own device-table reader, turned into core device models. Without a
// table the generic devices of the 12-bit and 14-bit cores stand in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orb/core/app/core_family.h"
#include "sim/device_model.h"

namespace sim {

class DeviceCatalog {
public:
    explicit DeviceCatalog(std::string programDir) : programDir_(std::move(programDir)) {}

    const std::string& ProgramDir() const { return programDir_; }

    // The device named as in DEVICE.TBL after "PIC16C" (e.g. "54", "84"); nullopt when the
    // table is missing, damaged (message says why) or has no such device.
    std::optional<DeviceModel> Load(const std::string& name, std::string* message = nullptr) const;

    // Device names of one core family in table order.
    std::vector<std::string> Names(orb::app::CoreFamilyKind family) const;

    // The first device of the family whose type code equals typeCode in the bits of mask.
    std::optional<DeviceModel> FindByTypeCode(orb::app::CoreFamilyKind family,
                                              std::uint32_t typeCode, std::uint32_t mask) const;

private:
    std::string programDir_;
};

} // namespace sim
