// The on-chip peripherals of one device, wired together as on the chip: TMR1 is the time
// base of capture and compare, TMR2 that of PWM and of the SPI master's slowest clock, a
// compare's special event trigger resets TMR1 and starts the A/D converter. The core reaches
// them through their registers, the PIR flags, the port reads they change and the pins driven
// from outside; they tell it the earliest time one of them next needs to act (Deadline), and
// do nothing in between, so a program that uses none pays nothing for them.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/peripherals/adc.h"
#include "sim/peripherals/bus.h"
#include "sim/peripherals/ccp.h"
#include "sim/peripherals/comparator.h"
#include "sim/peripherals/psp.h"
#include "sim/peripherals/registers.h"
#include "sim/peripherals/ssp.h"
#include "sim/peripherals/timer1.h"
#include "sim/peripherals/timer2.h"
#include "sim/peripherals/usart.h"

namespace sim {

struct DeviceModel;
struct CoreTiming;

class PeripheralSet {
public:
    using PortArray = std::array<std::uint8_t, 5>;
    PeripheralSet(const PortArray& latch, const PortArray& tris, const PortArray& pins);
    PeripheralSet(const PeripheralSet&) = delete;
    PeripheralSet& operator=(const PeripheralSet&) = delete;

    // The units the device's registers name.
    void Configure(const DeviceModel& model, const CoreTiming& timing, std::uint64_t now);
    void Reset(bool powerOn, std::uint64_t now);

    // Register access in cycle now; consume: a read by the program (RCREG, SSPBUF and CMCON
    // reads have side effects), not by the host.
    std::uint8_t Read(PeripheralRegister reg, std::uint64_t now, bool consume);
    void Write(PeripheralRegister reg, std::uint8_t value, std::uint64_t now);
    // PIR1 (0) and PIR2 (1). TXIF and RCIF follow the USART and cannot be written.
    std::uint8_t Pir(std::size_t index, std::uint64_t now);
    // PIR1 | PIR2 << 8 as they stand, without looking at what fell due.
    std::uint16_t AllFlags() const { return bus_.Flags; }
    void WritePir(std::size_t index, std::uint8_t value, std::uint64_t now);
    // The 16C71 family's A/D flag (ADCON0 bit 1), enabled by INTCON bit 6.
    bool AdcFlag() const { return bus_.Flags & FlagAd; }

    // Ports whose reads or writes a peripheral changes.
    bool Hooks(std::size_t port) const { return hooked_[port]; }
    // value is the port as the latch and the pins give it.
    std::uint8_t PortRead(std::size_t port, std::uint8_t value, std::uint64_t now, bool consume);
    // The program wrote the port's latch or its TRIS register in cycle now; true when a flag
    // rose (a comparator input the pin drives changed its output).
    bool PortWritten(std::size_t port, std::uint64_t now);
    bool DirectionWritten(std::size_t port, std::uint64_t now);
    // TRISE bits 7-4 on parts with a parallel slave port (else 0).
    std::uint8_t TrisEStatus() const { return psp_ ? psp_->Status() : 0; }
    void WriteTrisE(std::uint8_t value);

    // The pins whose levels are watched (a trace probe wired to them), by port. Every change
    // of a watched pin's level is kept with its time, edges driven by a module included:
    // those get deadlines of their own, and only while their pin is watched.
    void WatchPins(const PortArray& masks, std::uint64_t now);
    bool Watching() const { return watching_; }
    // The latch, the direction or an outside level of a port changed in cycle now; the pins
    // show it from cycle from on.
    void PinsTouched(std::uint64_t now, std::uint64_t from);
    struct PinLevelChange {
        std::uint64_t At;
        std::uint8_t Port;
        std::uint8_t Levels; // the watched pins of the port from At on
    };
    // The changes since the last call, in time order.
    void TakePinChanges(std::vector<PinLevelChange>& out);

    // Inputs from outside at now: a pin's new digital level (already in the core's pins),
    // and a pin's voltage.
    void PinChanged(std::size_t port, int bit, bool high, std::uint64_t now);
    void SetVolts(std::size_t port, int bit, double volts, std::uint64_t now);
    double Vdd() const { return bus_.Vdd; }

    const Usart* SerialPort() const { return usart_ ? &*usart_ : nullptr; }
    const Ssp* SynchronousPort() const { return ssp_ ? &*ssp_ : nullptr; }
    // What the outside sends at at: a character to the USART's receiver, a byte to the SSP
    // (the slave's answer, or a transfer of the outside master), a write or a read strobe of
    // the parallel slave port. Parts without the unit ignore it. atSlaveClock: in the slave
    // modes the outside master clocks it at the slave clock (a terminal's bytes), one byte
    // time after the one before, rather than at at.
    void SerialInput(SerialCharacter character, std::uint64_t at, bool atSlaveClock = false);
    void SpiInput(std::uint8_t value, std::uint64_t at, bool atSlaveClock = false);
    // A transaction of the outside I2C master from at on (or after the one before).
    void I2cInput(const I2cTransaction& transaction, std::uint64_t at);
    void ParallelWrite(std::uint8_t value, std::uint64_t at);
    void ParallelRead(std::uint64_t at);
    // What the USART and the SSP sent since the last call, oldest first.
    void TakeSerialOutput(std::vector<std::uint16_t>& out);
    void TakeSpiOutput(std::vector<std::uint8_t>& out);
    // The I2C transactions ended since the last call (see Ssp::TakeTranscripts).
    void TakeI2cTranscripts(std::vector<std::string>& out);

    void Sleep(std::uint64_t now);
    void Wake(std::uint64_t now);

    // The earliest time a unit needs to act; Advance acts on everything due by now, in
    // order of time.
    std::uint64_t Deadline() const { return due_; }
    void Advance(std::uint64_t now) {
        if (due_ <= now) {
            AdvanceDue(now);
        }
    }
    // The earliest time a flag rose since the last call (NeverDue: none).
    std::uint64_t TakeFlagRise() { return std::exchange(bus_.FlagRoseAt, NeverDue); }

private:
    // The units in the order they act at one time, timers before the modules they clock.
    enum Unit : unsigned {
        UnitTimer1,
        UnitTimer2,
        UnitCcp1,
        UnitCcp2,
        UnitUsart,
        UnitAdc,
        UnitComparators,
        UnitSsp,
        UnitPsp,
        UnitCount
    };
    using UnitMask = std::uint16_t;
    static constexpr UnitMask AllUnits = (1u << UnitCount) - 1;
    static constexpr UnitMask Bit(Unit unit) { return static_cast<UnitMask>(1u << unit); }
    // Calls f(unit, index) with every unit of units the part has, in Unit order.
    template <typename F> void ForEachUnitIn(UnitMask units, F&& f) {
        for (units &= built_; units != 0; units &= static_cast<UnitMask>(units - 1)) {
            switch (static_cast<Unit>(std::countr_zero(units))) {
            case UnitTimer1:
                f(*timer1_, UnitTimer1);
                break;
            case UnitTimer2:
                f(*timer2_, UnitTimer2);
                break;
            case UnitCcp1:
                f(*ccp1_, UnitCcp1);
                break;
            case UnitCcp2:
                f(*ccp2_, UnitCcp2);
                break;
            case UnitUsart:
                f(*usart_, UnitUsart);
                break;
            case UnitAdc:
                f(*adc_, UnitAdc);
                break;
            case UnitComparators:
                f(*comparators_, UnitComparators);
                break;
            case UnitSsp:
                f(*ssp_, UnitSsp);
                break;
            case UnitPsp:
                f(*psp_, UnitPsp);
                break;
            case UnitCount:
                break;
            }
        }
    }
    // Calls f with every unit the part has.
    template <typename F> void ForEachUnit(F&& f) {
        ForEachUnitIn(AllUnits, [&](auto& unit, Unit) { f(unit); });
    }
    static Unit UnitOf(PeripheralRegister reg);
    void AdvanceDue(std::uint64_t now);
    // After a change of the units: their deadlines again (the compare deadlines follow TMR1
    // and CCPRx), and the set's, the earliest of all. Changed: after a change of any.
    void Refresh(UnitMask units, std::uint64_t now);
    void Changed(std::uint64_t now) { Refresh(AllUnits, now); }
    void SpecialEvent(std::uint64_t at);
    void Timer1Edge(bool rising, std::uint64_t now);
    // value with the pins the modules drive replaced by their levels at now.
    std::uint8_t Drive(std::size_t port, std::uint8_t value, std::uint64_t now);
    // The levels of the port's pins: the latch on outputs, the outside on inputs, the modules
    // where they drive.
    std::uint8_t PinLevels(std::size_t port, std::uint64_t now);
    // Keeps a change of the watched pins' levels at now, dated from.
    void NoteWatched(std::uint64_t now, std::uint64_t from);
    // A port pin the program drives may be a comparator input: its level counts from the
    // cycle after the write. True when a flag rose.
    bool DrivenLevelChanged(std::size_t port, std::uint64_t now);

    PeripheralBus bus_;
    std::optional<Timer1> timer1_;
    std::optional<Timer2> timer2_;
    std::optional<Ccp> ccp1_;
    std::optional<Ccp> ccp2_;
    std::optional<Usart> usart_;
    std::optional<AdConverter> adc_;
    std::optional<Comparators> comparators_;
    std::optional<Ssp> ssp_;
    std::optional<ParallelSlavePort> psp_;
    Ccp* adcTrigger_ = nullptr; // the CCP whose special event starts a conversion
    std::uint16_t readOnlyFlags_ = 0;
    std::array<bool, 5> hooked_{};
    // Each unit's deadline as of its last refresh, and the units a change of one can move
    // (itself, the modules a timer clocks, what a compare's special event resets or starts).
    std::array<std::uint64_t, UnitCount> deadlines_{};
    std::array<UnitMask, UnitCount> groups_{};
    UnitMask built_ = 0; // the units the part has
    std::uint64_t due_ = NeverDue;
    PortArray watched_{};
    PortArray watchedLevels_{};
    bool watching_ = false;
    std::vector<PinLevelChange> pinChanges_;
};

} // namespace sim
