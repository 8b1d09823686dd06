#include "sim/device_model.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "orb/core/app/device_info.h"
#include "sim/peripheral_features.h"
#include "sim/peripherals/registers.h"

namespace sim {

namespace {

struct NamedKind {
    std::string_view Name;
    RegisterKind Kind;
    std::uint8_t Port;
};

constexpr NamedKind KnownRegisters[] = {
    {"INDF", RegisterKind::Indf, 0},
    {"TMR0", RegisterKind::Tmr0, 0},
    {"RTCC", RegisterKind::Tmr0, 0},
    {"PCL", RegisterKind::Pcl, 0},
    {"STATUS", RegisterKind::Status, 0},
    {"FSR", RegisterKind::Fsr, 0},
    {"PORTA", RegisterKind::Port, 0},
    {"PORTB", RegisterKind::Port, 1},
    {"PORTC", RegisterKind::Port, 2},
    {"PORTD", RegisterKind::Port, 3},
    {"PORTE", RegisterKind::Port, 4},
    {"TRISA", RegisterKind::Tris, 0},
    {"TRISB", RegisterKind::Tris, 1},
    {"TRISC", RegisterKind::Tris, 2},
    {"TRISD", RegisterKind::Tris, 3},
    {"TRISE", RegisterKind::Tris, 4},
    {"PCLATH", RegisterKind::Pclath, 0},
    {"INTCON", RegisterKind::Intcon, 0},
    {"OPTION", RegisterKind::OptionReg, 0},
    {"OPTION_REG", RegisterKind::OptionReg, 0},
    {"EEDATA", RegisterKind::EeData, 0},
    {"EEADR", RegisterKind::EeAdr, 0},
    {"EECON1", RegisterKind::EeCon1, 0},
    {"EECON2", RegisterKind::EeCon2, 0},
    // Port numbers the PIR/PIE pair: PIR1, PIR2, PIE1, PIE2.
    {"PIR1", RegisterKind::PeripheralFlags, 0},
    {"PIR2", RegisterKind::PeripheralFlags, 1},
    {"PIE1", RegisterKind::PeripheralFlags, 2},
    {"PIE2", RegisterKind::PeripheralFlags, 3},
};

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

// upper: a register name in capitals.
const NamedKind* FindKnown(std::string_view upper) {
    for (const NamedKind& known : KnownRegisters) {
        if (known.Name == upper) {
            return &known;
        }
    }
    return nullptr;
}

RegisterRoute Route(RegisterKind kind, std::uint16_t target, std::uint8_t mask = 0xFF,
                    std::uint8_t port = 0) {
    return {kind, mask, port, target};
}

// The implemented bits of a register of the given kind.
std::uint8_t KindMask(RegisterKind kind, std::uint8_t port, const DeviceModel& model) {
    switch (kind) {
    case RegisterKind::Port:
    case RegisterKind::Tris:
        return model.PortMask[port];
    case RegisterKind::Pclath:
    case RegisterKind::EeCon1:
        return 0x1F;
    case RegisterKind::Fsr:
        if (model.Core == CoreFamilyKind::Baseline12) {
            return model.BankedFile12 ? 0x7F : 0x1F;
        }
        return 0xFF;
    default:
        return 0xFF;
    }
}

void Place(DeviceModel& model, std::uint16_t address, RegisterKind kind, std::uint8_t port = 0) {
    model.Routes[address] = Route(kind, address, KindMask(kind, port, model), port);
}

// Registers of the 14-bit core every device has, with their mirrors in the other banks.
void PlaceCore14(DeviceModel& model, int banks) {
    for (int bank = 0; bank < banks; ++bank) {
        const std::uint16_t base = static_cast<std::uint16_t>(bank * 0x80);
        model.Routes[base + 0x00] = Route(RegisterKind::Indf, 0x00);
        model.Routes[base + 0x02] = Route(RegisterKind::Pcl, 0x02);
        model.Routes[base + 0x03] = Route(RegisterKind::Status, 0x03);
        model.Routes[base + 0x04] = Route(RegisterKind::Fsr, 0x04);
        model.Routes[base + 0x0A] = Route(RegisterKind::Pclath, 0x0A, 0x1F);
        model.Routes[base + 0x0B] = Route(RegisterKind::Intcon, 0x0B);
        // Odd banks hold OPTION where even banks hold TMR0.
        model.Routes[base + 0x01] =
            (bank & 1) ? Route(RegisterKind::OptionReg, 0x81) : Route(RegisterKind::Tmr0, 0x01);
    }
}

void PlacePorts14(DeviceModel& model, int banks) {
    for (std::uint8_t port = 0; port < PortCount; ++port) {
        if (model.PortMask[port] == 0) {
            continue;
        }
        const std::uint16_t address = static_cast<std::uint16_t>(0x05 + port);
        Place(model, address, RegisterKind::Port, port);
        Place(model, address + 0x80, RegisterKind::Tris, port);
        if (banks == 4 && port == 1) {
            model.Routes[0x106] = model.Routes[0x06];
            model.Routes[0x186] = model.Routes[0x86];
        }
    }
}

void PlaceCore12(DeviceModel& model) {
    Place(model, 0x00, RegisterKind::Indf);
    Place(model, 0x01, RegisterKind::Tmr0);
    Place(model, 0x02, RegisterKind::Pcl);
    Place(model, 0x03, RegisterKind::Status);
    Place(model, 0x04, RegisterKind::Fsr);
    for (std::uint8_t port = 0; port < 3; ++port) {
        if (model.PortMask[port] != 0) {
            Place(model, static_cast<std::uint16_t>(0x05 + port), RegisterKind::Port, port);
        }
    }
}

void PlaceRam(DeviceModel& model, std::uint16_t first, std::uint16_t last) {
    if (first == 0 || last < first) {
        return;
    }
    for (std::uint32_t a = first; a <= last && a < DataAddressCount; ++a) {
        if (model.Core == CoreFamilyKind::Baseline12 && model.BankedFile12 && a >= 0x20 &&
            (a & 0x1F) < 0x10) {
            continue; // the low half of banks 1 to 3 mirrors bank 0
        }
        model.Routes[a] = Route(RegisterKind::Ram, static_cast<std::uint16_t>(a));
    }
}

// On the banked 12-bit parts the low 16 addresses of banks 1 to 3 reach bank 0; on the
// parts without banks FSR bits 5-6 are not decoded, so every bank reaches bank 0.
void MirrorBanks12(DeviceModel& model) {
    for (std::uint16_t a = 0x20; a < 0x80; ++a) {
        if (!model.BankedFile12) {
            model.Routes[a] = model.Routes[a & 0x1F];
        } else if ((a & 0x1F) < 0x10) {
            model.Routes[a] = model.Routes[a & 0x0F];
        }
    }
}

void FinishCommon(DeviceModel& model, const orb::app::DeviceInfo& info) {
    model.ProgramTop = info.ProgramTop;
    model.RamStart = info.RamStart;
    model.RamEnd = info.RamEnd;
    model.Ram1Start = info.Ram1Start;
    model.Ram1End = info.Ram1End;
    model.MemberCode = info.MemberCode;
    model.TypeCode = static_cast<std::uint32_t>(info.TypeHigh) * 256u + info.TypeLow;
}

} // namespace

DeviceModel GenericCore14(std::uint16_t programTop) {
    DeviceModel model;
    model.Name = "generic";
    model.Core = CoreFamilyKind::MidRange14;
    model.ProgramTop = programTop;
    model.EepromBytes = 256;
    for (std::uint16_t a = 0; a < DataAddressCount; ++a) {
        model.Routes[a] = Route(RegisterKind::Ram, a);
    }
    PlaceCore14(model, 4);
    return model;
}

DeviceModel GenericCore12(std::uint16_t programTop) {
    DeviceModel model;
    model.Name = "generic";
    model.Core = CoreFamilyKind::Baseline12;
    model.ProgramTop = programTop;
    model.PortMask = {0x0F, 0xFF, 0, 0, 0};
    model.BankedFile12 = programTop >= 0x7FF;
    model.FsrUnusedBits = model.BankedFile12 ? 0x80 : 0xE0;
    PlaceCore12(model);
    PlaceRam(model, 0x07, model.BankedFile12 ? 0x7F : 0x1F);
    MirrorBanks12(model);
    return model;
}

DeviceModel ModelFromDeviceInfo(const std::string& name, const orb::app::DeviceInfo& info) {
    DeviceModel model;
    model.Name = name;
    // A family number that names no core is taken for the 14-bit core.
    model.Core = info.Family.value_or(CoreFamilyKind::MidRange14);
    const bool core12 = model.Core == CoreFamilyKind::Baseline12;
    const PeripheralFeatures* found = FindPeripheralFeatures(name);
    const PeripheralFeatures features = found ? *found : DefaultPeripheralFeatures(core12);
    model.PortMask = features.Ports;
    FinishCommon(model, info);
    model.EepromBytes =
        info.EepromSize == 0
            ? 0
            : static_cast<std::uint16_t>(std::min<unsigned>(info.EepromSize + 1u, MaxEepromBytes));
    model.EepromInterrupt = features.EepromInterrupt;
    const int banks = features.Banks == 4 ? 4 : 2;

    if (core12) {
        model.BankedFile12 = info.RamEnd > 0x1F;
        model.FsrUnusedBits = model.BankedFile12 ? 0x80 : 0xE0;
        PlaceCore12(model);
    } else {
        PlaceCore14(model, banks);
        PlacePorts14(model, banks);
    }

    // The table's own registers: known names get their behaviour, every other one holds
    // what is written. The 12-bit core's registers outside the file give their addresses.
    for (const orb::app::SpecialRegister& reg : info.Registers) {
        if (reg.Name.empty()) {
            break;
        }
        if (reg.Name[0] == '+') {
            break; // the entries after the marker are 16-bit views of the registers above
        }
        const std::string upper = Upper(reg.Name);
        if (core12 && reg.Address >= 0x80) {
            if (upper == "W") {
                model.Outside.W = reg.Address;
            } else if (upper == "OPTION") {
                model.Outside.Option = reg.Address;
            } else if (upper == "TRISA" || upper == "TRISB" || upper == "TRISC") {
                model.Outside.Tris[static_cast<std::size_t>(upper[4] - 'A')] = reg.Address;
            }
            continue;
        }
        if (reg.Address >= (core12 ? 0x80 : DataAddressCount)) {
            continue;
        }
        const NamedKind* known = FindKnown(upper);
        if (known == nullptr) {
            const std::optional<PeripheralRegister> peripheral =
                core12 ? std::nullopt : FindPeripheralRegister(upper);
            if (peripheral) {
                Place(model, reg.Address, RegisterKind::Peripheral,
                      static_cast<std::uint8_t>(*peripheral));
            } else {
                Place(model, reg.Address, RegisterKind::Ram);
            }
            continue;
        }
        RegisterKind kind = known->Kind;
        if (core12 && (kind == RegisterKind::Tris || kind == RegisterKind::OptionReg ||
                       kind == RegisterKind::Pclath || kind == RegisterKind::Intcon)) {
            kind = RegisterKind::Ram;
        }
        if (kind == RegisterKind::Port || kind == RegisterKind::Tris) {
            if (model.PortMask[known->Port] == 0) {
                model.PortMask[known->Port] = 0xFF;
            }
        }
        if ((kind == RegisterKind::EeData || kind == RegisterKind::EeAdr ||
             kind == RegisterKind::EeCon1 || kind == RegisterKind::EeCon2) &&
            model.EepromBytes == 0) {
            kind = RegisterKind::Ram;
        }
        if (kind == RegisterKind::PeripheralFlags) {
            auto& pair = known->Port < 2 ? model.Pir : model.Pie;
            pair[known->Port & 1] = reg.Address;
            Place(model, reg.Address, kind, known->Port);
            continue;
        }
        Place(model, reg.Address, kind, known->Port);
    }

    PlaceRam(model, info.RamStart, info.RamEnd);
    PlaceRam(model, info.Ram1Start, info.Ram1End);
    if (!core12) {
        bool adc = false;
        for (const RegisterRoute& route : model.Routes) {
            adc = adc || (route.Kind == RegisterKind::Peripheral &&
                          route.Port == static_cast<std::uint8_t>(PeripheralRegister::AdCon0));
        }
        model.AdcInterrupt = adc && model.Pir[0] == 0;
        model.ParallelSlavePort = HasParallelSlavePort(name);
    }
    if (core12) {
        MirrorBanks12(model);
        return model;
    }
    if (features.MirrorGpr && info.RamStart != 0) {
        for (std::uint32_t a = info.RamStart; a <= info.RamEnd && a + 0x80 < 0x100; ++a) {
            if (model.Routes[a + 0x80].Kind == RegisterKind::Unimplemented) {
                model.Routes[a + 0x80] = model.Routes[a];
            }
        }
    }
    if (banks == 2) {
        for (std::uint16_t a = 0x100; a < DataAddressCount; ++a) {
            model.Routes[a] = model.Routes[a - 0x100];
        }
    }
    return model;
}

} // namespace sim
