// The special registers of the on-chip peripherals, as the device model routes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sim {

enum class PeripheralRegister : std::uint8_t {
    Tmr1L,
    Tmr1H,
    T1Con,
    Tmr2,
    T2Con,
    Pr2,
    Ccpr1L,
    Ccpr1H,
    Ccp1Con,
    Ccpr2L,
    Ccpr2H,
    Ccp2Con,
    TxSta,
    RcSta,
    TxReg,
    RcReg,
    SpBrg,
    AdCon0,
    AdCon1,
    AdRes,
    CmCon,
    VrCon,
    SspBuf,
    SspCon,
    SspStat,
    SspAdd,
};
inline constexpr std::size_t PeripheralRegisterCount = 26;

// The register of a DEVICE.TBL name in capitals ("TMR1L"), if it is a peripheral's.
std::optional<PeripheralRegister> FindPeripheralRegister(std::string_view upper);

} // namespace sim
