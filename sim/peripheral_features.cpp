#include "sim/peripheral_features.h"

#include "orb/core/app/text.h"

namespace sim {

namespace {

constexpr std::uint8_t A4 = 0x0F; // RA0-RA3
constexpr std::uint8_t A5 = 0x1F; // RA0-RA4
constexpr std::uint8_t A6 = 0x3F; // RA0-RA5

constexpr PeripheralFeatures Features[] = {
    // 12-bit core
    {"52", {A4, 0xFF, 0, 0, 0}, 1, false, false},
    {"54", {A4, 0xFF, 0, 0, 0}, 1, false, false},
    {"54A", {A4, 0xFF, 0, 0, 0}, 1, false, false},
    {"55", {A4, 0xFF, 0xFF, 0, 0}, 1, false, false},
    {"56", {A4, 0xFF, 0, 0, 0}, 1, false, false},
    {"57", {A4, 0xFF, 0xFF, 0, 0}, 1, false, false},
    {"58A", {A4, 0xFF, 0, 0, 0}, 1, false, false},
    {"505", {0, 0x3F, 0x3F, 0, 0}, 1, false, false},
    // 14-bit core
    {"61", {A5, 0xFF, 0, 0, 0}, 2, true, false},
    {"62", {A6, 0xFF, 0xFF, 0, 0}, 2, false, false},
    {"62A", {A6, 0xFF, 0xFF, 0, 0}, 2, false, false},
    {"63", {A6, 0xFF, 0xFF, 0, 0}, 2, false, false},
    {"64", {A6, 0xFF, 0xFF, 0xFF, 0x07}, 2, false, false},
    {"64A", {A6, 0xFF, 0xFF, 0xFF, 0x07}, 2, false, false},
    {"65", {A6, 0xFF, 0xFF, 0xFF, 0x07}, 2, false, false},
    {"65A", {A6, 0xFF, 0xFF, 0xFF, 0x07}, 2, false, false},
    {"71", {A5, 0xFF, 0, 0, 0}, 2, true, false},
    {"72", {A6, 0xFF, 0xFF, 0, 0}, 2, false, false},
    {"73", {A6, 0xFF, 0xFF, 0, 0}, 2, false, false},
    {"73A", {A6, 0xFF, 0xFF, 0, 0}, 2, false, false},
    {"74", {A6, 0xFF, 0xFF, 0xFF, 0x07}, 2, false, false},
    {"74A", {A6, 0xFF, 0xFF, 0xFF, 0x07}, 2, false, false},
    {"84", {A5, 0xFF, 0, 0, 0}, 2, true, true},
    {"F83", {A5, 0xFF, 0, 0, 0}, 2, true, true},
    {"F84", {A5, 0xFF, 0, 0, 0}, 2, true, true},
    {"CR83", {A5, 0xFF, 0, 0, 0}, 2, true, true},
    {"CR84", {A5, 0xFF, 0, 0, 0}, 2, true, true},
    {"554", {A5, 0xFF, 0, 0, 0}, 2, false, false},
    {"556", {A5, 0xFF, 0, 0, 0}, 2, false, false},
    {"558", {A5, 0xFF, 0, 0, 0}, 2, false, false},
    {"620", {A5, 0xFF, 0, 0, 0}, 2, false, false},
    {"621", {A5, 0xFF, 0, 0, 0}, 2, false, false},
    {"622", {A5, 0xFF, 0, 0, 0}, 2, false, false},
    {"710", {A5, 0xFF, 0, 0, 0}, 2, true, false},
    {"711", {A5, 0xFF, 0, 0, 0}, 2, true, false},
    {"715", {A6, 0xFF, 0, 0, 0}, 2, false, false},
    {"923", {A6, 0xFF, 0xFF, 0xFF, 0xFF}, 4, false, false},
    {"924", {A6, 0xFF, 0xFF, 0xFF, 0xFF}, 4, false, false},
};

} // namespace

const PeripheralFeatures* FindPeripheralFeatures(std::string_view name) {
    for (const PeripheralFeatures& entry : Features) {
        if (orb::app::EqualsNoCase(entry.Name, name)) {
            return &entry;
        }
    }
    return nullptr;
}

bool HasParallelSlavePort(std::string_view name) {
    for (std::string_view part : {"64", "64A", "65", "65A", "74", "74A"}) {
        if (orb::app::EqualsNoCase(part, name)) {
            return true;
        }
    }
    return false;
}

PeripheralFeatures DefaultPeripheralFeatures(bool core12) {
    return {"", {core12 ? A4 : A5, 0xFF, 0, 0, 0}, 2, false, false};
}

} // namespace sim
