#include "sim/peripherals/peripheral_set.h"

#include <algorithm>
#include <bitset>
#include <initializer_list>
#include <type_traits>

#include "sim/core.h"
#include "sim/device_model.h"

namespace sim {

namespace {

constexpr PinId T1ckiPin{2, 0};
constexpr std::size_t PortA = 0;
constexpr std::size_t PortC = 2;
constexpr std::size_t PortD = 3;
constexpr std::size_t PortE = 4;

std::uint8_t Replace(std::uint8_t value, std::uint8_t bit, bool high) {
    return static_cast<std::uint8_t>(high ? value | (1u << bit) : value & ~(1u << bit));
}

// value with the pins of mask taken from levels.
std::uint8_t Overlay(std::uint8_t value, std::uint8_t mask, std::uint8_t levels) {
    return static_cast<std::uint8_t>((value & ~mask) | (levels & mask));
}

} // namespace

PeripheralSet::PeripheralSet(const PortArray& latch, const PortArray& tris, const PortArray& pins) {
    bus_.Latch = &latch;
    bus_.Tris = &tris;
    bus_.Pins = &pins;
}

void PeripheralSet::Configure(const DeviceModel& model, const CoreTiming& timing,
                              std::uint64_t now) {
    std::bitset<PeripheralRegisterCount> present;
    for (const RegisterRoute& route : model.Routes) {
        if (route.Kind == RegisterKind::Peripheral) {
            present.set(route.Port);
        }
    }
    // A unit is there when any of its registers is (DEVICE.TBL can be edited).
    auto has = [&](std::initializer_list<PeripheralRegister> regs) {
        return std::any_of(regs.begin(), regs.end(), [&](PeripheralRegister reg) {
            return present.test(static_cast<std::size_t>(reg));
        });
    };
    using enum PeripheralRegister;
    timer1_.reset();
    timer2_.reset();
    ccp1_.reset();
    ccp2_.reset();
    usart_.reset();
    adc_.reset();
    comparators_.reset();
    ssp_.reset();
    psp_.reset();
    adcTrigger_ = nullptr;
    bus_.Vdd = timing.Vdd;
    const bool ccp1 = has({Ccpr1L, Ccpr1H, Ccp1Con});
    const bool ccp2 = has({Ccpr2L, Ccpr2H, Ccp2Con});
    const bool ssp = has({SspBuf, SspCon, SspStat, SspAdd});
    if (ccp1 || ccp2 || has({Tmr1L, Tmr1H, T1Con})) {
        timer1_.emplace(bus_);
        timer1_->Configure(timing.OscillatorHz, timing.Timer1CrystalHz);
    }
    if (ccp1 || ccp2 || ssp || has({Tmr2, T2Con, Pr2})) {
        timer2_.emplace(bus_);
    }
    if (ccp1) {
        ccp1_.emplace(bus_, *timer1_, *timer2_, FlagCcp1, PinId{2, 2});
    }
    if (ccp2) {
        ccp2_.emplace(bus_, *timer1_, *timer2_, FlagCcp2, PinId{2, 1});
    }
    if (has({TxSta, RcSta, TxReg, RcReg, SpBrg})) {
        usart_.emplace(bus_);
        usart_->Configure(timing.OscillatorHz, timing.SlaveClockHz);
    }
    if (has({AdCon0, AdCon1, AdRes})) {
        const unsigned channels = model.AdcInterrupt || model.Name == "715" ? 4u
                                  : model.PortMask[PortE] != 0              ? 8u
                                                                            : 5u;
        adc_.emplace(bus_, channels, model.AdcInterrupt);
        adc_->Configure(timing.OscillatorHz);
        // The special event trigger of the part's last CCP starts a conversion.
        adcTrigger_ = ccp2_ ? &*ccp2_ : ccp1_ ? &*ccp1_ : nullptr;
    }
    if (has({CmCon, VrCon})) {
        comparators_.emplace(bus_);
    }
    if (ssp) {
        ssp_.emplace(bus_, *timer2_);
        ssp_->Configure(timing.OscillatorHz, timing.SlaveClockHz);
    }
    if (model.ParallelSlavePort) {
        psp_.emplace(bus_);
    }
    // A unit moves itself; a timer also moves the modules it clocks, a compare TMR1 (its
    // special event clears it) and the A/D converter (which the event starts).
    deadlines_.fill(NeverDue);
    for (unsigned unit = 0; unit < UnitCount; ++unit) {
        groups_[unit] = Bit(static_cast<Unit>(unit));
    }
    const UnitMask clocked1 = Bit(UnitCcp1) | Bit(UnitCcp2);
    groups_[UnitTimer1] |= clocked1;
    groups_[UnitTimer2] |= clocked1 | Bit(UnitSsp);
    groups_[UnitCcp1] |= groups_[UnitTimer1] | Bit(UnitAdc);
    groups_[UnitCcp2] |= groups_[UnitTimer1] | Bit(UnitAdc);
    const auto bit = [](const auto& unit, Unit index) { return unit ? Bit(index) : 0; };
    built_ = static_cast<UnitMask>(
        bit(timer1_, UnitTimer1) | bit(timer2_, UnitTimer2) | bit(ccp1_, UnitCcp1) |
        bit(ccp2_, UnitCcp2) | bit(usart_, UnitUsart) | bit(adc_, UnitAdc) |
        bit(comparators_, UnitComparators) | bit(ssp_, UnitSsp) | bit(psp_, UnitPsp));
    for (UnitMask& group : groups_) {
        group &= built_;
    }
    readOnlyFlags_ = usart_ ? FlagTx | FlagRc : 0;
    hooked_.fill(false);
    hooked_[PortA] = adc_ || comparators_;
    hooked_[PortC] = timer1_ || usart_ || ssp_;
    hooked_[PortD] = psp_.has_value();
    hooked_[PortE] = adc_ && model.PortMask[PortE] != 0;
    Reset(true, now);
}

void PeripheralSet::Reset(bool powerOn, std::uint64_t now) {
    ForEachUnit([&](auto& unit) {
        if constexpr (requires { unit.Reset(powerOn, now); }) {
            unit.Reset(powerOn, now);
        } else if constexpr (requires { unit.Reset(now); }) {
            unit.Reset(now);
        } else {
            unit.Reset();
        }
    });
    bus_.Flags = 0; // PIR1 and PIR2 clear on every reset
    bus_.FlagRoseAt = NeverDue;
    Changed(now);
}

PeripheralSet::Unit PeripheralSet::UnitOf(PeripheralRegister reg) {
    using enum PeripheralRegister;
    switch (reg) {
    case Tmr1L:
    case Tmr1H:
    case T1Con:
        return UnitTimer1;
    case Tmr2:
    case T2Con:
    case Pr2:
        return UnitTimer2;
    case Ccpr1L:
    case Ccpr1H:
    case Ccp1Con:
        return UnitCcp1;
    case Ccpr2L:
    case Ccpr2H:
    case Ccp2Con:
        return UnitCcp2;
    case TxSta:
    case RcSta:
    case TxReg:
    case RcReg:
    case SpBrg:
        return UnitUsart;
    case AdCon0:
    case AdCon1:
    case AdRes:
        return UnitAdc;
    case CmCon:
    case VrCon:
        return UnitComparators;
    case SspBuf:
    case SspCon:
    case SspStat:
    case SspAdd:
        return UnitSsp;
    }
    return UnitPsp;
}

std::uint8_t PeripheralSet::Read(PeripheralRegister reg, std::uint64_t now, bool consume) {
    Advance(now);
    using enum PeripheralRegister;
    switch (reg) {
    case Tmr1L:
        return timer1_->ReadLow(now);
    case Tmr1H:
        return timer1_->ReadHigh(now);
    case T1Con:
        return timer1_->Control();
    case Tmr2:
        return timer2_->Read(now);
    case T2Con:
        return timer2_->Control();
    case Pr2:
        return timer2_->Period();
    case Ccpr1L:
        return ccp1_->ReadLow();
    case Ccpr1H:
        return ccp1_->ReadHigh(now);
    case Ccp1Con:
        return ccp1_->Control();
    case Ccpr2L:
        return ccp2_->ReadLow();
    case Ccpr2H:
        return ccp2_->ReadHigh(now);
    case Ccp2Con:
        return ccp2_->Control();
    case TxSta:
        return usart_->ReadTxStatus();
    case RcSta:
        return usart_->ReadRxStatus();
    case TxReg:
        return usart_->ReadTxRegister();
    case RcReg:
        return usart_->ReadRxRegister(now, consume);
    case SpBrg:
        return usart_->ReadBaud();
    case AdCon0:
        return adc_->ReadControl();
    case AdCon1:
        return adc_->ReadConfig();
    case AdRes:
        return adc_->ReadResult();
    case CmCon:
        return comparators_->ReadControl(consume);
    case VrCon:
        return comparators_->ReadReference();
    case SspBuf:
        return ssp_->ReadBuffer(consume);
    case SspCon:
        return ssp_->ReadControl();
    case SspStat:
        return ssp_->ReadStatus();
    case SspAdd:
        return ssp_->ReadAddress();
    }
    return 0;
}

void PeripheralSet::Write(PeripheralRegister reg, std::uint8_t value, std::uint64_t now) {
    Advance(now);
    using enum PeripheralRegister;
    switch (reg) {
    case Tmr1L:
        timer1_->WriteLow(value, now);
        break;
    case Tmr1H:
        timer1_->WriteHigh(value, now);
        break;
    case T1Con:
        timer1_->WriteControl(value, now);
        break;
    case Tmr2:
        timer2_->Write(value, now);
        break;
    case T2Con:
        timer2_->WriteControl(value, now);
        break;
    case Pr2:
        timer2_->WritePeriod(value, now);
        break;
    case Ccpr1L:
        ccp1_->WriteLow(value, now);
        break;
    case Ccpr1H:
        ccp1_->WriteHigh(value, now);
        break;
    case Ccp1Con:
        ccp1_->WriteControl(value, now);
        break;
    case Ccpr2L:
        ccp2_->WriteLow(value, now);
        break;
    case Ccpr2H:
        ccp2_->WriteHigh(value, now);
        break;
    case Ccp2Con:
        ccp2_->WriteControl(value, now);
        break;
    case TxSta:
        usart_->WriteTxStatus(value, now);
        break;
    case RcSta:
        usart_->WriteRxStatus(value, now);
        break;
    case TxReg:
        usart_->WriteTxRegister(value, now);
        break;
    case RcReg:
        break; // read-only
    case SpBrg:
        usart_->WriteBaud(value, now);
        break;
    case AdCon0:
        adc_->WriteControl(value, now);
        break;
    case AdCon1:
        adc_->WriteConfig(value);
        break;
    case AdRes:
        adc_->WriteResult(value);
        break;
    case CmCon:
        comparators_->WriteControl(value, now);
        break;
    case VrCon:
        comparators_->WriteReference(value, now);
        break;
    case SspBuf:
        ssp_->WriteBuffer(value, now);
        break;
    case SspCon:
        ssp_->WriteControl(value, now);
        break;
    case SspStat:
        ssp_->WriteStatus(value);
        break;
    case SspAdd:
        ssp_->WriteAddress(value, now);
        break;
    }
    Refresh(groups_[UnitOf(reg)], now);
    NoteWatched(now, now + 1);
}

std::uint8_t PeripheralSet::Pir(std::size_t index, std::uint64_t now) {
    Advance(now);
    return static_cast<std::uint8_t>(bus_.Flags >> (8 * index));
}

void PeripheralSet::WritePir(std::size_t index, std::uint8_t value, std::uint64_t now) {
    Advance(now);
    const unsigned shift = 8 * static_cast<unsigned>(index);
    const std::uint16_t writable = static_cast<std::uint16_t>((0xFFu << shift) & ~readOnlyFlags_);
    bus_.Flags =
        static_cast<std::uint16_t>((bus_.Flags & ~writable) | ((value << shift) & writable));
    if (comparators_) {
        comparators_->Update(now + 1); // a mismatch that lasts sets CMIF again
    }
    Refresh(groups_[UnitComparators], now); // the flags alone move no deadline
    NoteWatched(now, now + 1);
}

std::uint8_t PeripheralSet::PortRead(std::size_t port, std::uint8_t value, std::uint64_t now,
                                     bool consume) {
    Advance(now);
    switch (port) {
    case PortA:
        if (adc_) {
            value &= static_cast<std::uint8_t>(~adc_->AnalogPins(PortA));
        }
        if (comparators_) {
            value &= static_cast<std::uint8_t>(~comparators_->AnalogPins());
        }
        return Drive(port, value, now);
    case PortC:
        if (timer1_ && (timer1_->Control() & 0x08)) {
            value &= 0xFC; // RC0 and RC1 carry the T1 oscillator's crystal
        }
        return Drive(port, value, now);
    case PortD:
        return psp_->Active() ? psp_->ReadPort(consume) : value;
    case PortE:
        return static_cast<std::uint8_t>(value & ~adc_->AnalogPins(PortE));
    default:
        return value;
    }
}

std::uint8_t PeripheralSet::Drive(std::size_t port, std::uint8_t value, std::uint64_t now) {
    const std::uint8_t tris = (*bus_.Tris)[port];
    if (port == PortA && comparators_) {
        value = Overlay(value, comparators_->DrivenPins() & ~tris, comparators_->DrivenLevels());
    }
    if (port == PortC) {
        for (std::optional<Ccp>* ccp : {&ccp1_, &ccp2_}) {
            if (*ccp && (*ccp)->DrivesPin() && bus_.IsOutput((*ccp)->Pin())) {
                value = Replace(value, (*ccp)->Pin().Bit, (*ccp)->OutputHigh(now));
            }
        }
        if (usart_) {
            // The USART takes its pins whatever TRISC says.
            value = Overlay(value, usart_->DrivenPins(), usart_->DrivenLevels(now));
        }
        if (ssp_) {
            value = Overlay(value, ssp_->DrivenPins(tris), ssp_->DrivenLevels(now));
        }
    }
    return value;
}

std::uint8_t PeripheralSet::PinLevels(std::size_t port, std::uint64_t now) {
    const std::uint8_t tris = (*bus_.Tris)[port];
    const auto value =
        static_cast<std::uint8_t>(((*bus_.Latch)[port] & ~tris) | ((*bus_.Pins)[port] & tris));
    return Drive(port, value, now);
}

void PeripheralSet::WatchPins(const PortArray& masks, std::uint64_t now) {
    Advance(now);
    watched_ = masks;
    watching_ = std::any_of(masks.begin(), masks.end(), [](std::uint8_t m) { return m != 0; });
    if (ccp1_) {
        ccp1_->WatchPin(watched_[PortC] & (1u << ccp1_->Pin().Bit));
    }
    if (ccp2_) {
        ccp2_->WatchPin(watched_[PortC] & (1u << ccp2_->Pin().Bit));
    }
    if (usart_) {
        usart_->WatchLines(watched_[PortC] & ((1u << Usart::TxPin.Bit) | (1u << Usart::RxPin.Bit)));
    }
    if (ssp_) {
        ssp_->WatchPins(watched_[PortC] & ((1u << Ssp::SckPin.Bit) | (1u << Ssp::SdoPin.Bit)));
    }
    // The levels as of now, each high pin as a change from low.
    pinChanges_.clear();
    watchedLevels_.fill(0);
    Changed(now);
    NoteWatched(now, now);
}

void PeripheralSet::PinsTouched(std::uint64_t now, std::uint64_t from) {
    if (watching_) {
        Advance(now);
        NoteWatched(now, from);
    }
}

void PeripheralSet::NoteWatched(std::uint64_t now, std::uint64_t from) {
    if (!watching_) {
        return;
    }
    for (std::size_t port = 0; port < watched_.size(); ++port) {
        if (watched_[port] == 0) {
            continue;
        }
        const std::uint8_t levels = PinLevels(port, now) & watched_[port];
        if (levels != watchedLevels_[port]) {
            watchedLevels_[port] = levels;
            pinChanges_.push_back({from, static_cast<std::uint8_t>(port), levels});
        }
    }
}

void PeripheralSet::TakePinChanges(std::vector<PinLevelChange>& out) {
    out.insert(out.end(), pinChanges_.begin(), pinChanges_.end());
    pinChanges_.clear();
}

bool PeripheralSet::PortWritten(std::size_t port, std::uint64_t now) {
    if (port == PortD && psp_->Active()) {
        psp_->PortWritten();
    }
    return DrivenLevelChanged(port, now);
}

bool PeripheralSet::DirectionWritten(std::size_t port, std::uint64_t now) {
    return DrivenLevelChanged(port, now);
}

bool PeripheralSet::DrivenLevelChanged(std::size_t port, std::uint64_t now) {
    if (port != PortA || !comparators_) {
        return false;
    }
    Advance(now);
    comparators_->Update(now + 1);
    return bus_.FlagRoseAt != NeverDue;
}

void PeripheralSet::WriteTrisE(std::uint8_t value) {
    if (psp_) {
        psp_->WriteStatus(value);
    }
}

void PeripheralSet::Timer1Edge(bool rising, std::uint64_t now) {
    if (!timer1_ || !timer1_->ClockEdge(rising, now)) {
        return;
    }
    for (std::optional<Ccp>* ccp : {&ccp1_, &ccp2_}) {
        if (*ccp && (*ccp)->Counted(now) && &**ccp == adcTrigger_) {
            SpecialEvent(now);
        }
    }
}

void PeripheralSet::PinChanged(std::size_t port, int bit, bool high, std::uint64_t now) {
    // Bits shifted in before now took the level before (the core already holds the new one).
    if (port == PortC && ssp_ && bit == Ssp::SdiPin.Bit) {
        ssp_->InputChanged(!high, now);
    }
    if (port == PortC && usart_ && bit == Usart::RxPin.Bit) {
        usart_->DataChanged(!high, now);
    }
    Advance(now);
    bus_.Volts[port][static_cast<std::size_t>(bit)] = high ? static_cast<float>(bus_.Vdd) : 0.0f;
    if (port == PortC) {
        if (bit == T1ckiPin.Bit) {
            Timer1Edge(high, now);
        }
        for (std::optional<Ccp>* ccp : {&ccp1_, &ccp2_}) {
            if (*ccp && (*ccp)->Pin().Bit == bit) {
                (*ccp)->PinEdge(high, now);
            }
        }
    }
    if (port == PortA && comparators_) {
        comparators_->Update(now);
    }
    Changed(now);
    NoteWatched(now, now);
}

void PeripheralSet::SetVolts(std::size_t port, int bit, double volts, std::uint64_t now) {
    Advance(now);
    bus_.Volts[port][static_cast<std::size_t>(bit)] = static_cast<float>(volts);
    if (port == PortA && comparators_) {
        comparators_->Update(now);
    }
    Changed(now);
    NoteWatched(now, now);
}

void PeripheralSet::SerialInput(SerialCharacter character, std::uint64_t at, bool atSlaveClock) {
    if (usart_) {
        Advance(at);
        usart_->Receive(character, at, atSlaveClock);
        Changed(at);
    }
}

void PeripheralSet::SpiInput(std::uint8_t value, std::uint64_t at, bool atSlaveClock) {
    if (ssp_) {
        Advance(at);
        ssp_->Receive(value, at, atSlaveClock);
        Changed(at);
    }
}

void PeripheralSet::I2cInput(const I2cTransaction& transaction, std::uint64_t at) {
    if (ssp_) {
        Advance(at);
        ssp_->I2cInput(transaction, at);
        Changed(at);
    }
}

void PeripheralSet::ParallelWrite(std::uint8_t value, std::uint64_t at) {
    if (psp_) {
        psp_->OutsideWrite(value, at);
    }
}

void PeripheralSet::ParallelRead(std::uint64_t at) {
    if (psp_) {
        psp_->OutsideRead(at);
    }
}

void PeripheralSet::TakeSerialOutput(std::vector<std::uint16_t>& out) {
    if (usart_) {
        usart_->TakeSent(out);
    }
}

void PeripheralSet::TakeSpiOutput(std::vector<std::uint8_t>& out) {
    if (ssp_) {
        ssp_->TakeSent(out);
    }
}

void PeripheralSet::TakeI2cTranscripts(std::vector<std::string>& out) {
    if (ssp_) {
        ssp_->TakeTranscripts(out);
    }
}

void PeripheralSet::Sleep(std::uint64_t now) {
    Advance(now);
    ForEachUnit([&](auto& unit) {
        if constexpr (requires { unit.Sleep(now); }) {
            unit.Sleep(now);
        }
    });
    Changed(now);
}

void PeripheralSet::Wake(std::uint64_t now) {
    Advance(now);
    ForEachUnit([&](auto& unit) {
        if constexpr (requires { unit.Wake(now); }) {
            unit.Wake(now);
        }
    });
    Changed(now);
}

void PeripheralSet::SpecialEvent(std::uint64_t at) {
    if (adc_) {
        adc_->Trigger(at);
    }
}

void PeripheralSet::Refresh(UnitMask units, std::uint64_t now) {
    if (units == 0) {
        return;
    }
    ForEachUnitIn(units, [&](auto& unit, Unit index) {
        if constexpr (requires { unit.Refresh(now); }) {
            unit.Refresh(now);
        }
        if constexpr (requires { unit.Deadline(); }) {
            deadlines_[index] = unit.Deadline();
        }
    });
    std::uint64_t due = NeverDue;
#pragma GCC unroll 16
    for (const std::uint64_t deadline : deadlines_) {
        due = std::min(due, deadline);
    }
    due_ = due;
}

void PeripheralSet::AdvanceDue(std::uint64_t now) {
    // One time at a time, so that what one unit does at t (a special event resetting TMR1)
    // happens before another unit looks past t: the units due act, then those they moved
    // look at their deadlines again.
    while (due_ <= now) {
        const std::uint64_t at = due_;
        UnitMask acting = 0;
#pragma GCC unroll 16
        for (unsigned unit = 0; unit < UnitCount; ++unit) {
            acting |=
                static_cast<UnitMask>(deadlines_[unit] <= at ? Bit(static_cast<Unit>(unit)) : 0);
        }
        UnitMask moved = 0;
        ForEachUnitIn(acting, [&](auto& unit, Unit index) {
            if constexpr (std::is_same_v<std::decay_t<decltype(unit)>, Ccp>) {
                if (unit.Advance(at) && &unit == adcTrigger_) {
                    SpecialEvent(at);
                }
            } else if constexpr (requires { unit.Advance(at); }) {
                unit.Advance(at);
            }
            moved |= groups_[index];
        });
        Refresh(moved, at);
        NoteWatched(at, at);
    }
}

} // namespace sim
