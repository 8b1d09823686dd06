#include "sim/core.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sim {

namespace {

constexpr std::uint8_t FlagC = 0x01;
constexpr std::uint8_t FlagDC = 0x02;
constexpr std::uint8_t FlagZ = 0x04;
constexpr std::uint8_t StatusPD = 0x08;
constexpr std::uint8_t StatusTO = 0x10;

constexpr std::uint8_t IntcGie = 0x80;
constexpr std::uint8_t IntcBit6 = 0x40; // EEIE or PEIE
constexpr std::uint8_t IntcInte = 0x10;
constexpr std::uint8_t IntcT0if = 0x04;
constexpr std::uint8_t IntcIntf = 0x02;
constexpr std::uint8_t IntcRbif = 0x01;

constexpr std::uint8_t OptIntedg = 0x40;
constexpr std::uint8_t OptT0cs = 0x20;
constexpr std::uint8_t OptT0se = 0x10;
constexpr std::uint8_t OptPsa = 0x08;

constexpr std::uint8_t EeIf = 0x10;
constexpr std::uint8_t EeWrerr = 0x08;
constexpr std::uint8_t EeWren = 0x04;
constexpr std::uint8_t EeWr = 0x02;
constexpr std::uint8_t EeRd = 0x01;

// fastRoute_ entries: a RAM index below FastSpecial, else STATUS or any other register.
constexpr std::uint16_t FastSpecial = 0xFFFE;
constexpr std::uint16_t FastStatus = 0xFFFE;
constexpr std::uint16_t FastSlow = 0xFFFF;

constexpr std::uint64_t Never = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t TraceMask = TraceCapacity - 1;

// Instruction cycles from the end of the cycle in which an interrupt request arises to the
// start of the first instruction at the vector: the instruction in progress completes and
// the rest are dummy cycles (two after a one-cycle instruction, one after a two-cycle one,
// whose second cycle is already a flush). The data sheets give 3 for synchronous sources and
// 3-4 for asynchronous ones, the extra part being where in its cycle an edge arrives; pins
// change between cycles here, so every source has the lower figure.
constexpr std::uint64_t InterruptLatencyCycles = 3;
// On a wake-up from SLEEP the instruction after SLEEP runs, then one dummy cycle.
constexpr std::uint64_t WakeEntryCycles = 2;

std::uint16_t MaskFor(std::uint16_t top) {
    std::uint16_t mask = 1;
    while (mask < top) {
        mask = static_cast<std::uint16_t>((mask << 1) | 1);
    }
    return static_cast<std::uint16_t>(std::min<unsigned>(mask, ProgramCapacity - 1));
}

std::uint64_t SecondsToCycles(double seconds, double oscillatorHz) {
    const double cycles = std::round(seconds * oscillatorHz / 4.0);
    return cycles < 1.0 ? 1 : static_cast<std::uint64_t>(cycles);
}

} // namespace

Core::Core(const DeviceModel& model, const CoreTiming& timing) : model_(model), timing_(timing) {
    SetModel(model);
    ClearProgram();
    PowerOnReset();
}

void Core::SetModel(const DeviceModel& model) {
    const bool kindChanged = model.Core != model_.Core;
    model_ = model;
    pcMask_ = MaskFor(model.ProgramTop);
    resetVector_ =
        model.Core == CoreKind::Core12 ? static_cast<std::uint16_t>(model.ProgramTop & pcMask_) : 0;
    if (kindChanged) {
        for (std::size_t a = 0; a < ProgramCapacity; ++a) {
            Place(a, Decode(model_.Core, words_[a]));
        }
    }
    for (std::size_t a = 0; a < DataAddressCount; ++a) {
        const RegisterRoute& route = model_.Routes[a];
        if (route.Kind == RegisterKind::Ram && route.Mask == 0xFF) {
            fastRoute_[a] = route.Target;
        } else {
            fastRoute_[a] = route.Kind == RegisterKind::Status ? FastStatus : FastSlow;
        }
    }
    UpdateDirectBase();
    pc_ &= pcMask_;
    RequestEventCheck();
}

// --- reset ---------------------------------------------------------------------------

void Core::ResetRegisters(bool powerOn) {
    if (eeWriting_) {
        eeWriting_ = false;
        eeCon1_ |= EeWrerr;
    }
    eeCon1_ &= EeWrerr | EeIf;
    eeUnlock_ = 0;
    sleeping_ = false;
    pc_ = resetVector_;
    tris_.fill(0xFF);
    if (model_.Core == CoreKind::Core12) {
        status_ &= 0x1F; // page bits cleared
        option_ = 0x3F;
    } else {
        status_ &= 0x1F; // IRP, RP1, RP0 cleared
        pclath_ = 0;
        intcon_ &= IntcRbif;
        option_ = 0xFF;
        for (std::uint16_t reg : model_.Pir) {
            if (reg != 0) {
                ram_[reg] = 0;
            }
        }
        for (std::uint16_t reg : model_.Pie) {
            if (reg != 0) {
                ram_[reg] = 0;
            }
        }
    }
    if (powerOn) {
        status_ = StatusTO | StatusPD;
        ram_.fill(0);
        w_ = 0;
        fsr_ = 0;
        tmr0_ = 0;
        intcon_ = 0;
        eeCon1_ = 0;
        eeData_ = 0;
        eeAdr_ = 0;
        latch_.fill(0);
        stack_.fill(0);
        stackPointer_ = 0;
    }
    prescaler_ = 0;
    tmr0Sync_ = Now();
    interruptRecognised_ = false;
    ClearWatchdog();
    UpdateDirectBase();
    RequestEventCheck();
}

void Core::PowerOnReset() {
    ResetRegisters(true);
}

void Core::Reset() {
    const bool wasAsleep = sleeping_;
    ResetRegisters(false);
    if (wasAsleep) {
        status_ = static_cast<std::uint8_t>((status_ & ~StatusPD) | StatusTO);
    }
}

// --- program memory ---------------------------------------------------------------------

void Core::WriteProgram(std::uint16_t address, std::uint16_t word) {
    address &= ProgramCapacity - 1;
    word &= WordMask(model_.Core);
    words_[address] = word;
    Place(address, Decode(model_.Core, word));
}

void Core::Place(std::size_t address, DecodedInstruction decoded) {
    decoded.Break = program_[address].Break;
    decoded.Handler = decoded.Break ? BreakHandler : decoded.Plain;
    program_[address] = decoded;
}

std::uint16_t Core::ReadProgram(std::uint16_t address) const {
    return words_[address & (ProgramCapacity - 1)];
}

void Core::ClearProgram() {
    const std::uint16_t erased = WordMask(model_.Core);
    const DecodedInstruction decoded = Decode(model_.Core, erased);
    for (std::size_t a = 0; a < ProgramCapacity; ++a) {
        words_[a] = erased;
        Place(a, decoded);
    }
}

void Core::SetBreakpoint(std::uint16_t address, bool on) {
    DecodedInstruction& instruction = program_[address & (ProgramCapacity - 1)];
    instruction.Break = on;
    instruction.Handler = on ? BreakHandler : instruction.Plain;
}

bool Core::HasBreakpoint(std::uint16_t address) const {
    return program_[address & (ProgramCapacity - 1)].Break;
}

void Core::ClearBreakpoints() {
    for (DecodedInstruction& instruction : program_) {
        instruction.Break = false;
        instruction.Handler = instruction.Plain;
    }
}

void Core::SetPc(std::uint16_t pc) {
    pc_ = pc & pcMask_;
}

// --- data memory --------------------------------------------------------------------------

void Core::UpdateDirectBase() {
    if (model_.Core == CoreKind::Core14) {
        directBase_ = static_cast<std::uint16_t>((status_ & 0x60) << 2);
    } else {
        directBase_ = model_.BankedFile12 ? static_cast<std::uint16_t>(fsr_ & 0x60) : 0;
    }
}

std::uint16_t Core::IndirectAddress() const {
    if (model_.Core == CoreKind::Core14) {
        return static_cast<std::uint16_t>(((status_ & 0x80) << 1) | fsr_);
    }
    return static_cast<std::uint16_t>(fsr_ & (model_.BankedFile12 ? 0x7F : 0x1F));
}

std::uint8_t Core::PortValue(std::size_t port) const {
    const std::uint8_t tris = tris_[port];
    return static_cast<std::uint8_t>(((latch_[port] & ~tris) | (pins_[port] & tris)) &
                                     model_.PortMask[port]);
}

std::uint8_t Core::ReadFile(std::uint16_t address) {
    const RegisterRoute& route = model_.Routes[address];
    switch (route.Kind) {
    case RegisterKind::Ram:
    case RegisterKind::PeripheralFlags:
        return ram_[route.Target];
    case RegisterKind::Unimplemented:
        return 0;
    case RegisterKind::Indf: {
        const std::uint16_t target = IndirectAddress();
        if (model_.Routes[target].Kind == RegisterKind::Indf) {
            return 0;
        }
        return ReadFile(target);
    }
    case RegisterKind::Tmr0:
        return Tmr0Value();
    case RegisterKind::Pcl:
        return static_cast<std::uint8_t>(pc_);
    case RegisterKind::Status:
        return status_;
    case RegisterKind::Fsr:
        return static_cast<std::uint8_t>(fsr_ | model_.FsrUnusedBits);
    case RegisterKind::Port: {
        const std::uint8_t value = PortValue(route.Port);
        if (route.Port == 1 && model_.Core == CoreKind::Core14) {
            portBSnapshot_ = value;
        }
        return value;
    }
    case RegisterKind::Tris:
        return tris_[route.Port];
    case RegisterKind::Pclath:
        return pclath_;
    case RegisterKind::Intcon:
        return intcon_;
    case RegisterKind::OptionReg:
        return option_;
    case RegisterKind::EeData:
        return eeData_;
    case RegisterKind::EeAdr:
        return eeAdr_;
    case RegisterKind::EeCon1:
        return eeCon1_;
    case RegisterKind::EeCon2:
        return 0;
    }
    return 0;
}

void Core::SetStatus(std::uint8_t value, std::uint8_t writable) {
    status_ = static_cast<std::uint8_t>((status_ & ~writable) | (value & writable));
    UpdateDirectBase();
}

void Core::WriteFile(std::uint16_t address, std::uint8_t value, bool flagsFollow) {
    const RegisterRoute& route = model_.Routes[address];
    switch (route.Kind) {
    case RegisterKind::Ram:
        ram_[route.Target] = value & route.Mask;
        return;
    case RegisterKind::PeripheralFlags:
        ram_[route.Target] = value;
        RequestEventCheck();
        return;
    case RegisterKind::Unimplemented:
        return;
    case RegisterKind::Indf: {
        const std::uint16_t target = IndirectAddress();
        if (model_.Routes[target].Kind != RegisterKind::Indf) {
            WriteFile(target, value, flagsFollow);
        }
        return;
    }
    case RegisterKind::Tmr0:
        WriteTmr0(value);
        return;
    case RegisterKind::Pcl:
        JumpPcl(value);
        ExtraCycle();
        return;
    case RegisterKind::Status:
        // /TO and /PD are read-only; an instruction that sets flags keeps them to itself.
        SetStatus(value, flagsFollow ? 0xE0 : 0xE7);
        return;
    case RegisterKind::Fsr:
        fsr_ = value & route.Mask;
        UpdateDirectBase();
        return;
    case RegisterKind::Port:
        latch_[route.Port] = value & route.Mask;
        return;
    case RegisterKind::Tris:
        SetTris(route.Port, value);
        return;
    case RegisterKind::Pclath:
        pclath_ = value & 0x1F;
        return;
    case RegisterKind::Intcon:
        intcon_ = value;
        RequestEventCheck();
        return;
    case RegisterKind::OptionReg:
        SetOption(value);
        return;
    case RegisterKind::EeData:
        eeData_ = value;
        return;
    case RegisterKind::EeAdr:
        eeAdr_ = value;
        return;
    case RegisterKind::EeCon1:
        WriteEecon1(value);
        return;
    case RegisterKind::EeCon2:
        WriteEecon2(value);
        return;
    }
}

std::uint8_t Core::PeekFile(std::uint16_t address) const {
    if (address >= DataAddressCount) {
        return 0;
    }
    const RegisterRoute& route = model_.Routes[address];
    switch (route.Kind) {
    case RegisterKind::Indf: {
        const std::uint16_t target = IndirectAddress();
        return model_.Routes[target].Kind == RegisterKind::Indf ? 0 : PeekFile(target);
    }
    case RegisterKind::Port:
        return PortValue(route.Port);
    default:
        // Every other read is free of side effects.
        return const_cast<Core*>(this)->ReadFile(address);
    }
}

void Core::PokeFile(std::uint16_t address, std::uint8_t value) {
    if (address >= DataAddressCount) {
        return;
    }
    const RegisterRoute& route = model_.Routes[address];
    switch (route.Kind) {
    case RegisterKind::Indf:
    case RegisterKind::EeCon2:
        return;
    case RegisterKind::Pcl:
        pc_ = static_cast<std::uint16_t>(((pc_ & ~0xFF) | value) & pcMask_);
        return;
    case RegisterKind::Status:
        SetStatus(value, 0xFF);
        return;
    case RegisterKind::Tmr0:
        SyncTmr0();
        tmr0_ = value;
        tmr0Sync_ = Now();
        RequestEventCheck();
        return;
    case RegisterKind::EeCon1:
        eeCon1_ = static_cast<std::uint8_t>((value & (EeIf | EeWrerr | EeWren)) | (eeCon1_ & EeWr));
        RequestEventCheck();
        return;
    default:
        WriteFile(address, value, false);
        return;
    }
}

void Core::SetTris(std::size_t port, std::uint8_t value) {
    tris_[port] = value & model_.PortMask[port];
    if (port == 1) {
        RaisePortBChange();
    }
}

void Core::SetOption(std::uint8_t value) {
    SyncTmr0();
    if (model_.Core == CoreKind::Core12) {
        value &= 0x3F;
    }
    if ((value ^ option_) & OptPsa) {
        prescaler_ = 0;
    }
    option_ = value;
    RequestEventCheck();
}

std::uint8_t Core::PeekEeprom(std::uint16_t address) const {
    return address < model_.EepromBytes ? eeprom_[address] : 0;
}

void Core::PokeEeprom(std::uint16_t address, std::uint8_t value) {
    if (address < model_.EepromBytes) {
        eeprom_[address] = value;
    }
}

// --- pins ---------------------------------------------------------------------------------

void Core::SetPin(std::size_t port, int bit, bool high) {
    if (port >= PortCount || bit < 0 || bit > 7) {
        return;
    }
    const std::uint8_t mask = static_cast<std::uint8_t>(1u << bit);
    const bool was = (pins_[port] & mask) != 0;
    if (was == high) {
        return;
    }
    SyncTmr0();
    pins_[port] = static_cast<std::uint8_t>(high ? (pins_[port] | mask) : (pins_[port] & ~mask));
    // T0CKI: port A bit 4 clocks TMR0 when OPTION selects the external clock.
    if (port == 0 && bit == 4 && (option_ & OptT0cs)) {
        const bool rising = high;
        const bool counts = (option_ & OptT0se) ? !rising : rising;
        if (counts) {
            const int shift = PrescalerShift();
            if (++prescaler_ >= (1u << shift)) {
                prescaler_ = 0;
                if (++tmr0_ == 0 && model_.Core == CoreKind::Core14) {
                    intcon_ |= IntcT0if;
                }
            }
        }
    }
    if (model_.Core == CoreKind::Core14 && port == 1) {
        if (bit == 0) {
            const bool risingEdge = (option_ & OptIntedg) != 0;
            if (high == risingEdge) {
                intcon_ |= IntcIntf;
            }
        } else if (bit >= 4) {
            RaisePortBChange();
        }
    }
    RequestEventCheck();
}

void Core::RaisePortBChange() {
    if (model_.Core != CoreKind::Core14 || model_.PortMask[1] == 0) {
        return;
    }
    const std::uint8_t inputs = tris_[1] & 0xF0;
    if (((PortValue(1) ^ portBSnapshot_) & inputs) != 0) {
        intcon_ |= IntcRbif;
        RequestEventCheck();
    }
}

// --- TMR0 ---------------------------------------------------------------------------------

int Core::PrescalerShift() const {
    return (option_ & OptPsa) ? 0 : (option_ & 7) + 1;
}

void Core::SyncTmr0() {
    const std::uint64_t now = Now();
    if (now <= tmr0Sync_) {
        return;
    }
    if ((option_ & OptT0cs) || sleeping_) {
        tmr0Sync_ = now;
        return;
    }
    const int shift = PrescalerShift();
    const std::uint64_t ticks = prescaler_ + (now - tmr0Sync_);
    const std::uint64_t increments = ticks >> shift;
    if (tmr0_ + increments >= 256 && model_.Core == CoreKind::Core14) {
        if (!(intcon_ & IntcT0if)) {
            flagRoseAt_ = tmr0Sync_ + ((256u - tmr0_) << shift) - prescaler_;
        }
        intcon_ |= IntcT0if;
    }
    tmr0_ = static_cast<std::uint8_t>(tmr0_ + increments);
    prescaler_ = static_cast<std::uint32_t>(ticks & ((1u << shift) - 1));
    tmr0Sync_ = now;
}

std::uint8_t Core::Tmr0Value() const {
    const std::uint64_t now = Now();
    if ((option_ & OptT0cs) || sleeping_ || now <= tmr0Sync_) {
        return tmr0_;
    }
    const std::uint64_t ticks = prescaler_ + (now - tmr0Sync_);
    return static_cast<std::uint8_t>(tmr0_ + (ticks >> PrescalerShift()));
}

void Core::WriteTmr0(std::uint8_t value) {
    SyncTmr0();
    tmr0_ = value;
    if (!(option_ & OptPsa)) {
        prescaler_ = 0;
    }
    // The counter does not advance in the two cycles after a write.
    tmr0Sync_ = Now() + 2;
    RequestEventCheck();
}

// --- watchdog -----------------------------------------------------------------------------

std::uint64_t Core::WatchdogDeadline() const {
    const std::uint64_t period = SecondsToCycles(timing_.WatchdogSeconds, timing_.OscillatorHz);
    const std::uint64_t postscale = (option_ & OptPsa) ? (1ull << (option_ & 7)) : 1;
    return watchdogStart_ + period * postscale;
}

void Core::ClearWatchdog() {
    watchdogStart_ = Now();
    if (option_ & OptPsa) {
        prescaler_ = 0;
    }
    RequestEventCheck();
}

void Core::SetWatchdogEnabled(bool on) {
    if (on && !watchdogOn_) {
        watchdogStart_ = Now();
    }
    watchdogOn_ = on;
    RequestEventCheck();
}

void Core::WatchdogTimeout() {
    if (sleeping_ && model_.Core == CoreKind::Core14) {
        Wake();
        status_ &= static_cast<std::uint8_t>(~(StatusTO | StatusPD));
        ClearWatchdog();
        return;
    }
    const bool asleep = sleeping_;
    ResetRegisters(false);
    status_ =
        static_cast<std::uint8_t>((status_ & ~(StatusTO | StatusPD)) | (asleep ? 0 : StatusPD));
}

// --- data EEPROM ----------------------------------------------------------------------------

void Core::WriteEecon1(std::uint8_t value) {
    std::uint8_t next =
        static_cast<std::uint8_t>((value & (EeIf | EeWrerr | EeWren)) | (eeCon1_ & EeWr));
    if ((value & EeRd) && model_.EepromBytes != 0) {
        eeData_ = eeprom_[eeAdr_ % model_.EepromBytes];
    }
    if ((value & EeWr) && !(eeCon1_ & EeWr)) {
        if ((next & EeWren) && eeUnlock_ == 2 && model_.EepromBytes != 0) {
            next |= EeWr;
            eeWriting_ = true;
            eeWriteAddress_ = eeAdr_;
            eeWriteData_ = eeData_;
            eeDone_ = Now() + SecondsToCycles(timing_.EepromWriteSeconds, timing_.OscillatorHz);
            RequestEventCheck();
        }
        eeUnlock_ = 0;
    }
    eeCon1_ = next;
    RequestEventCheck();
}

void Core::WriteEecon2(std::uint8_t value) {
    if (value == 0x55) {
        eeUnlock_ = 1;
    } else if (value == 0xAA && eeUnlock_ == 1) {
        eeUnlock_ = 2;
    } else {
        eeUnlock_ = 0;
    }
}

void Core::FinishEepromWrite() {
    eeWriting_ = false;
    eeprom_[eeWriteAddress_ % model_.EepromBytes] = eeWriteData_;
    if (!(eeCon1_ & EeIf)) {
        flagRoseAt_ = eeDone_;
    }
    eeCon1_ = static_cast<std::uint8_t>((eeCon1_ & ~EeWr) | EeIf);
    RequestEventCheck();
}

// --- interrupts and sleep -------------------------------------------------------------------

bool Core::InterruptPending() const {
    if (model_.Core != CoreKind::Core14) {
        return false;
    }
    const std::uint8_t intcon = intcon_;
    if (intcon & (intcon >> 3) & 0x07) {
        return true;
    }
    if (!(intcon & IntcBit6)) {
        return false;
    }
    if (model_.EepromInterrupt) {
        return (eeCon1_ & EeIf) != 0;
    }
    for (std::size_t i = 0; i < model_.Pir.size(); ++i) {
        if (model_.Pir[i] != 0 && model_.Pie[i] != 0 &&
            (ram_[model_.Pir[i]] & ram_[model_.Pie[i]])) {
            return true;
        }
    }
    return false;
}

void Core::RecogniseInterrupt() {
    const std::uint64_t now = Now();
    // A flag raised by a timed event inside the last instruction arose before its end.
    RecogniseInterrupt(flagRoseAt_ < now ? std::max(flagRoseAt_, now - 1) : now,
                       InterruptLatencyCycles);
}

void Core::RecogniseInterrupt(std::uint64_t risen, std::uint64_t latency) {
    interruptRecognised_ = true;
    interruptRisenAt_ = risen;
    interruptVectorAt_ = risen + latency;
}

void Core::EnterInterrupt(std::uint64_t dummyCycles) {
    interruptRecognised_ = false;
    ++interruptEntries_;
    Push(pc_);
    intcon_ &= static_cast<std::uint8_t>(~IntcGie);
    pc_ = 0x0004 & pcMask_;
    for (std::uint64_t i = 0; i < dummyCycles; ++i) {
        trace_[cycles_ & TraceMask] = pc_ | TraceNoInstruction | probeBits_;
        ++cycles_;
    }
}

void Core::EnterSleep() {
    SyncTmr0();
    ClearWatchdog();
    status_ = static_cast<std::uint8_t>((status_ | StatusTO) & ~StatusPD);
    sleeping_ = true;
    RequestEventCheck();
}

void Core::Wake() {
    sleeping_ = false;
    tmr0Sync_ = Now();
    RequestEventCheck();
}

// --- scheduling ------------------------------------------------------------------------------

void Core::Reschedule() {
    std::uint64_t next = sliceEnd_;
    if (model_.Core == CoreKind::Core14 && !(option_ & OptT0cs) && !sleeping_) {
        const int shift = PrescalerShift();
        const std::uint64_t needed = ((256u - tmr0_) << shift) - prescaler_;
        next = std::min(next, tmr0Sync_ + needed);
    }
    if (watchdogOn_) {
        next = std::min(next, WatchdogDeadline());
    }
    if (eeWriting_) {
        next = std::min(next, eeDone_);
    }
    nextEvent_ = next > epoch_ ? next - epoch_ : 0;
    if ((intcon_ & IntcGie) && InterruptPending()) {
        nextEvent_ = std::min(nextEvent_, cycles_ + 1);
    }
}

bool Core::HandleEvents() {
    for (;;) {
        const std::uint64_t now = Now();
        SyncTmr0();
        if (watchdogOn_ && now >= WatchdogDeadline()) {
            WatchdogTimeout();
        }
        if (eeWriting_ && now >= eeDone_) {
            FinishEepromWrite();
        }
        if (sleeping_ && InterruptPending()) {
            Wake(); // the instruction after SLEEP runs before the vector is taken
            if (intcon_ & IntcGie) {
                RecogniseInterrupt(Now(), WakeEntryCycles);
            }
        } else if (!sleeping_ && (intcon_ & IntcGie) && InterruptPending()) {
            if (!interruptRecognised_) {
                RecogniseInterrupt();
            }
            const std::uint64_t at = Now();
            if (at > interruptRisenAt_) {
                EnterInterrupt(interruptVectorAt_ > at + 1 ? interruptVectorAt_ - at : 1);
            }
        } else if (!sleeping_) {
            interruptRecognised_ = false; // the request went away before it was taken
        }
        flagRoseAt_ = Never;
        if (!sleeping_) {
            Reschedule();
            return Now() >= sliceEnd_;
        }
        if (now >= sliceEnd_) {
            Reschedule();
            return true;
        }
        // Asleep: the instruction clock stands still, so the cycle counter and the trace
        // do not move; time jumps to the next thing that can wake the core.
        std::uint64_t wake = sliceEnd_;
        if (watchdogOn_) {
            wake = std::min(wake, WatchdogDeadline());
        }
        if (eeWriting_) {
            wake = std::min(wake, eeDone_);
        }
        if (wake > now) {
            epoch_ += wake - now;
        }
    }
}

void Core::RestartTrace() {
    epoch_ += cycles_;
    cycles_ = 0;
    RequestEventCheck();
}

TraceEntry Core::TraceAt(std::uint64_t cycle) const {
    const std::uint32_t record = trace_[cycle & TraceMask];
    return {static_cast<std::uint16_t>(record & 0xFFFF), static_cast<std::uint8_t>(record >> 16)};
}

// --- execution ----------------------------------------------------------------------------------

void Core::ExtraCycle() {
    ++cycles_;
    trace_[cycles_ & TraceMask] = instructionPc_ | TraceNoInstruction | probeBits_;
}

void Core::Push(std::uint16_t value) {
    if (model_.Core == CoreKind::Core12) {
        stack_[1] = stack_[0];
        stack_[0] = value;
        return;
    }
    stack_[stackPointer_] = value;
    stackPointer_ = (stackPointer_ + 1) & 7;
}

std::uint16_t Core::Pop() {
    if (model_.Core == CoreKind::Core12) {
        const std::uint16_t value = stack_[0];
        stack_[0] = stack_[1];
        return value;
    }
    stackPointer_ = (stackPointer_ - 1) & 7;
    return stack_[stackPointer_];
}

void Core::JumpPcl(std::uint8_t low) {
    if (model_.Core == CoreKind::Core12) {
        // PCL writes clear bit 8; the page bits give bits 9 and 10.
        pc_ = static_cast<std::uint16_t>((((status_ & 0x60) << 4) | low) & pcMask_);
    } else {
        pc_ = static_cast<std::uint16_t>(((pclath_ << 8) | low) & pcMask_);
    }
}

// The interpreter. Hot state lives in locals (never address-taken, so the compiler keeps
// it in registers): plain RAM and STATUS are reached through the bank's fastRoute_
// entries, every other register through ReadFile and WriteFile with the state saved
// around the call. Single executes one instruction (a step). The helpers are macros
// because lambdas capturing the state by reference make the compiler keep it in memory.
template <CoreKind K, bool Single> StopReason Core::RunLoop() {
    constexpr bool core12 = K == CoreKind::Core12;
    unsigned pc = pc_; // full width, like W and STATUS below
    const unsigned pcMask = pcMask_;
    std::uint64_t cycles = cycles_;
    std::uint64_t nextEvent = nextEvent_;
    // W and STATUS as full-width values: byte-sized locals get packed into one register.
    unsigned w = w_;
    unsigned status = status_; // its Z bit is kept apart in zero
    // Z is the low byte of zero being 0: instructions store their result here and the bit
    // is made only when STATUS is read.
    unsigned zero = (status_ & FlagZ) ? 0 : 1;
    // 12-bit core: the page bits as PC bits 9-10, apart from STATUS so that a branch target
    // does not wait for the flags of the instructions before it.
    unsigned page = static_cast<unsigned>(status_ & 0x60) << 4;
    // Routes of the bank that direct addressing reaches (bank bits of STATUS or FSR).
    const std::uint16_t* bank = fastRoute_.data() + directBase_;
    const DecodedInstruction* const base = program_.data();
    const DecodedInstruction* ip = base + pc; // the instruction being executed
    stopAfter_ = false;

#define SIM_STATUS()                                                                               \
    static_cast<std::uint8_t>((status & ~static_cast<unsigned>(FlagZ)) |                           \
                              ((zero & 0xFF) == 0 ? FlagZ : 0))
#define SIM_SAVE()                                                                                 \
    do {                                                                                           \
        pc_ = static_cast<std::uint16_t>(pc);                                                      \
        instructionPc_ = static_cast<std::uint16_t>(ip - base);                                    \
        cycles_ = cycles;                                                                          \
        w_ = static_cast<std::uint8_t>(w);                                                         \
        status_ = SIM_STATUS();                                                                    \
    } while (0)
#define SIM_LOAD()                                                                                 \
    do {                                                                                           \
        pc = pc_;                                                                                  \
        cycles = cycles_;                                                                          \
        w = w_;                                                                                    \
        status = status_;                                                                          \
        zero = (status_ & FlagZ) ? 0 : 1;                                                          \
        page = static_cast<unsigned>(status_ & 0x60) << 4;                                         \
        nextEvent = nextEvent_;                                                                    \
        bank = fastRoute_.data() + directBase_;                                                    \
    } while (0)
// value = register f of the current bank
#define SIM_READ(value, f)                                                                         \
    do {                                                                                           \
        const std::uint16_t route_ = bank[f];                                                      \
        if (route_ < FastSpecial) [[likely]] {                                                     \
            value = ram_[route_];                                                                  \
        } else if (route_ == FastStatus) {                                                         \
            value = SIM_STATUS();                                                                  \
        } else {                                                                                   \
            SIM_SAVE();                                                                            \
            value = ReadFile(static_cast<std::uint16_t>(directBase_ | (f)));                       \
            SIM_LOAD();                                                                            \
        }                                                                                          \
    } while (0)
#define SIM_WRITE(f, value, flagsFollow)                                                           \
    do {                                                                                           \
        const std::uint16_t route_ = bank[f];                                                      \
        const std::uint8_t value_ = static_cast<std::uint8_t>(value);                              \
        if (route_ < FastSpecial) [[likely]] {                                                     \
            ram_[route_] = value_;                                                                 \
        } else if (route_ == FastStatus) {                                                         \
            /* /TO and /PD are read-only; an instruction setting flags keeps them to itself */     \
            const std::uint8_t writable_ = (flagsFollow) ? 0xE0 : 0xE7;                            \
            status = (status & ~static_cast<unsigned>(writable_)) | (value_ & writable_);          \
            if (!(flagsFollow)) {                                                                  \
                zero = (value_ & FlagZ) ? 0 : 1;                                                   \
            }                                                                                      \
            if constexpr (core12) {                                                                \
                page = (status & 0x60) << 4;                                                       \
            } else {                                                                               \
                directBase_ = static_cast<std::uint16_t>((status & 0x60) << 2);                    \
                bank = fastRoute_.data() + directBase_;                                            \
            }                                                                                      \
        } else {                                                                                   \
            SIM_SAVE();                                                                            \
            WriteFile(static_cast<std::uint16_t>(directBase_ | (f)), value_, flagsFollow);         \
            SIM_LOAD();                                                                            \
        }                                                                                          \
    } while (0)
// The result of a register instruction goes to W (d = 0) or back to the register.
#define SIM_STORE(f, value, flagsFollow)                                                           \
    do {                                                                                           \
        if (toFile) {                                                                              \
            SIM_WRITE(f, value, flagsFollow);                                                      \
        } else {                                                                                   \
            w = static_cast<std::uint8_t>(value);                                                  \
        }                                                                                          \
    } while (0)
// Read-modify-write of register f: one route lookup when it is plain RAM. Computes result
// from the register value f_.
#define SIM_MODIFY(result, flagsFollow, expression)                                                \
    do {                                                                                           \
        const std::uint8_t file_ = ip->File;                                                       \
        const std::uint16_t route_ = bank[file_];                                                  \
        if (route_ < FastSpecial) [[likely]] {                                                     \
            const unsigned f_ = ram_[route_];                                                      \
            result = (expression);                                                                 \
            if (toFile) {                                                                          \
                ram_[route_] = static_cast<std::uint8_t>(result);                                  \
            } else {                                                                               \
                w = static_cast<std::uint8_t>(result);                                             \
            }                                                                                      \
        } else {                                                                                   \
            unsigned f_ = 0;                                                                       \
            SIM_READ(f_, file_);                                                                   \
            result = (expression);                                                                 \
            SIM_STORE(file_, result, flagsFollow);                                                 \
        }                                                                                          \
    } while (0)
#define SIM_EXTRA_CYCLE()                                                                          \
    do {                                                                                           \
        ++cycles;                                                                                  \
        trace_[cycles & TraceMask] =                                                               \
            static_cast<std::uint32_t>(ip - base) | TraceNoInstruction | probeBits_;               \
    } while (0)
#define SIM_SKIP()                                                                                 \
    do {                                                                                           \
        pc = (pc + 1) & pcMask;                                                                    \
        SIM_EXTRA_CYCLE();                                                                         \
    } while (0)
#define SIM_FLAGS(mask, flags) status = (status & ~static_cast<unsigned>(mask)) | (flags)
#define SIM_TARGET(k)                                                                              \
    (core12 ? ((page | (k)) & pcMask) : ((((pclath_ & 0x18u) << 8) | (k)) & pcMask))
#define SIM_CALL_OUT(call)                                                                         \
    do {                                                                                           \
        SIM_SAVE();                                                                                \
        call;                                                                                      \
        SIM_LOAD();                                                                                \
    } while (0)

    // Threaded dispatch: every handler ends by fetching and jumping to the next one, so
    // the branch predictor learns the program's instruction sequence per handler.
    // Two entries per operation (result to W, result to the register), in Op order.
    static const void* const handlers[] = {
        &&op_nop,     &&op_nop,     &&op_movwf,    &&op_movwf,    &&op_clrw,     &&op_clrw,
        &&op_clrf,    &&op_clrf,    &&op_subwf_w,  &&op_subwf_f,  &&op_decf_w,   &&op_decf_f,
        &&op_iorwf_w, &&op_iorwf_f, &&op_andwf_w,  &&op_andwf_f,  &&op_xorwf_w,  &&op_xorwf_f,
        &&op_addwf_w, &&op_addwf_f, &&op_movf_w,   &&op_movf_f,   &&op_comf_w,   &&op_comf_f,
        &&op_incf_w,  &&op_incf_f,  &&op_decfsz_w, &&op_decfsz_f, &&op_rrf_w,    &&op_rrf_f,
        &&op_rlf_w,   &&op_rlf_f,   &&op_swapf_w,  &&op_swapf_f,  &&op_incfsz_w, &&op_incfsz_f,
        &&op_bcf,     &&op_bcf,     &&op_bsf,      &&op_bsf,      &&op_btfsc,    &&op_btfsc,
        &&op_btfss,   &&op_btfss,   &&op_option,   &&op_option,   &&op_sleep,    &&op_sleep,
        &&op_clrwdt,  &&op_clrwdt,  &&op_tris,     &&op_tris,     &&op_retlw,    &&op_retlw,
        &&op_call,    &&op_call,    &&op_goto,     &&op_goto,     &&op_movlw,    &&op_movlw,
        &&op_iorlw,   &&op_iorlw,   &&op_andlw,    &&op_andlw,    &&op_xorlw,    &&op_xorlw,
        &&op_return,  &&op_return,  &&op_retfie,   &&op_retfie,   &&op_sublw,    &&op_sublw,
        &&op_addlw,   &&op_addlw,   &&op_nop,      &&op_nop,      &&op_break,
    };
    static_assert(sizeof(handlers) / sizeof(handlers[0]) == BreakHandler + 1u);

#define SIM_FETCH()                                                                                \
    do {                                                                                           \
        ip = base + pc;                                                                            \
        trace_[cycles & TraceMask] = pc | probeBits_;                                              \
        pc = (pc + 1) & pcMask;                                                                    \
        goto* handlers[ip->Handler];                                                               \
    } while (0)
#define SIM_NEXT()                                                                                 \
    do {                                                                                           \
        ++cycles;                                                                                  \
        if (Single) {                                                                              \
            goto single_done;                                                                      \
        }                                                                                          \
        if (cycles >= nextEvent) [[unlikely]] {                                                    \
            goto due;                                                                              \
        }                                                                                          \
        SIM_FETCH();                                                                               \
    } while (0)

due:
    if (stopAfter_) {
        SIM_SAVE();
        return StopReason::Breakpoint;
    }
    {
        const std::uint64_t entries = interruptEntries_;
        bool over = false;
        SIM_CALL_OUT(over = HandleEvents());
        if (over && !Single) {
            return StopReason::Budget;
        }
        // A step that finds an interrupt pending takes the entry as its step.
        if (Single && (sleeping_ || interruptEntries_ != entries)) {
            return StopReason::Budget;
        }
    }
    SIM_FETCH();

op_break:
    // A breakpoint address: run its instruction, then stop through the event check.
    stopAfter_ = !Single;
    nextEvent = 0;
    goto* handlers[ip->Plain];
op_nop:
    SIM_NEXT();
op_movwf:
    SIM_WRITE(ip->File, w, false);
    SIM_NEXT();
op_clrw:
    w = 0;
    zero = 0;
    SIM_NEXT();
op_clrf:
    SIM_WRITE(ip->File, 0, true);
    zero = 0;
    SIM_NEXT();
// A register instruction in its two forms: result to W and result to the register.
#define SIM_FILE_OP(name, ...)                                                                     \
    name##_w : {                                                                                   \
        constexpr bool toFile = false;                                                             \
        __VA_ARGS__                                                                                \
    }                                                                                              \
    name##_f : {                                                                                   \
        constexpr bool toFile = true;                                                              \
        __VA_ARGS__                                                                                \
    }
    SIM_FILE_OP(op_subwf, {
        unsigned r = 0;
        unsigned f = 0;
        const unsigned wBefore = w; // d = 0 replaces W with the result
        SIM_MODIFY(r, true, (f = f_, f_ - wBefore));
        SIM_FLAGS(FlagC | FlagDC,
                  static_cast<std::uint8_t>((f >= wBefore ? FlagC : 0) |
                                            ((f & 0xF) >= (wBefore & 0xF) ? FlagDC : 0)));
        zero = r;
        SIM_NEXT();
    })
    SIM_FILE_OP(op_addwf, {
        unsigned r = 0;
        unsigned f = 0;
        const unsigned wBefore = w;
        SIM_MODIFY(r, true, (f = f_, f_ + wBefore));
        SIM_FLAGS(FlagC | FlagDC,
                  static_cast<std::uint8_t>((r > 0xFF ? FlagC : 0) |
                                            (((f & 0xF) + (wBefore & 0xF)) > 0xF ? FlagDC : 0)));
        zero = r;
        SIM_NEXT();
    })
#define SIM_ZERO_OP(name, expression)                                                              \
    SIM_FILE_OP(name, {                                                                            \
        unsigned r = 0;                                                                            \
        SIM_MODIFY(r, true, (expression));                                                         \
        zero = r;                                                                                  \
        SIM_NEXT();                                                                                \
    })
    SIM_ZERO_OP(op_decf, f_ - 1u)
    SIM_ZERO_OP(op_incf, f_ + 1u)
    SIM_ZERO_OP(op_iorwf, f_ | w)
    SIM_ZERO_OP(op_andwf, f_ & w)
    SIM_ZERO_OP(op_xorwf, f_ ^ w)
    SIM_ZERO_OP(op_movf, f_)
    SIM_ZERO_OP(op_comf, ~f_)
#undef SIM_ZERO_OP
    SIM_FILE_OP(op_decfsz, {
        unsigned r = 0;
        SIM_MODIFY(r, false, f_ - 1u);
        if ((r & 0xFF) == 0) {
            SIM_SKIP();
        }
        SIM_NEXT();
    })
    SIM_FILE_OP(op_incfsz, {
        unsigned r = 0;
        SIM_MODIFY(r, false, f_ + 1u);
        if ((r & 0xFF) == 0) {
            SIM_SKIP();
        }
        SIM_NEXT();
    })
    SIM_FILE_OP(op_rrf, {
        const unsigned carry = status & FlagC;
        unsigned r = 0;
        unsigned out = 0;
        SIM_MODIFY(r, true, (out = f_ & 1, (f_ >> 1) | (carry << 7)));
        SIM_FLAGS(FlagC, static_cast<std::uint8_t>(out));
        SIM_NEXT();
    })
    SIM_FILE_OP(op_rlf, {
        const unsigned carry = status & FlagC;
        unsigned r = 0;
        unsigned out = 0;
        SIM_MODIFY(r, true, (out = (f_ >> 7) & 1, (f_ << 1) | carry));
        SIM_FLAGS(FlagC, static_cast<std::uint8_t>(out));
        SIM_NEXT();
    })
    SIM_FILE_OP(op_swapf, {
        unsigned r = 0;
        SIM_MODIFY(r, false, (f_ << 4) | (f_ >> 4));
        SIM_NEXT();
    })
#undef SIM_FILE_OP
op_bcf : {
    unsigned f = 0;
    SIM_READ(f, ip->File);
    SIM_WRITE(ip->File, f & ~(1u << ip->Bit), false);
    SIM_NEXT();
}
op_bsf : {
    unsigned f = 0;
    SIM_READ(f, ip->File);
    SIM_WRITE(ip->File, f | (1u << ip->Bit), false);
    SIM_NEXT();
}
op_btfsc : {
    unsigned f = 0;
    SIM_READ(f, ip->File);
    if (!(f & (1u << ip->Bit))) {
        SIM_SKIP();
    }
    SIM_NEXT();
}
op_btfss : {
    unsigned f = 0;
    SIM_READ(f, ip->File);
    if (f & (1u << ip->Bit)) {
        SIM_SKIP();
    }
    SIM_NEXT();
}
op_option:
    SIM_CALL_OUT(SetOption(w));
    SIM_NEXT();
op_sleep:
    SIM_CALL_OUT(EnterSleep());
    SIM_NEXT();
op_clrwdt:
    SIM_CALL_OUT(ClearWatchdog());
    status |= StatusTO | StatusPD;
    SIM_NEXT();
op_tris:
    if (model_.PortMask[ip->File - 5u] != 0) {
        SIM_CALL_OUT(SetTris(ip->File - 5u, w));
    }
    SIM_NEXT();
op_retlw:
    w = static_cast<std::uint8_t>(ip->Literal);
    pc = Pop() & pcMask;
    SIM_EXTRA_CYCLE();
    SIM_NEXT();
op_return:
    pc = Pop() & pcMask;
    SIM_EXTRA_CYCLE();
    SIM_NEXT();
op_retfie:
    pc = Pop() & pcMask;
    intcon_ |= IntcGie;
    nextEvent = 0;
    SIM_EXTRA_CYCLE();
    SIM_NEXT();
op_call:
    Push(static_cast<std::uint16_t>(pc));
    pc = SIM_TARGET(ip->Literal);
    SIM_EXTRA_CYCLE();
    SIM_NEXT();
op_goto:
    pc = SIM_TARGET(ip->Literal);
    SIM_EXTRA_CYCLE();
    SIM_NEXT();
op_movlw:
    w = static_cast<std::uint8_t>(ip->Literal);
    SIM_NEXT();
op_iorlw:
    w = static_cast<std::uint8_t>(w | ip->Literal);
    zero = w;
    SIM_NEXT();
op_andlw:
    w = static_cast<std::uint8_t>(w & ip->Literal);
    zero = w;
    SIM_NEXT();
op_xorlw:
    w = static_cast<std::uint8_t>(w ^ ip->Literal);
    zero = w;
    SIM_NEXT();
op_sublw : {
    const unsigned k = ip->Literal;
    const unsigned r = k - w;
    SIM_FLAGS(FlagC | FlagDC, static_cast<std::uint8_t>((k >= w ? FlagC : 0) |
                                                        ((k & 0xF) >= (w & 0xFu) ? FlagDC : 0)));
    zero = r;
    w = static_cast<std::uint8_t>(r);
    SIM_NEXT();
}
op_addlw : {
    const unsigned k = ip->Literal;
    const unsigned r = k + w;
    SIM_FLAGS(FlagC | FlagDC,
              static_cast<std::uint8_t>((r > 0xFF ? FlagC : 0) |
                                        (((k & 0xF) + (w & 0xFu)) > 0xF ? FlagDC : 0)));
    zero = r;
    w = static_cast<std::uint8_t>(r);
    SIM_NEXT();
}

single_done:
    if (cycles >= nextEvent) {
        SIM_CALL_OUT(HandleEvents());
    }
    SIM_SAVE();
    return StopReason::Budget;

#undef SIM_NEXT
#undef SIM_FETCH
#undef SIM_CALL_OUT
#undef SIM_TARGET
#undef SIM_STATUS
#undef SIM_FLAGS
#undef SIM_SKIP
#undef SIM_EXTRA_CYCLE
#undef SIM_MODIFY
#undef SIM_STORE
#undef SIM_WRITE
#undef SIM_READ
#undef SIM_LOAD
#undef SIM_SAVE
}

StopReason Core::Run(std::uint64_t cycles) {
    const std::uint64_t now = Now();
    sliceEnd_ = cycles > Never - now ? Never : now + cycles;
    RequestEventCheck();
    if (model_.Core == CoreKind::Core12) {
        return RunLoop<CoreKind::Core12, false>();
    }
    return RunLoop<CoreKind::Core14, false>();
}

void Core::Step() {
    if (sleeping_) {
        return;
    }
    sliceEnd_ = Now();
    if (model_.Core == CoreKind::Core12) {
        RunLoop<CoreKind::Core12, true>();
    } else {
        RunLoop<CoreKind::Core14, true>();
    }
}

} // namespace sim
