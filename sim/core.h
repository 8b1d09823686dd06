// The instruction-set core of the emulated PIC: 12-bit (PIC16C5x) or 14-bit (PIC16Cxx),
// with TMR0 and its prescaler, the watchdog, SLEEP, interrupts, data EEPROM, ports and the
// trace memory and cycle counter of the emulator. Program words are decoded once, when
// written; running allocates nothing. Not thread-safe: one owner drives it.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

#include "sim/device_model.h"
#include "sim/instruction_set.h"
#include "sim/peripherals/peripheral_set.h"

namespace sim {

inline constexpr std::size_t TraceCapacity = 16384;
inline constexpr std::uint16_t TraceNoInstruction = 0x8000; // a cycle without an instruction
inline constexpr std::size_t ProgramCapacity = 8192;

struct CoreTiming {
    double OscillatorHz = 4'000'000.0;
    double WatchdogSeconds = 0.018; // nominal time-out without postscaler
    double EepromWriteSeconds = 0.010;
    double Timer1CrystalHz = 32768.0; // the crystal on the T1 oscillator's pins
    double Vdd = 5.0;                 // the supply: the A/D's default reference, a high pin
    double SlaveClockHz = 100'000.0;  // the outside master's clock for a terminal's bytes
};

struct TraceEntry {
    std::uint16_t AddressWord = 0; // bits 0-13 address, bit 15 TraceNoInstruction
    std::uint8_t Probes = 0;
};

// A trace probe input wired to a port pin: the probe records the pin's level.
struct ProbeWire {
    std::uint8_t Probe = 0; // 0-7
    std::uint8_t Port = 0;  // 0 = A ... 4 = E
    std::uint8_t Bit = 0;
};

enum class StopReason { Budget, Breakpoint };

class Core {
public:
    explicit Core(const DeviceModel& model, const CoreTiming& timing = {});
    // The decoded program points into the core itself (and the peripherals at its ports).
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    const DeviceModel& Model() const { return model_; }
    CoreFamilyKind Kind() const { return model_.Core; }
    // Changes the device; program memory, EEPROM and breakpoints are kept.
    void SetModel(const DeviceModel& model);
    const CoreTiming& Timing() const { return timing_; }

    // Power-on reset: registers to their power-on state, PC to the reset vector.
    void PowerOnReset();
    // Reset from the MCLR input (the emulator's reset command).
    void Reset();

    void WriteProgram(std::uint16_t address, std::uint16_t word);
    std::uint16_t ReadProgram(std::uint16_t address) const;
    // Erased program memory: every word all ones.
    void ClearProgram();
    void SetBreakpoint(std::uint16_t address, bool on);
    bool HasBreakpoint(std::uint16_t address) const;
    void ClearBreakpoints();

    // Runs until at least cycles instruction cycles have passed (time asleep counts) or an
    // instruction at a breakpoint address has executed.
    StopReason Run(std::uint64_t cycles);
    // Executes one instruction and what falls due with it (an interrupt entry).
    void Step();

    std::uint16_t Pc() const { return pc_; }
    void SetPc(std::uint16_t pc);
    bool Sleeping() const { return sleeping_; }

    // Register access for the host: no side effects on reads, writes land directly (a PCL
    // write replaces the low byte of the PC only, INDF and EECON2 writes are ignored). Addresses
    // are data addresses of the core: 0x00-0x7F (12-bit, bank in bits 5-6) or 0x000-0x1FF.
    std::uint8_t PeekFile(std::uint16_t address) const;
    void PokeFile(std::uint16_t address, std::uint8_t value);
    std::uint8_t W() const { return w_; }
    void SetW(std::uint8_t value) { w_ = value; }
    std::uint8_t Option() const { return option_; }
    void SetOption(std::uint8_t value);
    std::uint8_t Tris(std::size_t port) const { return tris_[port]; }
    void SetTris(std::size_t port, std::uint8_t value);
    std::uint8_t PeekEeprom(std::uint16_t address) const;
    void PokeEeprom(std::uint16_t address, std::uint8_t value);

    // Levels driven onto input pins from outside: a digital level, or a voltage (which an
    // input buffer reads as high above VDD / 2).
    void SetPin(std::size_t port, int bit, bool high);
    void SetAnalogPin(std::size_t port, int bit, double volts);

    // The on-chip peripherals, for what reaches them from outside (serial bytes, SPI bytes,
    // parallel port strobes) and what they hand out. Taking them for a change makes the core
    // look at their deadlines again.
    PeripheralSet& Peripherals() {
        RequestEventCheck();
        return peripherals_;
    }
    const PeripheralSet& Peripherals() const { return peripherals_; }

    void SetWatchdogEnabled(bool on);
    bool WatchdogEnabled() const { return watchdogOn_; }

    // Cycle counter and trace: cycles since the last restart; one trace record per cycle,
    // the record of cycle n at ring index n modulo TraceCapacity.
    std::uint64_t Cycles() const { return cycles_; }
    // Cycles since power-up, asleep time included.
    std::uint64_t Now() const { return epoch_ + cycles_; }
    void RestartTrace();
    TraceEntry TraceAt(std::uint64_t cycle) const;
    // The trace probes' levels from the current cycle on (the wired ones excepted).
    void SetProbes(std::uint8_t probes);
    // Probes that record a pin's level instead, exact to the cycle; a pin the device lacks
    // reads low. Replaces the wires given before.
    void WireProbes(const std::vector<ProbeWire>& wires);

    std::uint16_t StackEntry(std::size_t level) const { return stack_[level]; }

private:
    // tableOnly: only sets handlerTable_ to the loop's handlers by dispatch index.
    template <CoreFamilyKind K, bool Single> StopReason RunLoop(bool tableOnly = false);
    // A program word as the run loop executes it: the decoded fields, its register
    // operand's route in each bank, its address (for the trace) and the code that runs it.
    struct Slot {
        const void* Code = nullptr; // the run loop's handler: plain, fused or breakpoint
        // A register instruction's route by bank (STATUS's RP bits, or FSR's bits 5-6); k in
        // Operand[0] for the others, a branch's target there (and more after it).
        std::array<std::uint16_t, 4> Operand{};
        std::uint16_t Address = 0;
        // Instruction boundaries from this one on that no handler looks at the events at:
        // the instructions that fall through in one cycle before the next branch or skip,
        // and 1 more when that one is a skip fused with the instruction after it.
        std::uint16_t Straight = 0;
        std::uint8_t File = 0;
        std::uint8_t Bit = 0;
        std::uint8_t Plain = 0; // the instruction alone
        bool Fused = false;     // Code runs it with the instruction after it
    };
    Slot& SlotAt(std::size_t address) { return slots_[address + 1]; }
    // Stores a decoded word with its register operand resolved for the device; Link then
    // chooses the handlers of it and of the word before.
    void Place(std::size_t address, const DecodedInstruction& decoded);
    // Chooses the handler the address runs in a run: its breakpoint, a skip fused with the
    // instruction after it, or the instruction alone.
    void Link(std::size_t address);
    // Straight of the address and of the run of instructions before it.
    void Measure(std::size_t address);
    void LinkAll();
    // The probe levels recorded with the trace record of cycle.
    std::uint8_t ProbesAt(std::uint64_t cycle) const;
    // The probe levels from the outside and the wired pins, kept from cycle on (or from the
    // latest change kept, when that is later).
    void RecordProbes(std::uint64_t cycle);
    // The watched pins' changes from the peripherals into the probe levels.
    void TakePinChanges();
    // The wires' pins watched on the current device.
    void WatchWiredPins();
    // A port's latch or direction changed in this cycle: the pin follows from the next.
    void PortTouched();

    std::uint8_t ReadFile(std::uint16_t address);
    // A peripheral's register (which: its PeripheralRegister) or PIR1, PIR2, PIE1, PIE2
    // (PeripheralRegisterCount + 0-3), as the program reads and writes them.
    std::uint8_t ReadPeripheral(unsigned which);
    void WritePeripheral(unsigned which, std::uint8_t value);
    // A port as a read sees it, peripherals included (consume: a read by the program).
    std::uint8_t ReadPort(std::size_t port, bool consume);
    void WriteFile(std::uint16_t address, std::uint8_t value, bool flagsFollow);
    std::uint16_t IndirectAddress() const;
    std::uint8_t PortValue(std::size_t port) const;
    void SetStatus(std::uint8_t value, std::uint8_t writable);
    void UpdateDirectBase();
    void ExtraCycle();
    template <CoreFamilyKind K> void Push(std::uint16_t value);
    template <CoreFamilyKind K> std::uint16_t Pop();
    void JumpPcl(std::uint8_t low);

    // Time-driven peripherals.
    bool HandleEvents();
    // The events due by at when no deadline of the core itself is (at < coreDue_): the
    // peripherals', and the interrupt requests they leave. True when the interrupt is
    // entered at at.
    bool PeripheralEvents(std::uint64_t at);
    // The interrupt request at now, recognised when it is new: true when the instruction in
    // progress has completed and the vector is to be entered. A request that went away is
    // forgotten.
    bool RequestDue(std::uint64_t now);
    void Reschedule();
    void RequestEventCheck() {
        nextEvent_ = 0;
        timedDue_ = 0;
        coreDue_ = 0;
    }
    // After a write to a peripheral's register: the check comes when one of them falls due,
    // or at once when an interrupt is now requested.
    void PeripheralsWritten();
    int PrescalerShift() const; // TMR0 prescaler as a power of two
    void SyncTmr0();
    // TMR0 increments since it was last made exact, and its value now.
    std::uint64_t Tmr0Increments() const;
    std::uint8_t Tmr0Value() const;
    void WriteTmr0(std::uint8_t value);
    std::uint64_t WatchdogDeadline() const;
    void ClearWatchdog();
    void WatchdogTimeout();
    void WriteEecon1(std::uint8_t value);
    void WriteEecon2(std::uint8_t value);
    void FinishEepromWrite();
    // The write in progress has reached its end (its event check may not have come yet).
    bool EepromWriteDone() const { return eeWriting_ && Now() >= eeDone_; }
    bool InterruptPending() const;
    // The pending interrupt is taken: its vector runs latency cycles after risen (the
    // first form times a flag from the cycle it rose in).
    void RecogniseInterrupt(std::uint64_t now);
    void RecogniseInterrupt(std::uint64_t risen, std::uint64_t latency);
    void EnterInterrupt(std::uint64_t dummyCycles);
    void EnterSleep();
    void Wake();
    void RaisePortBChange();
    void ResetRegisters(bool powerOn);

    DeviceModel model_;
    CoreTiming timing_;
    std::uint16_t pcMask_ = 0x1FF;
    std::uint16_t resetVector_ = 0;

    // Decoded words up to pcMask_ (address a in slot a + 1), then two slots that take the PC
    // from the end of the memory to its start (a skip at the last address goes two past it).
    // Slot 0 only gives the loop a valid place just before address 0.
    std::array<Slot, ProgramCapacity + 3> slots_{};
    const void* const* handlerTable_ = nullptr; // the run loop's handlers of the core kind
    char* jumpBase_ = nullptr;                  // the run loop's jumpBase
    // The next event, the time and the PC as a write out of the run loop found them.
    struct CallOut {
        std::uint64_t Event = 0;
        std::uint64_t Cycle = 0;
        std::uint16_t Pc = 0;
    } callOut_;
    // A slot whose code the run loop replaced to stop where an event falls due.
    Slot* trapSlot_ = nullptr;
    const void* trapCode_ = nullptr;
    std::array<std::uint16_t, ProgramCapacity> words_{};
    std::bitset<ProgramCapacity> breakpoints_;

    std::array<std::uint8_t, DataAddressCount> ram_{};
    // Per data address: the RAM index of a plain register, or a marker for STATUS and for
    // the registers that need ReadFile and WriteFile.
    std::array<std::uint16_t, DataAddressCount> fastRoute_{};
    std::uint8_t fsrMask_ = 0xFF; // FSR bits that hold what is written
    std::uint8_t w_ = 0;
    std::uint8_t status_ = 0;
    std::uint8_t fsr_ = 0;
    std::uint8_t pclath_ = 0;
    std::uint8_t intcon_ = 0;
    std::uint8_t option_ = 0xFF;
    std::array<std::uint8_t, PortCount> latch_{};
    std::array<std::uint8_t, PortCount> tris_{};
    std::array<std::uint8_t, PortCount> pins_{};
    PeripheralSet peripherals_{latch_, tris_, pins_};
    // PIE1 and PIE2 as RAM indices, and the bits of PIR1 | PIR2 << 8 the part has with them.
    std::array<std::uint16_t, 2> pieAddress_{};
    std::uint16_t pieValid_ = 0;
    std::uint8_t portBSnapshot_ = 0; // RB7:RB4 as last read, for the change interrupt
    std::uint16_t directBase_ = 0;
    std::uint16_t pc_ = 0;
    std::uint16_t instructionPc_ = 0;
    std::array<std::uint16_t, 8> stack_{};
    std::uint8_t stackPointer_ = 0;
    bool sleeping_ = false;
    std::uint64_t interruptEntries_ = 0;
    // An interrupt request seen but not yet taken: the instruction in progress completes,
    // then dummy cycles follow until the vector's first instruction starts at
    // interruptVectorAt_. Both times in Now() terms; interruptRisenAt_ is the time just after
    // the cycle in which the request arose.
    bool interruptRecognised_ = false;
    std::uint64_t interruptRisenAt_ = 0;
    std::uint64_t interruptVectorAt_ = 0;
    // Now() just after the cycle in which a timed event (TMR0 overflow, EEPROM write done)
    // last raised its flag, until the next look at the interrupt requests: such a flag can
    // rise inside a two-cycle instruction.
    std::uint64_t flagRoseAt_ = std::numeric_limits<std::uint64_t>::max();
    bool stopAfter_ = false; // the instruction being executed is at a breakpoint

    // Time: cycles_ counts instruction cycles since the trace restart, epoch_ the cycles
    // before it and the time spent asleep; events are kept in Now() terms.
    std::uint64_t cycles_ = 0;
    std::uint64_t epoch_ = 0;
    std::uint64_t nextEvent_ = 0; // in cycles_ terms
    std::uint64_t sliceEnd_ = 0;  // in Now() terms
    // No timed event and no end of the slice before it (Now() terms), as of the last event
    // check and what moved a deadline since.
    std::uint64_t timedDue_ = 0;
    // The same for the deadlines of the core itself (TMR0, the watchdog, the EEPROM write, the
    // end of the slice), the peripherals' apart; 0 until the next full event check.
    std::uint64_t coreDue_ = 0;

    std::uint8_t tmr0_ = 0;
    std::uint64_t tmr0Sync_ = 0;  // Now() at which tmr0_ and prescaler_ were exact
    std::uint32_t prescaler_ = 0; // input ticks counted towards the next increment
    bool watchdogOn_ = false;
    std::uint64_t watchdogStart_ = 0;

    std::array<std::uint8_t, MaxEepromBytes> eeprom_{};
    std::uint8_t eeData_ = 0;
    std::uint8_t eeAdr_ = 0;
    std::uint8_t eeCon1_ = 0;
    std::uint8_t eeUnlock_ = 0; // 1 after 0x55, 2 after 0x55 0xAA written to EECON2
    bool eeWriting_ = false;
    std::uint64_t eeDone_ = 0;
    std::uint8_t eeWriteAddress_ = 0;
    std::uint8_t eeWriteData_ = 0;

    // One record per cycle (address and TraceNoInstruction). The run loop writes up to
    // TraceSlack records past the end before it folds them back to the start.
    static constexpr std::size_t TraceSlack = 8;
    std::array<std::uint16_t, TraceCapacity + TraceSlack> trace_{};
    // The probe levels apart from the trace: changes in cycle order, the oldest dropped once
    // a later one covers the whole trace memory.
    struct ProbeChange {
        std::uint64_t Cycle;
        std::uint8_t Probes;
    };
    std::deque<ProbeChange> probeChanges_;
    std::uint8_t probesBefore_ = 0; // levels before the first change kept
    std::uint8_t probes_ = 0;
    std::uint8_t outsideProbes_ = 0; // what --probes and the stimulus give
    std::vector<ProbeWire> probeWires_;
    std::array<std::uint8_t, PortCount> wiredPins_{}; // the watched pins' levels, by port
    std::vector<PeripheralSet::PinLevelChange> pinChanges_;
};

} // namespace sim
