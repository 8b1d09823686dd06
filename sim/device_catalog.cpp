#include "sim/device_catalog.h"

#include <cstdlib>
#include <filesystem>

#include "orb/core/app/device_table.h"

namespace sim {

std::optional<DeviceModel> DeviceCatalog::Load(const std::string& name,
                                               std::string* message) const {
    if (programDir_.empty()) {
        if (message != nullptr) {
            *message = "no DEVICE.TBL found";
        }
        return std::nullopt;
    }
    orb::app::DeviceInfo info;
    orb::app::OscillatorInfo osc;
    const orb::app::DeviceLoadResult result =
        orb::app::LoadDeviceInfo(programDir_, name, "", info, osc);
    if (!result.Ok()) {
        if (message != nullptr) {
            *message = result.Message;
        }
        return std::nullopt;
    }
    if (!result.DeviceFound || info.ProgramTop == 0) {
        if (message != nullptr) {
            *message = "device " + name + " is not in " + orb::app::DeviceTablePath(programDir_);
        }
        return std::nullopt;
    }
    return ModelFromDeviceInfo(name, info);
}

std::vector<std::string> DeviceCatalog::Names(orb::app::CoreFamilyKind family) const {
    std::vector<std::string> names;
    if (programDir_.empty()) {
        return names;
    }
    // The device list as the 5X (12-bit) or XX (14-bit) model would offer it.
    orb::app::DeviceListQuery query;
    query.ProductId = family == orb::app::CoreFamilyKind::Baseline12 ? 37 : 85;
    query.CoreFamily = family;
    const orb::app::DeviceList list =
        orb::app::ListDevices(orb::app::DeviceTablePath(programDir_), query);
    constexpr std::string_view prefix = "PIC16C";
    for (const std::string& text : list.Devices) {
        if (text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0) {
            names.push_back(text.substr(prefix.size()));
        }
    }
    return names;
}

std::optional<DeviceModel> DeviceCatalog::FindByTypeCode(orb::app::CoreFamilyKind family,
                                                         std::uint32_t typeCode,
                                                         std::uint32_t mask) const {
    for (const std::string& name : Names(family)) {
        std::optional<DeviceModel> model = Load(name);
        if (model && (model->TypeCode & mask) == (typeCode & mask)) {
            return model;
        }
    }
    return std::nullopt;
}

} // namespace sim
