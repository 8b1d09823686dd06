#include "sim/peripherals/registers.h"

#include <utility>

namespace sim {

namespace {

using enum PeripheralRegister;

constexpr std::pair<std::string_view, PeripheralRegister> Names[] = {
    {"TMR1L", Tmr1L},     {"TMR1H", Tmr1H},   {"T1CON", T1Con},   {"TMR2", Tmr2},
    {"T2CON", T2Con},     {"PR2", Pr2},       {"CCPR1L", Ccpr1L}, {"CCPR1H", Ccpr1H},
    {"CCP1CON", Ccp1Con}, {"CCPR2L", Ccpr2L}, {"CCPR2H", Ccpr2H}, {"CCP2CON", Ccp2Con},
    {"TXSTA", TxSta},     {"RCSTA", RcSta},   {"TXREG", TxReg},   {"RCREG", RcReg},
    {"SPBRG", SpBrg},     {"ADCON0", AdCon0}, {"ADCON1", AdCon1}, {"ADRES", AdRes},
    {"CMCON", CmCon},     {"VRCON", VrCon},   {"SSPBUF", SspBuf}, {"SSPCON", SspCon},
    {"SSPSTAT", SspStat}, {"SSPADD", SspAdd},
};
static_assert(std::size(Names) == PeripheralRegisterCount);

} // namespace

std::optional<PeripheralRegister> FindPeripheralRegister(std::string_view upper) {
    for (const auto& [name, reg] : Names) {
        if (name == upper) {
            return reg;
        }
    }
    return std::nullopt;
}

} // namespace sim
