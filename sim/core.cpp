#include "sim/core.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

// fastRoute_ entries and resolved register operands: a RAM index below FastSpecial, else a
// register the run loop handles itself (STATUS, PCL, INDF, FSR) or one for ReadFile and
// WriteFile. FastBanked only as an operand: the route depends on the bank bits.
constexpr std::uint16_t FastSpecial = 0xFFF0;
constexpr std::uint16_t FastStatus = 0xFFF0;
constexpr std::uint16_t FastPcl = 0xFFF1;
constexpr std::uint16_t FastIndf = 0xFFF2;
constexpr std::uint16_t FastFsr = 0xFFF3;
constexpr std::uint16_t FastSlow = 0xFFFE;
constexpr std::uint16_t FastBanked = 0xFFFF;

// Dispatch indices past the plain ones: a skip fused with a GOTO after it, and a skip fused
// with a one-cycle instruction after it that it runs or not without a branch. One of each
// per skip form, in SkipForms order.
constexpr std::uint8_t SkipForms[] = {
    DispatchIndex(Op::Btfsc, false),  DispatchIndex(Op::Btfss, false),
    DispatchIndex(Op::Decfsz, false), DispatchIndex(Op::Decfsz, true),
    DispatchIndex(Op::Incfsz, false), DispatchIndex(Op::Incfsz, true),
};
constexpr std::uint8_t SkipFormCount = sizeof(SkipForms);
constexpr std::uint8_t FusedGoto = BreakHandler + 1;
constexpr std::uint8_t FusedCond = FusedGoto + SkipFormCount;
// The entries past the end of program memory.
constexpr std::uint8_t WrapHandler = FusedCond + SkipFormCount;
constexpr std::uint8_t HandlerCount = WrapHandler + 1;
// The handlers for a register operand whose route is the same kind in every bank: plain RAM
// or one of the registers the loop handles itself. Each class repeats the indices below
// WrapHandler from ClassHandlers(class).
enum OperandClass : unsigned { ClassAny = 0, ClassRam = 1 };
constexpr unsigned ClassCount = 6; // any, RAM, STATUS, FSR, INDF, PCL
constexpr unsigned ClassHandlers(unsigned index) {
    return index == 0 ? 0 : HandlerCount + (index - 1) * WrapHandler;
}

// A branch or a skip: the run loop checks for events after it.
bool EndsStraight(std::uint8_t plain) {
    if (plain >= BreakHandler) {
        return true; // the wrap at the end of memory
    }
    switch (static_cast<Op>(plain / 2)) {
    case Op::Btfsc:
    case Op::Btfss:
    case Op::Decfsz:
    case Op::Incfsz:
    case Op::Goto:
    case Op::Call:
    case Op::Return:
    case Op::Retlw:
    case Op::Retfie:
        return true;
    default:
        return false;
    }
}

bool HasFileOperand(Op op) {
    return op == Op::Movwf || (op >= Op::Clrf && op <= Op::Btfss);
}

// An instruction a fused skip can run or pass over without a branch: one cycle, no effect
// beyond W, STATUS's flags and a RAM register (ramOperand: its operand is RAM in every bank).
bool RunsConditionally(Op op, bool ramOperand) {
    switch (op) {
    case Op::Nop:
    case Op::Invalid:
    case Op::Clrw:
    case Op::Movlw:
    case Op::Iorlw:
    case Op::Andlw:
    case Op::Xorlw:
    case Op::Sublw:
    case Op::Addlw:
        return true;
    case Op::Movwf:
    case Op::Clrf:
    case Op::Subwf:
    case Op::Decf:
    case Op::Iorwf:
    case Op::Andwf:
    case Op::Xorwf:
    case Op::Addwf:
    case Op::Movf:
    case Op::Comf:
    case Op::Incf:
    case Op::Rrf:
    case Op::Rlf:
    case Op::Swapf:
    case Op::Bcf:
    case Op::Bsf:
        return ramOperand;
    default:
        return false;
    }
}

// A GOTO's or CALL's Operand entries past the target: the return address and the trace
// records of its two cycles.
constexpr std::size_t BranchReturn = 1;
constexpr std::size_t BranchTrace = 2;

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
constexpr std::uint16_t InterruptVector = 0x0004;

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
    model_ = model;
    pcMask_ = MaskFor(model.ProgramTop);
    resetVector_ = model.Core == CoreFamilyKind::Baseline12
                       ? static_cast<std::uint16_t>(model.ProgramTop & pcMask_)
                       : 0;
    for (std::size_t a = 0; a < DataAddressCount; ++a) {
        const RegisterRoute& route = model_.Routes[a];
        switch (route.Kind) {
        case RegisterKind::Ram:
            fastRoute_[a] = route.Mask == 0xFF ? route.Target : FastSlow;
            break;
        case RegisterKind::Status:
            fastRoute_[a] = FastStatus;
            break;
        case RegisterKind::Pcl:
            fastRoute_[a] = FastPcl;
            break;
        case RegisterKind::Indf:
            fastRoute_[a] = FastIndf;
            break;
        case RegisterKind::Fsr:
            fastRoute_[a] = FastFsr;
            fsrMask_ = route.Mask;
            break;
        default:
            fastRoute_[a] = FastSlow;
            break;
        }
    }
    // Words are decoded for the core and their operands resolved for the device's routes.
    for (std::size_t a = 0; a <= pcMask_; ++a) {
        Place(a, Decode(model_.Core, words_[a]));
    }
    if (model_.Core == CoreFamilyKind::Baseline12) {
        RunLoop<CoreFamilyKind::Baseline12, false>(true);
    } else {
        RunLoop<CoreFamilyKind::MidRange14, false>(true);
    }
    for (std::size_t a = pcMask_ + 1u; a <= pcMask_ + 2u; ++a) {
        Slot& wrap = SlotAt(a);
        wrap = Slot{};
        wrap.Address = static_cast<std::uint16_t>(a);
        wrap.Plain = WrapHandler;
        wrap.Code = handlerTable_[WrapHandler];
    }
    LinkAll();
    UpdateDirectBase();
    pieValid_ = 0;
    for (std::size_t i = 0; i < model_.Pir.size(); ++i) {
        const bool both = model_.Pir[i] != 0 && model_.Pie[i] != 0;
        pieAddress_[i] = both ? model_.Pie[i] : 0;
        pieValid_ |= static_cast<std::uint16_t>(both ? 0xFFu << (8 * i) : 0);
    }
    pc_ &= pcMask_;
    // Return addresses are kept within the memory, so that a return needs no mask.
    for (std::uint16_t& entry : stack_) {
        entry &= pcMask_;
    }
    peripherals_.Configure(model_, timing_, Now());
    WatchWiredPins();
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
    if (model_.Core == CoreFamilyKind::Baseline12) {
        status_ &= 0x1F; // page bits cleared
        option_ = 0x3F;
    } else {
        status_ &= 0x1F; // IRP, RP1, RP0 cleared
        pclath_ = 0;
        intcon_ &= IntcRbif;
        option_ = 0xFF;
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
    peripherals_.Reset(powerOn, Now());
    peripherals_.PinsTouched(Now(), Now());
    TakePinChanges();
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
    Link(address);
    if (address > 0) {
        Link(address - 1u);
    }
    Measure(address);
}

void Core::Place(std::size_t address, const DecodedInstruction& decoded) {
    if (address > pcMask_) {
        return; // outside the device's memory: never executed (SetModel decodes it if it grows)
    }
    Slot& slot = SlotAt(address);
    slot.Operand.fill(decoded.Literal);
    if (decoded.Operation == Op::Goto || decoded.Operation == Op::Call) {
        // The target within the memory, as the distance of its slot from address 0's (the PC
        // bits above it are added as it runs); the return address; the two cycles' records.
        slot.Operand[0] = static_cast<std::uint16_t>((decoded.Literal & pcMask_) * sizeof(Slot));
        slot.Operand[BranchReturn] = static_cast<std::uint16_t>((address + 1) & pcMask_);
        slot.Operand[BranchTrace] = static_cast<std::uint16_t>(address);
        slot.Operand[BranchTrace + 1] = static_cast<std::uint16_t>(address | TraceNoInstruction);
    }
    slot.Address = static_cast<std::uint16_t>(address);
    slot.File = decoded.File;
    slot.Bit = decoded.Bit;
    slot.Plain = decoded.Plain;
    if (HasFileOperand(decoded.Operation)) {
        // Direct addressing reaches the bank directBase_ selects: STATUS's RP bits on the
        // 14-bit core, FSR's bits 5-6 on the banked 12-bit parts.
        const bool core12 = model_.Core == CoreFamilyKind::Baseline12;
        for (unsigned bank = 0; bank < slot.Operand.size(); ++bank) {
            const unsigned base = core12 ? (model_.BankedFile12 ? bank << 5 : 0) : bank << 7;
            slot.Operand[bank] = fastRoute_[base | decoded.File];
        }
    }
}

void Core::Link(std::size_t address) {
    if (address > pcMask_) {
        return;
    }
    Slot& first = SlotAt(address);
    const bool stops = breakpoints_[address];
    auto reaches = [](const Slot& slot, bool statusToo) {
        return std::all_of(slot.Operand.begin(), slot.Operand.end(), [&](std::uint16_t route) {
            return route < FastSpecial || (statusToo && route == FastStatus);
        });
    };
    // An operand of one kind in every bank takes the handlers that know it.
    unsigned operandClass = 0;
    if (HasFileOperand(static_cast<Op>(first.Plain / 2))) {
        const std::uint16_t route = first.Operand[0];
        const bool same = std::all_of(first.Operand.begin(), first.Operand.end(),
                                      [&](std::uint16_t r) { return r == route; });
        if (reaches(first, false)) {
            operandClass = 1;
        } else if (same && route == FastStatus) {
            operandClass = 2;
        } else if (same && route == FastFsr) {
            operandClass = 3;
        } else if (same && route == FastIndf) {
            operandClass = 4;
        } else if (same && route == FastPcl) {
            operandClass = 5;
        }
    }
    const unsigned variant = ClassHandlers(operandClass);
    first.Code = handlerTable_[stops ? BreakHandler : variant + first.Plain];
    first.Fused = false;
    if (stops || address == pcMask_ || breakpoints_[address + 1]) {
        return;
    }
    // A skip is fused when nothing can happen between it and the next instruction: it reads
    // RAM (or tests STATUS) in every bank and the next instruction has no breakpoint.
    const auto form = std::find(std::begin(SkipForms), std::end(SkipForms), first.Plain);
    const bool bitTest = form - std::begin(SkipForms) < 2;
    if (form == std::end(SkipForms) || !reaches(first, bitTest)) {
        return;
    }
    const Slot& second = SlotAt(address + 1);
    const auto index = static_cast<std::uint8_t>(form - std::begin(SkipForms));
    const Op secondOp = static_cast<Op>(second.Plain / 2);
    if (secondOp == Op::Goto) {
        first.Code = handlerTable_[variant + FusedGoto + index];
        first.Fused = true;
    } else if (RunsConditionally(secondOp, reaches(second, false))) {
        first.Code = handlerTable_[variant + FusedCond + index];
        first.Fused = true;
    }
}

void Core::Measure(std::size_t address) {
    if (address > pcMask_) {
        return;
    }
    for (std::size_t a = address + 1; a-- > 0;) {
        Slot& slot = SlotAt(a);
        const std::uint16_t straight = EndsStraight(slot.Plain)
                                           ? slot.Fused
                                           : static_cast<std::uint16_t>(SlotAt(a + 1).Straight + 1);
        if (a != address && straight == slot.Straight) {
            return;
        }
        slot.Straight = straight;
    }
}

void Core::LinkAll() {
    for (std::size_t a = 0; a <= pcMask_; ++a) {
        Link(a);
    }
    for (std::size_t a = pcMask_ + 1; a-- > 0;) {
        Slot& slot = SlotAt(a);
        slot.Straight = EndsStraight(slot.Plain)
                            ? slot.Fused
                            : static_cast<std::uint16_t>(SlotAt(a + 1).Straight + 1);
    }
}

std::uint16_t Core::ReadProgram(std::uint16_t address) const {
    return words_[address & (ProgramCapacity - 1)];
}

void Core::ClearProgram() {
    const std::uint16_t erased = WordMask(model_.Core);
    const DecodedInstruction decoded = Decode(model_.Core, erased);
    words_.fill(erased);
    for (std::size_t a = 0; a <= pcMask_; ++a) {
        Place(a, decoded);
    }
    LinkAll();
}

void Core::SetBreakpoint(std::uint16_t address, bool on) {
    address &= ProgramCapacity - 1;
    breakpoints_[address] = on;
    Link(address);
    if (address > 0) {
        Link(address - 1u);
    }
    Measure(address);
}

bool Core::HasBreakpoint(std::uint16_t address) const {
    return breakpoints_[address & (ProgramCapacity - 1)];
}

void Core::ClearBreakpoints() {
    breakpoints_.reset();
    LinkAll();
}

void Core::SetPc(std::uint16_t pc) {
    pc_ = pc & pcMask_;
}

// --- data memory --------------------------------------------------------------------------

void Core::UpdateDirectBase() {
    if (model_.Core == CoreFamilyKind::MidRange14) {
        directBase_ = static_cast<std::uint16_t>((status_ & 0x60) << 2);
    } else {
        directBase_ = model_.BankedFile12 ? static_cast<std::uint16_t>(fsr_ & 0x60) : 0;
    }
}

std::uint16_t Core::IndirectAddress() const {
    if (model_.Core == CoreFamilyKind::MidRange14) {
        return static_cast<std::uint16_t>(((status_ & 0x80) << 1) | fsr_);
    }
    return static_cast<std::uint16_t>(fsr_ & (model_.BankedFile12 ? 0x7F : 0x1F));
}

std::uint8_t Core::PortValue(std::size_t port) const {
    const std::uint8_t tris = tris_[port];
    return static_cast<std::uint8_t>(((latch_[port] & ~tris) | (pins_[port] & tris)) &
                                     model_.PortMask[port]);
}

std::uint8_t Core::ReadPort(std::size_t port, bool consume) {
    const std::uint8_t value = PortValue(port);
    return peripherals_.Hooks(port) ? peripherals_.PortRead(port, value, Now(), consume) : value;
}

std::uint8_t Core::ReadFile(std::uint16_t address) {
    const RegisterRoute& route = model_.Routes[address];
    switch (route.Kind) {
    case RegisterKind::Ram:
        return ram_[route.Target];
    case RegisterKind::PeripheralFlags:
        return ReadPeripheral(PeripheralRegisterCount + route.Port);
    case RegisterKind::Peripheral:
        return ReadPeripheral(route.Port);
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
        const std::uint8_t value = ReadPort(route.Port, true);
        if (route.Port == 1 && model_.Core == CoreFamilyKind::MidRange14) {
            portBSnapshot_ = value;
        }
        return value;
    }
    case RegisterKind::Tris:
        return static_cast<std::uint8_t>(tris_[route.Port] |
                                         (route.Port == 4 ? peripherals_.TrisEStatus() : 0));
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

std::uint8_t Core::ReadPeripheral(unsigned which) {
    if (which < PeripheralRegisterCount) {
        return peripherals_.Read(static_cast<PeripheralRegister>(which), Now(), true);
    }
    const unsigned flags = which - PeripheralRegisterCount;
    return flags < 2 ? peripherals_.Pir(flags, Now()) : ram_[model_.Pie[flags - 2]];
}

void Core::WritePeripheral(unsigned which, std::uint8_t value) {
    if (which < PeripheralRegisterCount) {
        peripherals_.Write(static_cast<PeripheralRegister>(which), value, Now());
        TakePinChanges();
    } else if (const unsigned flags = which - PeripheralRegisterCount; flags < 2) {
        peripherals_.WritePir(flags, value, Now());
    } else {
        ram_[model_.Pie[flags - 2]] = value;
    }
    PeripheralsWritten();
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
        WritePeripheral(PeripheralRegisterCount + route.Port, value);
        return;
    case RegisterKind::Peripheral:
        WritePeripheral(route.Port, value);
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
        if (peripherals_.Hooks(route.Port) && peripherals_.PortWritten(route.Port, Now())) {
            RequestEventCheck();
        }
        PortTouched();
        return;
    case RegisterKind::Tris:
        SetTris(route.Port, value);
        if (route.Port == 4) {
            peripherals_.WriteTrisE(value);
        }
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
        return const_cast<Core*>(this)->ReadPort(route.Port, false);
    case RegisterKind::Intcon:
        // A TMR0 overflow that fell due at a breakpoint's stop shows before the event check.
        return static_cast<std::uint8_t>(
            intcon_ |
            (model_.Core == CoreFamilyKind::MidRange14 && tmr0_ + Tmr0Increments() >= 256 ? IntcT0if
                                                                                          : 0));
    case RegisterKind::EeCon1:
        // So does an EEPROM write that completed there: WR clear, EEIF set.
        return EepromWriteDone() ? static_cast<std::uint8_t>((eeCon1_ & ~EeWr) | EeIf) : eeCon1_;
    case RegisterKind::Peripheral:
        return const_cast<Core*>(this)->peripherals_.Read(
            static_cast<PeripheralRegister>(route.Port), Now(), false);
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
    if (peripherals_.Hooks(port) && peripherals_.DirectionWritten(port, Now())) {
        RequestEventCheck();
    }
    PortTouched();
}

void Core::PortTouched() {
    if (peripherals_.Watching()) {
        peripherals_.PinsTouched(Now(), Now() + 1);
        TakePinChanges();
    }
}

void Core::SetOption(std::uint8_t value) {
    SyncTmr0();
    if (model_.Core == CoreFamilyKind::Baseline12) {
        value &= 0x3F;
    }
    if ((value ^ option_) & OptPsa) {
        prescaler_ = 0;
    }
    option_ = value;
    RequestEventCheck();
}

std::uint8_t Core::PeekEeprom(std::uint16_t address) const {
    if (address >= model_.EepromBytes) {
        return 0;
    }
    // A write that completed at a breakpoint's stop, before the event check.
    return EepromWriteDone() && address == eeWriteAddress_ % model_.EepromBytes ? eeWriteData_
                                                                                : eeprom_[address];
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
        // A digital level is 0 V or VDD at an analog input, even when the level stays.
        peripherals_.SetVolts(port, bit, high ? peripherals_.Vdd() : 0.0, Now());
        TakePinChanges();
        RequestEventCheck();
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
                if (++tmr0_ == 0 && model_.Core == CoreFamilyKind::MidRange14) {
                    intcon_ |= IntcT0if;
                }
            }
        }
    }
    if (model_.Core == CoreFamilyKind::MidRange14 && port == 1) {
        if (bit == 0) {
            const bool risingEdge = (option_ & OptIntedg) != 0;
            if (high == risingEdge) {
                intcon_ |= IntcIntf;
            }
        } else if (bit >= 4) {
            RaisePortBChange();
        }
    }
    peripherals_.PinChanged(port, bit, high, Now());
    TakePinChanges();
    RequestEventCheck();
}

void Core::SetAnalogPin(std::size_t port, int bit, double volts) {
    if (port >= PortCount || bit < 0 || bit > 7) {
        return;
    }
    // The digital input buffer switches at half the supply.
    SetPin(port, bit, volts > peripherals_.Vdd() / 2);
    peripherals_.SetVolts(port, bit, volts, Now());
    TakePinChanges();
}

void Core::RaisePortBChange() {
    if (model_.Core != CoreFamilyKind::MidRange14 || model_.PortMask[1] == 0) {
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
    if (tmr0_ + increments >= 256 && model_.Core == CoreFamilyKind::MidRange14) {
        if (!(intcon_ & IntcT0if)) {
            flagRoseAt_ = tmr0Sync_ + ((256u - tmr0_) << shift) - prescaler_;
        }
        intcon_ |= IntcT0if;
    }
    tmr0_ = static_cast<std::uint8_t>(tmr0_ + increments);
    prescaler_ = static_cast<std::uint32_t>(ticks & ((1u << shift) - 1));
    tmr0Sync_ = now;
}

std::uint64_t Core::Tmr0Increments() const {
    const std::uint64_t now = Now();
    if ((option_ & OptT0cs) || sleeping_ || now <= tmr0Sync_) {
        return 0;
    }
    return (prescaler_ + (now - tmr0Sync_)) >> PrescalerShift();
}

std::uint8_t Core::Tmr0Value() const {
    return static_cast<std::uint8_t>(tmr0_ + Tmr0Increments());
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
    if (sleeping_ && model_.Core == CoreFamilyKind::MidRange14) {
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
    if (model_.Core != CoreFamilyKind::MidRange14) {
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
    if (model_.AdcInterrupt) {
        return peripherals_.AdcFlag();
    }
    // PIR1 and PIR2 against PIE1 and PIE2, both at once.
    const unsigned enabled = ram_[pieAddress_[0]] | (ram_[pieAddress_[1]] << 8);
    return (peripherals_.AllFlags() & enabled & pieValid_) != 0;
}

void Core::RecogniseInterrupt(std::uint64_t now) {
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
    Push<CoreFamilyKind::MidRange14>(pc_); // only the 14-bit core has interrupts
    intcon_ &= static_cast<std::uint8_t>(~IntcGie);
    pc_ = InterruptVector & pcMask_;
    for (std::uint64_t i = 0; i < dummyCycles; ++i) {
        trace_[cycles_ & TraceMask] = pc_ | TraceNoInstruction;
        ++cycles_;
    }
}

void Core::EnterSleep() {
    SyncTmr0();
    ClearWatchdog();
    status_ = static_cast<std::uint8_t>((status_ | StatusTO) & ~StatusPD);
    sleeping_ = true;
    peripherals_.Sleep(Now());
    RequestEventCheck();
}

void Core::Wake() {
    sleeping_ = false;
    tmr0Sync_ = Now();
    peripherals_.Wake(Now());
    RequestEventCheck();
}

// --- scheduling ------------------------------------------------------------------------------

void Core::Reschedule() {
    std::uint64_t next = sliceEnd_;
    if (model_.Core == CoreFamilyKind::MidRange14 && !(option_ & OptT0cs) && !sleeping_) {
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
    coreDue_ = next;
    next = std::min(next, peripherals_.Deadline());
    timedDue_ = next;
    nextEvent_ = next > epoch_ ? next - epoch_ : 0;
    if ((intcon_ & IntcGie) && InterruptPending()) {
        nextEvent_ = std::min(nextEvent_, cycles_ + 1);
    }
}

void Core::PeripheralsWritten() {
    if ((intcon_ & IntcGie) && InterruptPending()) {
        RequestEventCheck(); // the request is seen at the end of this instruction
        return;
    }
    // Nothing can interrupt, so the event check at the end of this instruction would only
    // drop the time a flag rose and a request that went away; the deadlines are the set's.
    peripherals_.TakeFlagRise();
    interruptRecognised_ = false;
    const std::uint64_t due = peripherals_.Deadline();
    timedDue_ = std::min(timedDue_, due);
    nextEvent_ = std::min(nextEvent_, due > epoch_ ? due - epoch_ : 0);
}

bool Core::PeripheralEvents(std::uint64_t at) {
    if (peripherals_.Deadline() <= at) {
        peripherals_.Advance(at);
        TakePinChanges();
        timedDue_ = std::min(coreDue_, peripherals_.Deadline());
    }
    flagRoseAt_ = std::min(flagRoseAt_, peripherals_.TakeFlagRise());
    const bool enter = RequestDue(at);
    flagRoseAt_ = Never;
    return enter;
}

bool Core::RequestDue(std::uint64_t now) {
    if (!(intcon_ & IntcGie) || !InterruptPending()) {
        interruptRecognised_ = false; // the request went away before it was taken
        return false;
    }
    if (!interruptRecognised_) {
        RecogniseInterrupt(now);
    }
    return now > interruptRisenAt_;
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
        if (peripherals_.Deadline() <= now) {
            peripherals_.Advance(now);
            TakePinChanges();
        }
        flagRoseAt_ = std::min(flagRoseAt_, peripherals_.TakeFlagRise());
        if (sleeping_ && InterruptPending()) {
            Wake(); // the instruction after SLEEP runs before the vector is taken
            if (intcon_ & IntcGie) {
                RecogniseInterrupt(Now(), WakeEntryCycles);
            }
        } else if (!sleeping_ && RequestDue(now)) {
            EnterInterrupt(interruptVectorAt_ > now + 1 ? interruptVectorAt_ - now : 1);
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
        wake = std::min(wake, peripherals_.Deadline());
        if (wake > now) {
            epoch_ += wake - now;
        }
    }
}

void Core::RestartTrace() {
    TakePinChanges();
    epoch_ += cycles_;
    cycles_ = 0;
    probeChanges_.clear();
    probesBefore_ = probes_;
    RequestEventCheck();
}

void Core::SetProbes(std::uint8_t probes) {
    // The wired pins' changes up to now come first.
    peripherals_.PinsTouched(Now(), Now());
    TakePinChanges();
    outsideProbes_ = probes;
    RecordProbes(cycles_);
}

void Core::WireProbes(const std::vector<ProbeWire>& wires) {
    probeWires_ = wires;
    WatchWiredPins();
    RecordProbes(cycles_);
}

void Core::WatchWiredPins() {
    PeripheralSet::PortArray masks{};
    for (const ProbeWire& wire : probeWires_) {
        masks[wire.Port] |= static_cast<std::uint8_t>(1u << wire.Bit);
    }
    for (std::size_t port = 0; port < PortCount; ++port) {
        masks[port] &= model_.PortMask[port];
    }
    // The peripherals report every watched pin that is high as a change from low.
    wiredPins_.fill(0);
    pinChanges_.clear();
    peripherals_.WatchPins(masks, Now());
    TakePinChanges();
}

void Core::TakePinChanges() {
    if (!peripherals_.Watching()) {
        return;
    }
    peripherals_.TakePinChanges(pinChanges_);
    for (const PeripheralSet::PinLevelChange& change : pinChanges_) {
        wiredPins_[change.Port] = change.Levels;
        RecordProbes(change.At > epoch_ ? change.At - epoch_ : 0);
    }
    pinChanges_.clear();
}

void Core::RecordProbes(std::uint64_t cycle) {
    std::uint8_t probes = outsideProbes_;
    for (const ProbeWire& wire : probeWires_) {
        const auto mask = static_cast<std::uint8_t>(1u << wire.Probe);
        probes = static_cast<std::uint8_t>((probes & ~mask) |
                                           (((wiredPins_[wire.Port] >> wire.Bit) & 1u) ? mask : 0));
    }
    if (probes == probes_) {
        return;
    }
    probes_ = probes;
    // A change no trace record can need any more (one at or before the oldest record's
    // cycle) leaves only its levels behind.
    while (!probeChanges_.empty() && probeChanges_.front().Cycle + TraceCapacity <= cycles_) {
        probesBefore_ = probeChanges_.front().Probes;
        probeChanges_.pop_front();
    }
    // Changes come in time order; one dated before the latest kept (a pin that changed while
    // the core slept, when the trace stood still) takes effect with it.
    if (!probeChanges_.empty()) {
        cycle = std::max(cycle, probeChanges_.back().Cycle);
    }
    if (!probeChanges_.empty() && probeChanges_.back().Cycle == cycle) {
        probeChanges_.back().Probes = probes;
    } else {
        probeChanges_.push_back({cycle, probes});
    }
}

std::uint8_t Core::ProbesAt(std::uint64_t cycle) const {
    const auto after = std::upper_bound(
        probeChanges_.begin(), probeChanges_.end(), cycle,
        [](std::uint64_t c, const ProbeChange& change) { return c < change.Cycle; });
    return after == probeChanges_.begin() ? probesBefore_ : std::prev(after)->Probes;
}

TraceEntry Core::TraceAt(std::uint64_t cycle) const {
    const std::size_t slot = cycle & TraceMask;
    // The slot holds the latest cycle that falls on it.
    const std::uint64_t newest = cycles_ == 0 ? 0 : cycles_ - 1;
    const std::uint64_t back = (newest - slot) & TraceMask;
    const std::uint64_t recorded = newest >= back ? newest - back : cycle;
    return {trace_[slot], ProbesAt(recorded)};
}

// --- execution ----------------------------------------------------------------------------------

void Core::ExtraCycle() {
    ++cycles_;
    trace_[cycles_ & TraceMask] = instructionPc_ | TraceNoInstruction;
}

template <CoreFamilyKind K> void Core::Push(std::uint16_t value) {
    if constexpr (K == CoreFamilyKind::Baseline12) {
        stack_[1] = stack_[0];
        stack_[0] = value;
    } else {
        const unsigned top = stackPointer_;
        stack_[top] = value;
        stackPointer_ = static_cast<std::uint8_t>((top + 1) & 7);
    }
}

template <CoreFamilyKind K> std::uint16_t Core::Pop() {
    if constexpr (K == CoreFamilyKind::Baseline12) {
        const std::uint16_t value = stack_[0];
        stack_[0] = stack_[1];
        return value;
    } else {
        const unsigned top = (stackPointer_ - 1u) & 7;
        stackPointer_ = static_cast<std::uint8_t>(top);
        return stack_[top];
    }
}

void Core::JumpPcl(std::uint8_t low) {
    if (model_.Core == CoreFamilyKind::Baseline12) {
        // PCL writes clear bit 8; the page bits give bits 9 and 10.
        pc_ = static_cast<std::uint16_t>((((status_ & 0x60) << 4) | low) & pcMask_);
    } else {
        pc_ = static_cast<std::uint16_t>(((pclath_ << 8) | low) & pcMask_);
    }
}

// The interpreter. Hot state lives in locals (never address-taken, so the compiler keeps
// it in registers); the slot pointer is the PC. Register operands come resolved with the
// slot for each bank (Place): plain RAM is reached directly, STATUS, PCL, INDF and FSR in
// the loop, every other register through ReadFile and WriteFile with the state saved
// around the call. The trace pointer counts the cycles; limit is where the next event falls
// due (or the ring ends). Instructions that fall through in one cycle only write their
// trace record: branches, skips and everything that leaves the loop compare with limit, and
// an event inside a straight run is met by a trap, the slot where it falls due running
// op_trap once. Single executes one instruction (a step), never a fused pair. The helpers
// are macros because lambdas capturing the state by reference make the compiler keep it in
// memory.
template <CoreFamilyKind K, bool Single> StopReason Core::RunLoop(bool tableOnly) {
    constexpr bool core12 = K == CoreFamilyKind::Baseline12;
    Slot* const base = &SlotAt(0);
    // The instruction being executed (at the event check, the next one).
    Slot* ip = base;
    std::uint16_t* const ring = trace_.data();
    std::uint16_t* const ringEnd = ring + TraceCapacity;
    std::uint64_t lap = 0;       // the cycle whose record is ring[0]
    std::uint16_t* tp = ring;    // the record of the current cycle
    std::uint16_t* limit = ring; // the record of the cycle at which the event check is due
    // W and STATUS as full-width values: byte-sized locals get packed into one register.
    unsigned w = 0;
    unsigned status = 0; // its Z bit is kept apart in zero
    // Z is the low byte of zero being 0: instructions store their result here and the bit
    // is made only when STATUS is read.
    unsigned zero = 0;
    // C and DC the same way: C is bit 8 of carry, DC bit 4 of carry ^ digits. A sum r of a
    // and b leaves r and a ^ b here; the bits are made only when STATUS is read.
    unsigned carry = 0;
    unsigned digits = 0;
    // The slot of address 0 on the page of a GOTO's or CALL's target (the PC bits above it:
    // the 12-bit core's page bits as PC bits 9-10, or PCLATH<4:3>), as a byte address; apart
    // from STATUS so that a branch target does not wait for the flags of the instructions
    // before it. Read often but set seldom, it stays in a member, leaving the registers to the
    // rest.
    char*& jumpBase = jumpBase_;
    // The bank direct addressing reaches (bank bits of STATUS or FSR): the index of the
    // slots' routes.
    std::size_t bank = 0;
    // A fused skip: skip is 1 when it passes over the next instruction, keep is 0 - skip,
    // the bits a conditional instruction takes from the old values.
    unsigned skip = 0;
    unsigned keep = 0;
    // Skips shadow this: their end checks for events, so a call out of the loop in one
    // needs no trap.
    constexpr bool endsChecked = false;
    // What a handler knows of its register operand's route (OperandClass): the handlers for
    // an operand of one kind in every bank shadow this.
    constexpr unsigned operandClass = ClassAny;

    // Threaded dispatch: every handler ends by jumping to the next slot's code, so the
    // branch predictor learns the program's instruction sequence per handler. Two entries
    // per operation (result to W, result to the register), in Op order, then the
    // breakpoint, the fused skips in SkipForms order and the wrap; then the same for each
    // operand class.
// The handlers of one operand class: p the prefix of the register instructions, f that of
// the fused skips.
#define SIM_SECTION(p, f)                                                                          \
    &&op_nop, &&op_nop, &&p##movwf, &&p##movwf, &&op_clrw, &&op_clrw, &&p##clrf, &&p##clrf,        \
        &&p##subwf_w, &&p##subwf_f, &&p##decf_w, &&p##decf_f, &&p##iorwf_w, &&p##iorwf_f,          \
        &&p##andwf_w, &&p##andwf_f, &&p##xorwf_w, &&p##xorwf_f, &&p##addwf_w, &&p##addwf_f,        \
        &&p##movf_w, &&p##movf_f, &&p##comf_w, &&p##comf_f, &&p##incf_w, &&p##incf_f,              \
        &&p##decfsz_w, &&p##decfsz_f, &&p##rrf_w, &&p##rrf_f, &&p##rlf_w, &&p##rlf_f,              \
        &&p##swapf_w, &&p##swapf_f, &&p##incfsz_w, &&p##incfsz_f, &&p##bcf, &&p##bcf, &&p##bsf,    \
        &&p##bsf, &&p##btfsc, &&p##btfsc, &&p##btfss, &&p##btfss, &&op_option, &&op_option,        \
        &&op_sleep, &&op_sleep, &&op_clrwdt, &&op_clrwdt, &&op_tris, &&op_tris, &&op_retlw,        \
        &&op_retlw, &&op_call, &&op_call, &&op_goto, &&op_goto, &&op_movlw, &&op_movlw,            \
        &&op_iorlw, &&op_iorlw, &&op_andlw, &&op_andlw, &&op_xorlw, &&op_xorlw, &&op_return,       \
        &&op_return, &&op_retfie, &&op_retfie, &&op_sublw, &&op_sublw, &&op_addlw, &&op_addlw,     \
        &&op_nop, &&op_nop, &&op_break, &&f##btfsc_goto, &&f##btfss_goto, &&f##decfsz_w_goto,      \
        &&f##decfsz_f_goto, &&f##incfsz_w_goto, &&f##incfsz_f_goto, &&f##btfsc_cond,               \
        &&f##btfss_cond, &&f##decfsz_w_cond, &&f##decfsz_f_cond, &&f##incfsz_w_cond,               \
        &&f##incfsz_f_cond
    static const void* const handlers[] = {
        SIM_SECTION(op_, fused_),      &&op_wrap,
        SIM_SECTION(ram_, ram_fused_), SIM_SECTION(st_, st_fused_),
        SIM_SECTION(fsr_, fused_),     SIM_SECTION(ind_, fused_),
        SIM_SECTION(pcl_, fused_),
    };
#undef SIM_SECTION
    static_assert(sizeof(handlers) / sizeof(handlers[0]) == ClassHandlers(ClassCount));
    // The second instruction of a fused skip, run or passed over, by its plain dispatch
    // index. Only those RunsConditionally accepts are fused; the others never come here.
    static const void* const conditional[] = {
        &&cond_nop,     &&cond_nop,     &&cond_movwf,   &&cond_movwf,   &&cond_clrw,
        &&cond_clrw,    &&cond_clrf,    &&cond_clrf,    &&cond_subwf_w, &&cond_subwf_f,
        &&cond_decf_w,  &&cond_decf_f,  &&cond_iorwf_w, &&cond_iorwf_f, &&cond_andwf_w,
        &&cond_andwf_f, &&cond_xorwf_w, &&cond_xorwf_f, &&cond_addwf_w, &&cond_addwf_f,
        &&cond_movf_w,  &&cond_movf_f,  &&cond_comf_w,  &&cond_comf_f,  &&cond_incf_w,
        &&cond_incf_f,  &&cond_nop,     &&cond_nop,     &&cond_rrf_w,   &&cond_rrf_f,
        &&cond_rlf_w,   &&cond_rlf_f,   &&cond_swapf_w, &&cond_swapf_f, &&cond_nop,
        &&cond_nop,     &&cond_bcf,     &&cond_bcf,     &&cond_bsf,     &&cond_bsf,
        &&cond_nop,     &&cond_nop,     &&cond_nop,     &&cond_nop,     &&cond_nop,
        &&cond_nop,     &&cond_nop,     &&cond_nop,     &&cond_nop,     &&cond_nop,
        &&cond_nop,     &&cond_nop,     &&cond_nop,     &&cond_nop,     &&cond_nop,
        &&cond_nop,     &&cond_nop,     &&cond_nop,     &&cond_movlw,   &&cond_movlw,
        &&cond_iorlw,   &&cond_iorlw,   &&cond_andlw,   &&cond_andlw,   &&cond_xorlw,
        &&cond_xorlw,   &&cond_nop,     &&cond_nop,     &&cond_nop,     &&cond_nop,
        &&cond_sublw,   &&cond_sublw,   &&cond_addlw,   &&cond_addlw,   &&cond_nop,
        &&cond_nop,
    };
    static_assert(sizeof(conditional) / sizeof(conditional[0]) == BreakHandler);
    if (tableOnly) {
        handlerTable_ = handlers;
        return StopReason::Budget;
    }
    stopAfter_ = false;

#define SIM_C() ((carry >> 8) & 1u)
#define SIM_DC() (((carry ^ digits) >> 4) & 1u)
#define SIM_STATUS()                                                                               \
    static_cast<std::uint8_t>((status & ~static_cast<unsigned>(FlagZ | FlagDC | FlagC)) |          \
                              ((zero & 0xFF) == 0 ? FlagZ : 0) | (SIM_DC() << 1) | SIM_C())
// C and DC as a STATUS value v gives them.
#define SIM_TAKE_CARRY(v)                                                                          \
    do {                                                                                           \
        carry = ((v)&FlagC) << 8;                                                                  \
        digits = ((v)&FlagDC) << 3;                                                                \
    } while (0)
#define SIM_CYCLES() (lap + static_cast<std::uint64_t>(tp - ring))
// Records written past the end of the ring go to its start.
#define SIM_FOLD()                                                                                 \
    do {                                                                                           \
        if (tp >= ringEnd) {                                                                       \
            std::copy(ringEnd, tp, ring);                                                          \
            tp -= TraceCapacity;                                                                   \
            lap += TraceCapacity;                                                                  \
        }                                                                                          \
    } while (0)
// The state to the members with next as the PC; SIM_LOAD takes it back with ip back from
// the PC (1 in an instruction, whose end steps on).
#define SIM_SAVE(next)                                                                             \
    do {                                                                                           \
        SIM_FOLD();                                                                                \
        pc_ = static_cast<std::uint16_t>((next)&pcMask_);                                          \
        instructionPc_ = static_cast<std::uint16_t>(ip->Address & pcMask_);                        \
        cycles_ = SIM_CYCLES();                                                                    \
        w_ = static_cast<std::uint8_t>(w);                                                         \
        status_ = SIM_STATUS();                                                                    \
    } while (0)
#define SIM_LOAD(back)                                                                             \
    do {                                                                                           \
        ip = base + pc_ - (back);                                                                  \
        w = w_;                                                                                    \
        status = status_;                                                                          \
        zero = (status_ & FlagZ) ? 0 : 1;                                                          \
        SIM_TAKE_CARRY(status_);                                                                   \
        jumpBase = reinterpret_cast<char*>(                                                        \
            base + ((core12 ? (status_ & 0x60u) << 4 : (pclath_ & 0x18u) << 8) & pcMask_));        \
        bank = directBase_ >> (core12 ? 5 : 7);                                                    \
        lap = cycles_ & ~static_cast<std::uint64_t>(TraceMask);                                    \
        tp = ring + (cycles_ & TraceMask);                                                         \
        limit = ring + (std::clamp(nextEvent_, cycles_, lap + TraceCapacity) - lap);               \
    } while (0)
// A call out of the loop may move an event or the PC: in a straight run (not a skip, whose
// end checks anyway) the next instruction gets the trap, so the check comes after this one.
#define SIM_CALL_OUT(call)                                                                         \
    do {                                                                                           \
        SIM_SAVE(ip->Address + 1u);                                                                \
        call;                                                                                      \
        SIM_LOAD(1);                                                                               \
        if constexpr (!endsChecked) {                                                              \
            SIM_TRAP_NEXT();                                                                       \
        }                                                                                          \
    } while (0)
// route = the route of the register operand: the current bank's. Each use runs the RAM
// part at its label inRam_ and starts the other part with SIM_INDIRECT, which takes INDF to
// the register FSR points at: RAM back to inRam_, the loop's own registers as they are,
// any other through ReadFile and WriteFile of INDF.
#define SIM_ROUTE(route, in)                                                                       \
    __label__ inRam_;                                                                              \
    unsigned route = operandClass > ClassRam ? operandClass : (in)->Operand[bank];
#define SIM_INDIRECT(route)                                                                        \
    if ((route) == FastIndf) {                                                                     \
        route = fastRoute_[core12 ? IndirectAddress() : (((status & 0x80u) << 1) | fsr_)];         \
        if ((route) < FastSpecial) {                                                               \
            goto inRam_;                                                                           \
        }                                                                                          \
        if ((route) != FastStatus) {                                                               \
            route = FastSlow;                                                                      \
        }                                                                                          \
    }
// value = the register of a route that is no plain RAM
#define SIM_READ_SPECIAL(value, route)                                                             \
    do {                                                                                           \
        if ((route) == FastStatus) {                                                               \
            value = SIM_STATUS();                                                                  \
        } else if ((route) == FastPcl) {                                                           \
            value = (ip->Address + 1u) & 0xFFu;                                                    \
        } else if ((route) == FastFsr) {                                                           \
            /* the 14-bit core's FSR has all eight bits */                                         \
            value = core12 ? fsr_ | model_.FsrUnusedBits : fsr_;                                   \
        } else {                                                                                   \
            /* a read moves no event and not the PC: no trap */                                    \
            SIM_SAVE(ip->Address + 1u);                                                            \
            value = ReadFile(static_cast<std::uint16_t>(directBase_ | ip->File));                  \
            SIM_LOAD(1);                                                                           \
        }                                                                                          \
    } while (0)
#define SIM_WRITE_SPECIAL(route, value, flagsFollow)                                               \
    do {                                                                                           \
        const std::uint8_t value_ = static_cast<std::uint8_t>(value);                              \
        if ((route) == FastStatus) {                                                               \
            /* /TO and /PD are read-only; an instruction setting flags keeps them to itself */     \
            const std::uint8_t writable_ = (flagsFollow) ? 0xE0 : 0xE7;                            \
            status = (status & ~static_cast<unsigned>(writable_)) | (value_ & writable_);          \
            if (!(flagsFollow)) {                                                                  \
                zero = (value_ & FlagZ) ? 0 : 1;                                                   \
                SIM_TAKE_CARRY(value_);                                                            \
            }                                                                                      \
            SIM_STATUS_BANK();                                                                     \
        } else if ((route) == FastPcl) {                                                           \
            /* 12-bit core: bit 8 cleared, the page bits above; else PCLATH above */               \
            SIM_EXTRA_CYCLE();                                                                     \
            ip = base +                                                                            \
                 (((core12 ? (status & 0x60u) << 4 : static_cast<unsigned>(pclath_) << 8) |        \
                   value_) &                                                                       \
                  pcMask_) -                                                                       \
                 1;                                                                                \
            /* the handlers for PCL end with the check; the others meet it at the target */        \
            if constexpr (operandClass != FastPcl) {                                               \
                SIM_TRAP_NEXT();                                                                   \
            }                                                                                      \
                                                                                                   \
        } else if ((route) == FastFsr) {                                                           \
            fsr_ = core12 ? value_ & fsrMask_ : value_;                                            \
            if constexpr (core12) {                                                                \
                UpdateDirectBase();                                                                \
                bank = directBase_ >> 5;                                                           \
            }                                                                                      \
        } else {                                                                                   \
            /* the trap when the write moved the PC or the time, or the next event into the */     \
            /* rest of this straight run */                                                        \
            SIM_SAVE(ip->Address + 1u);                                                            \
            callOut_ = {nextEvent_, cycles_, pc_};                                                 \
            WriteFile(static_cast<std::uint16_t>(directBase_ | ip->File), value_, flagsFollow);    \
            const bool jumped_ = cycles_ != callOut_.Cycle || pc_ != callOut_.Pc;                  \
            const bool moved_ = nextEvent_ != callOut_.Event;                                      \
            SIM_LOAD(1);                                                                           \
            if constexpr (!endsChecked) {                                                          \
                if (jumped_ || (moved_ && tp + ip->Straight >= limit)) {                           \
                    SIM_TRAP_NEXT();                                                               \
                }                                                                                  \
            }                                                                                      \
        }                                                                                          \
    } while (0)
// STATUS's page bits (12-bit core) or bank bits written.
#define SIM_STATUS_BANK()                                                                          \
    do {                                                                                           \
        if constexpr (core12) {                                                                    \
            jumpBase = reinterpret_cast<char*>(base + (((status & 0x60u) << 4) & pcMask_));        \
        } else {                                                                                   \
            directBase_ = static_cast<std::uint16_t>((status & 0x60) << 2);                        \
            bank = (status >> 5) & 3;                                                              \
        }                                                                                          \
    } while (0)
#define SIM_EXTRA_CYCLE() *++tp = static_cast<std::uint16_t>(ip->Address | TraceNoInstruction)
#define SIM_SKIP()                                                                                 \
    do {                                                                                           \
        SIM_EXTRA_CYCLE();                                                                         \
        ++ip;                                                                                      \
    } while (0)
// The slot of a GOTO or CALL of slot in.
#define SIM_TARGET(in) reinterpret_cast<Slot*>(jumpBase + (in)->Operand[0])
// The flags of result r: mask FlagC | FlagDC, a sum whose operands' XOR is flags_; mask
// FlagC, the carry flags_ (DC kept).
#define SIM_RESULT_FLAGS(mask, setsZ)                                                              \
    if constexpr ((mask) == (FlagC | FlagDC)) {                                                    \
        carry = r;                                                                                 \
        digits = flags_;                                                                           \
    } else if constexpr ((mask) == FlagC) {                                                        \
        carry = (flags_ << 8) | (SIM_DC() << 4);                                                   \
        digits = 0;                                                                                \
    }                                                                                              \
    if constexpr (setsZ) {                                                                         \
        zero = r;                                                                                  \
    }
// A register instruction: r = result from the register's value f, W and STATUS, to W or
// back to the register (toFile); then the STATUS bits mask (besides Z) take bits, Z comes
// from r when setsZ, then runs.
#define SIM_REGISTER(result, mask, bits, setsZ, then)                                              \
    {                                                                                              \
        SIM_ROUTE(route_, ip);                                                                     \
        unsigned r = 0;                                                                            \
        [[maybe_unused]] unsigned flags_ = 0;                                                      \
        if (operandClass == ClassRam || route_ < FastSpecial) [[likely]] {                         \
        inRam_:                                                                                    \
            const unsigned f = ram_[route_];                                                       \
            r = (result);                                                                          \
            flags_ = (bits);                                                                       \
            if (toFile) {                                                                          \
                ram_[route_] = static_cast<std::uint8_t>(r);                                       \
            } else {                                                                               \
                w = r & 0xFFu;                                                                     \
            }                                                                                      \
        } else {                                                                                   \
            SIM_INDIRECT(route_);                                                                  \
            unsigned f = 0;                                                                        \
            SIM_READ_SPECIAL(f, route_);                                                           \
            r = (result);                                                                          \
            flags_ = (bits);                                                                       \
            if (toFile) {                                                                          \
                SIM_WRITE_SPECIAL(route_, r, (mask) != 0 || (setsZ));                              \
            } else {                                                                               \
                w = r & 0xFFu;                                                                     \
            }                                                                                      \
        }                                                                                          \
        SIM_RESULT_FLAGS(mask, setsZ)                                                              \
        then                                                                                       \
    }
// What C and DC of a sum of a and b come from (a subtraction adds the complement and 1).
#define SIM_ADD_FLAGS(a, b) ((a) ^ (b))
// The register instructions that do not skip: name, result, the flags besides Z and what
// they come from (SIM_RESULT_FLAGS), whether Z follows the result.
#define SIM_REGISTER_OPS(X)                                                                        \
    X(subwf, f + (w ^ 0xFFu) + 1u, FlagC | FlagDC, SIM_ADD_FLAGS(f, w ^ 0xFFu), true)              \
    X(decf, f - 1u, 0, 0, true)                                                                    \
    X(iorwf, f | w, 0, 0, true)                                                                    \
    X(andwf, f& w, 0, 0, true)                                                                     \
    X(xorwf, f ^ w, 0, 0, true)                                                                    \
    X(addwf, f + w, FlagC | FlagDC, SIM_ADD_FLAGS(f, w), true)                                     \
    X(movf, f, 0, 0, true)                                                                         \
    X(comf, ~f, 0, 0, true)                                                                        \
    X(incf, f + 1u, 0, 0, true)                                                                    \
    X(rrf, (f >> 1) | (SIM_C() << 7), FlagC, f & 1u, false)                                        \
    X(rlf, (f << 1) | SIM_C(), FlagC, (f >> 7) & 1u, false)                                        \
    X(swapf, (f << 4) | (f >> 4), 0, 0, false)
// The literal instructions: the same with the literal k for f, the result to W.
#define SIM_LITERAL_OPS(X)                                                                         \
    X(movlw, k, 0, 0, false)                                                                       \
    X(iorlw, w | k, 0, 0, true)                                                                    \
    X(andlw, w& k, 0, 0, true)                                                                     \
    X(xorlw, w ^ k, 0, 0, true)                                                                    \
    X(sublw, k + (w ^ 0xFFu) + 1u, FlagC | FlagDC, SIM_ADD_FLAGS(k, w ^ 0xFFu), true)              \
    X(addlw, k + w, FlagC | FlagDC, SIM_ADD_FLAGS(k, w), true)
#define SIM_LITERAL(result, mask, bits, setsZ, in)                                                 \
    const unsigned k = (in)->Operand[0];                                                           \
    const unsigned r = (result);                                                                   \
    [[maybe_unused]] const unsigned flags_ = (bits);
// skip = the test of a bit test (set: BTFSS) or of DECFSZ and INCFSZ
#define SIM_BIT_TEST(set)                                                                          \
    {                                                                                              \
        SIM_ROUTE(route_, ip);                                                                     \
        unsigned f = 0;                                                                            \
        if (operandClass == FastStatus) {                                                          \
            /* only the bit tested: the flags kept apart cost more to make */                      \
            const unsigned b = ip->Bit;                                                            \
            f = b == 0   ? SIM_C()                                                                 \
                : b == 1 ? SIM_DC() << 1                                                           \
                : b == 2 ? ((zero & 0xFF) == 0 ? FlagZ : 0u)                                       \
                         : status;                                                                 \
        } else if (operandClass == ClassRam || route_ < FastSpecial) [[likely]] {                  \
        inRam_:                                                                                    \
            f = ram_[route_];                                                                      \
        } else {                                                                                   \
            SIM_INDIRECT(route_);                                                                  \
            SIM_READ_SPECIAL(f, route_);                                                           \
        }                                                                                          \
        skip = ((f >> ip->Bit) & 1u) ^ ((set) ? 0u : 1u);                                          \
    }
#define SIM_COUNT_TEST(toF, result)                                                                \
    {                                                                                              \
        constexpr bool toFile = toF;                                                               \
        SIM_REGISTER(result, 0, 0, false, skip = (r & 0xFFu) == 0;)                                \
    }
// The skipped-or-run value without a branch.
#define SIM_PICK(skipped, run) ((run) ^ (((run) ^ (skipped)) & keep))
// After a fused skip and the instruction it ran or passed over: its cycle, then the
// instruction after both.
#define SIM_COND_END()                                                                             \
    do {                                                                                           \
        *++tp = static_cast<std::uint16_t>(                                                        \
            SIM_PICK(ip->Address | TraceNoInstruction, static_cast<unsigned>(ip[1].Address)));     \
        ip += 2;                                                                                   \
        SIM_GO();                                                                                  \
    } while (0)
// The trap: the slot an event falls due at (or the next one after a call out of the loop)
// runs op_trap, until the loop meets it or looks at the events for another reason.
#define SIM_UNTRAP()                                                                               \
    do {                                                                                           \
        if (trapSlot_ != nullptr) [[unlikely]] {                                                   \
            trapSlot_->Code = trapCode_;                                                           \
            trapSlot_ = nullptr;                                                                   \
        }                                                                                          \
    } while (0)
// One trap at a time: a new one takes the place of one not met (a skip that jumped
// through PCL and passed over it), since the loop looks at the events where it sets it.
#define SIM_SET_TRAP(slot, code)                                                                   \
    do {                                                                                           \
        SIM_UNTRAP();                                                                              \
        trapSlot_ = (slot);                                                                        \
        trapCode_ = trapSlot_->Code;                                                               \
        trapSlot_->Code = (code);                                                                  \
    } while (0)
// room (at least 1): cycles from the instruction at ip to the event check. Within ip's
// straight run the slot there gets the trap; just inside the fused pair that ends the run,
// the pair's first slot runs alone once (op_trap_alone).
#define SIM_PLACE_TRAP(room)                                                                       \
    do {                                                                                           \
        Slot* const slot_ = ip + (room);                                                           \
        if ((room) == ip->Straight && slot_[-1].Fused) {                                           \
            SIM_SET_TRAP(slot_ - 1, &&op_trap_alone);                                              \
        } else {                                                                                   \
            SIM_SET_TRAP(slot_, &&op_trap);                                                        \
        }                                                                                          \
    } while (0)
#define SIM_TRAP_AHEAD(room)                                                                       \
    do {                                                                                           \
        const std::ptrdiff_t room_ = (room);                                                       \
        if (!Single && room_ <= ip->Straight) [[unlikely]] {                                       \
            SIM_PLACE_TRAP(room_);                                                                 \
        }                                                                                          \
    } while (0)
#define SIM_TRAP_NEXT()                                                                            \
    do {                                                                                           \
        if constexpr (!Single) {                                                                   \
            SIM_SET_TRAP(ip + 1, &&op_trap);                                                       \
        }                                                                                          \
    } while (0)
#define SIM_FETCH()                                                                                \
    do {                                                                                           \
        *tp = ip->Address;                                                                         \
        if constexpr (Single) {                                                                    \
            goto* handlers[ip->Plain != WrapHandler && breakpoints_[ip->Address] ? BreakHandler    \
                                                                                 : ip->Plain];     \
        } else {                                                                                   \
            goto * ip->Code;                                                                       \
        }                                                                                          \
    } while (0)
// The instruction at ip at the record tp, after the event check if it is due.
#define SIM_CHECK()                                                                                \
    do {                                                                                           \
        if (tp + ip->Straight >= limit) [[unlikely]] {                                             \
            const std::ptrdiff_t room_ = limit - tp;                                               \
            if (room_ <= 0) {                                                                      \
                goto due;                                                                          \
            }                                                                                      \
            SIM_PLACE_TRAP(room_);                                                                 \
        }                                                                                          \
        SIM_FETCH();                                                                               \
    } while (0)
// The next cycle and the instruction at ip: SIM_NEXT in a straight run, SIM_GO after a
// branch, a skip or anything that may have moved an event.
#define SIM_GO()                                                                                   \
    do {                                                                                           \
        ++tp;                                                                                      \
        if (Single) {                                                                              \
            goto single_done;                                                                      \
        }                                                                                          \
        SIM_CHECK();                                                                               \
    } while (0)
#define SIM_NEXT()                                                                                 \
    do {                                                                                           \
        ++ip;                                                                                      \
        if constexpr (operandClass == FastPcl) {                                                   \
            SIM_GO(); /* a write to PCL has jumped */                                              \
        }                                                                                          \
        ++tp;                                                                                      \
        if (Single) {                                                                              \
            goto single_done;                                                                      \
        }                                                                                          \
        SIM_FETCH();                                                                               \
    } while (0)
#define SIM_NEXT_CHECKED()                                                                         \
    do {                                                                                           \
        ++ip;                                                                                      \
        SIM_GO();                                                                                  \
    } while (0)
// At the event check ip is already the next instruction.
#define SIM_CHECK_OUT(call)                                                                        \
    do {                                                                                           \
        SIM_SAVE(ip->Address);                                                                     \
        call;                                                                                      \
        SIM_LOAD(0);                                                                               \
    } while (0)

    SIM_LOAD(0);
    goto events;

op_trap:
    SIM_UNTRAP();
    SIM_CHECK();
op_trap_alone:
    SIM_UNTRAP();
    goto* handlers[ip->Plain];
due:
    SIM_UNTRAP();
    // The end of the ring alone needs no event check.
    if (tp >= ringEnd) {
        SIM_FOLD();
        if (SIM_CYCLES() < nextEvent_) {
            limit = ring + (std::min(nextEvent_, lap + TraceCapacity) - lap);
            SIM_TRAP_AHEAD(limit - tp);
            SIM_FETCH();
        }
    }
events:
    if (stopAfter_) {
        SIM_SAVE(ip->Address);
        return StopReason::Breakpoint;
    }
    if constexpr (!core12 && !Single) {
        // Nothing but the peripherals falls due: they act, and an interrupt they request is
        // taken once the instruction in progress has completed (the dummy cycles follow),
        // without the state leaving the loop.
        const std::uint64_t at = epoch_ + SIM_CYCLES();
        if (at < coreDue_) {
            cycles_ = SIM_CYCLES(); // for the probe levels of pin changes
            if (PeripheralEvents(at)) {
                interruptRecognised_ = false;
                ++interruptEntries_;
                Push<K>(static_cast<std::uint16_t>(ip->Address & pcMask_));
                intcon_ &= static_cast<std::uint8_t>(~IntcGie);
                ip = base + (InterruptVector & pcMask_);
                for (std::uint64_t dummy = std::max<std::uint64_t>(interruptVectorAt_, at + 1) - at;
                     dummy > 0; --dummy) {
                    *tp++ = static_cast<std::uint16_t>(ip->Address | TraceNoInstruction);
                }
                nextEvent_ = timedDue_ - epoch_;
            } else {
                // A request recognised now is taken at the next instruction boundary.
                nextEvent_ = interruptRecognised_ ? SIM_CYCLES() + 1 : timedDue_ - epoch_;
            }
            limit = ring + (std::clamp(nextEvent_, SIM_CYCLES(), lap + TraceCapacity) - lap);
            goto entered;
        }
    }
    {
        const std::uint64_t entries = interruptEntries_;
        bool over = false;
        SIM_CHECK_OUT(over = HandleEvents());
        if (over && !Single) {
            return StopReason::Budget;
        }
        // A step that finds an interrupt pending takes the entry as its step.
        if (Single && (sleeping_ || interruptEntries_ != entries)) {
            return StopReason::Budget;
        }
    }
entered: // only the 14-bit core's run reaches it
    __attribute__((unused));
    // One instruction at least before the next check, as after any instruction.
    if constexpr (!Single) {
        SIM_TRAP_AHEAD(std::max<std::ptrdiff_t>(limit - tp, 1));
    }
    SIM_FETCH();

op_wrap:
    ip = base + (ip->Address & pcMask_);
    if constexpr (Single) {
        SIM_FETCH();
    }
    SIM_CHECK();
op_break:
    // A breakpoint address: run its instruction, then stop through the event check.
    stopAfter_ = !Single;
    nextEvent_ = 0;
    limit = tp;
    if constexpr (!Single) {
        SIM_TRAP_AHEAD(1);
    }
    goto* handlers[ip->Plain];
op_nop:
    SIM_NEXT();
// The handlers of a register instruction for each operand class: any route (op_), plain
// RAM (ram_), STATUS (st_), FSR (fsr_), INDF (ind_) and PCL (pcl_). M(prefix, class, arguments...)
// makes one.
#define SIM_CLASSES(M, ...)                                                                        \
    M(op_, ClassAny, __VA_ARGS__)                                                                  \
    M(ram_, ClassRam, __VA_ARGS__)                                                                 \
    M(st_, FastStatus, __VA_ARGS__)                                                                \
    M(fsr_, FastFsr, __VA_ARGS__)                                                                  \
    M(ind_, FastIndf, __VA_ARGS__)                                                                 \
    M(pcl_, FastPcl, __VA_ARGS__)
#define SIM_MOVWF(prefix, cls, name)                                                               \
    prefix##name : {                                                                               \
        constexpr unsigned operandClass = cls;                                                     \
        {                                                                                          \
            SIM_ROUTE(route_, ip);                                                                 \
            if (operandClass == ClassRam || route_ < FastSpecial) [[likely]] {                     \
            inRam_:                                                                                \
                ram_[route_] = static_cast<std::uint8_t>(w);                                       \
            } else {                                                                               \
                SIM_INDIRECT(route_);                                                              \
                SIM_WRITE_SPECIAL(route_, w, false);                                               \
            }                                                                                      \
            SIM_NEXT();                                                                            \
        }                                                                                          \
    }
    SIM_CLASSES(SIM_MOVWF, movwf)
#undef SIM_MOVWF
op_clrw:
    w = 0;
    zero = 0;
    SIM_NEXT();
#define SIM_CLRF(prefix, cls, name)                                                                \
    prefix##name : {                                                                               \
        constexpr unsigned operandClass = cls;                                                     \
        {                                                                                          \
            SIM_ROUTE(route_, ip);                                                                 \
            zero = 0;                                                                              \
            if (operandClass == ClassRam || route_ < FastSpecial) [[likely]] {                     \
            inRam_:                                                                                \
                ram_[route_] = 0;                                                                  \
            } else {                                                                               \
                SIM_INDIRECT(route_);                                                              \
                SIM_WRITE_SPECIAL(route_, 0, true);                                                \
            }                                                                                      \
            SIM_NEXT();                                                                            \
        }                                                                                          \
    }
    SIM_CLASSES(SIM_CLRF, clrf)
#undef SIM_CLRF
#define SIM_REGISTER_HANDLER(prefix, cls, name, toF, result, mask, bits, setsZ)                    \
    prefix##name : {                                                                               \
        constexpr unsigned operandClass = cls;                                                     \
        constexpr bool toFile = toF;                                                               \
        SIM_REGISTER(result, mask, bits, setsZ, )                                                  \
        SIM_NEXT();                                                                                \
    }
#define SIM_PLAIN_REGISTER(name, result, mask, bits, setsZ)                                        \
    SIM_CLASSES(SIM_REGISTER_HANDLER, name##_w, false, result, mask, bits, setsZ)                  \
    SIM_CLASSES(SIM_REGISTER_HANDLER, name##_f, true, result, mask, bits, setsZ)
    SIM_REGISTER_OPS(SIM_PLAIN_REGISTER)
#undef SIM_PLAIN_REGISTER
#undef SIM_REGISTER_HANDLER
#define SIM_BIT_OP(prefix, cls, name, expression)                                                  \
    prefix##name : {                                                                               \
        constexpr unsigned operandClass = cls;                                                     \
        {                                                                                          \
            SIM_ROUTE(route_, ip);                                                                 \
            const unsigned bit = 1u << ip->Bit;                                                    \
            if (operandClass == FastStatus && (bit & 0xE0)) {                                      \
                /* the bank or page bits: no flag comes into it */                                 \
                const unsigned f = status;                                                         \
                status = (expression);                                                             \
                SIM_STATUS_BANK();                                                                 \
            } else if (operandClass == ClassRam || route_ < FastSpecial) [[likely]] {              \
            inRam_:                                                                                \
                const unsigned f = ram_[route_];                                                   \
                ram_[route_] = static_cast<std::uint8_t>(expression);                              \
            } else {                                                                               \
                SIM_INDIRECT(route_);                                                              \
                unsigned f = 0;                                                                    \
                SIM_READ_SPECIAL(f, route_);                                                       \
                SIM_WRITE_SPECIAL(route_, (expression), false);                                    \
            }                                                                                      \
            SIM_NEXT();                                                                            \
        }                                                                                          \
    }
    SIM_CLASSES(SIM_BIT_OP, bcf, f & ~bit)
    SIM_CLASSES(SIM_BIT_OP, bsf, f | bit)
#undef SIM_BIT_OP
// A skip alone, fused with the GOTO after it, and fused with the instruction after it.
#define SIM_SKIP_ALONE(op, cls, name, test)                                                        \
    op##name : {                                                                                   \
        constexpr unsigned operandClass = cls;                                                     \
        [[maybe_unused]] constexpr bool endsChecked = true;                                        \
        test;                                                                                      \
        if (skip) {                                                                                \
            SIM_SKIP();                                                                            \
        }                                                                                          \
        SIM_NEXT_CHECKED();                                                                        \
    }
#define SIM_SKIP_FUSED(fused, cls, name, test)                                                     \
    fused##name##_goto : {                                                                         \
        constexpr unsigned operandClass = cls;                                                     \
        [[maybe_unused]] constexpr bool endsChecked = true;                                        \
        test;                                                                                      \
        if (skip) {                                                                                \
            SIM_SKIP();                                                                            \
            SIM_NEXT_CHECKED();                                                                    \
        }                                                                                          \
        /* the GOTO's two cycles in one store */                                                   \
        std::memcpy(tp + 1, &ip[1].Operand[BranchTrace], 2 * sizeof(std::uint16_t));               \
        tp += 2;                                                                                   \
        ip = SIM_TARGET(ip + 1);                                                                   \
        SIM_GO();                                                                                  \
    }                                                                                              \
    fused##name##_cond : {                                                                         \
        constexpr unsigned operandClass = cls;                                                     \
        [[maybe_unused]] constexpr bool endsChecked = true;                                        \
        test;                                                                                      \
        keep = 0u - skip;                                                                          \
        goto* conditional[ip[1].Plain];                                                            \
    }
#define SIM_SKIPS(M, prefix, cls)                                                                  \
    M(prefix, cls, btfsc, SIM_BIT_TEST(false))                                                     \
    M(prefix, cls, btfss, SIM_BIT_TEST(true))                                                      \
    M(prefix, cls, decfsz_w, SIM_COUNT_TEST(false, f - 1u))                                        \
    M(prefix, cls, decfsz_f, SIM_COUNT_TEST(true, f - 1u))                                         \
    M(prefix, cls, incfsz_w, SIM_COUNT_TEST(false, f + 1u))                                        \
    M(prefix, cls, incfsz_f, SIM_COUNT_TEST(true, f + 1u))
    SIM_SKIPS(SIM_SKIP_ALONE, op_, ClassAny)
    SIM_SKIPS(SIM_SKIP_ALONE, ram_, ClassRam)
    SIM_SKIPS(SIM_SKIP_ALONE, st_, FastStatus)
    SIM_SKIPS(SIM_SKIP_ALONE, fsr_, FastFsr)
    SIM_SKIPS(SIM_SKIP_ALONE, ind_, FastIndf)
    SIM_SKIPS(SIM_SKIP_ALONE, pcl_, FastPcl)
    // Only a skip on RAM or STATUS is fused.
    SIM_SKIPS(SIM_SKIP_FUSED, fused_, ClassAny)
    SIM_SKIPS(SIM_SKIP_FUSED, ram_fused_, ClassRam)
    SIM_SKIPS(SIM_SKIP_FUSED, st_fused_, FastStatus)
#undef SIM_SKIPS
#undef SIM_SKIP_FUSED
#undef SIM_SKIP_ALONE
#undef SIM_CLASSES
op_option:
    SIM_CALL_OUT(SetOption(static_cast<std::uint8_t>(w)));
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
        SIM_CALL_OUT(SetTris(ip->File - 5u, static_cast<std::uint8_t>(w)));
    }
    SIM_NEXT();
op_retlw:
    w = ip->Operand[0];
    SIM_EXTRA_CYCLE();
    ip = base + Pop<K>();
    SIM_GO();
op_return:
    SIM_EXTRA_CYCLE();
    ip = base + Pop<K>();
    SIM_GO();
op_retfie:
    intcon_ |= IntcGie;
    // With GIE set again a request already pending is taken after this instruction; any
    // other event keeps its time.
    if (InterruptPending()) {
        nextEvent_ = 0;
        limit = tp;
    }
    SIM_EXTRA_CYCLE();
    ip = base + Pop<K>();
    SIM_GO();
op_call:
    Push<K>(ip->Operand[BranchReturn]);
    *++tp = ip->Operand[BranchTrace + 1];
    ip = SIM_TARGET(ip);
    SIM_GO();
op_goto:
    *++tp = ip->Operand[BranchTrace + 1];
    ip = SIM_TARGET(ip);
    SIM_GO();
#define SIM_PLAIN_LITERAL(name, result, mask, bits, setsZ)                                         \
    op_##name : {                                                                                  \
        SIM_LITERAL(result, mask, bits, setsZ, ip)                                                 \
        w = r & 0xFFu;                                                                             \
        SIM_RESULT_FLAGS(mask, setsZ)                                                              \
        SIM_NEXT();                                                                                \
    }
    SIM_LITERAL_OPS(SIM_PLAIN_LITERAL)
#undef SIM_PLAIN_LITERAL

    // The second instruction of a fused skip: computed in full, its results kept or not.
cond_nop:
    SIM_COND_END();
cond_movwf : {
    const unsigned route_ = ip[1].Operand[bank];
    ram_[route_] = static_cast<std::uint8_t>(SIM_PICK(ram_[route_], w));
    SIM_COND_END();
}
cond_clrw:
    w = SIM_PICK(w, 0u);
    zero = SIM_PICK(zero, 0u);
    SIM_COND_END();
cond_clrf : {
    const unsigned route_ = ip[1].Operand[bank];
    ram_[route_] = static_cast<std::uint8_t>(SIM_PICK(ram_[route_], 0u));
    zero = SIM_PICK(zero, 0u);
    SIM_COND_END();
}
#define SIM_COND_RESULTS(mask, setsZ)                                                              \
    if constexpr ((mask) == (FlagC | FlagDC)) {                                                    \
        carry = SIM_PICK(carry, r);                                                                \
        digits = SIM_PICK(digits, flags_);                                                         \
    } else if constexpr ((mask) == FlagC) {                                                        \
        const unsigned carry_ = (flags_ << 8) | (SIM_DC() << 4);                                   \
        carry = SIM_PICK(carry, carry_);                                                           \
        digits = SIM_PICK(digits, 0u);                                                             \
    }                                                                                              \
    if constexpr (setsZ) {                                                                         \
        zero = SIM_PICK(zero, r);                                                                  \
    }                                                                                              \
    SIM_COND_END();
#define SIM_COND_REGISTER(name, result, mask, bits, setsZ)                                         \
    cond_##name##_w : {                                                                            \
        const unsigned f = ram_[ip[1].Operand[bank]];                                              \
        const unsigned r = (result);                                                               \
        [[maybe_unused]] const unsigned flags_ = (bits);                                           \
        w = SIM_PICK(w, r & 0xFFu);                                                                \
        SIM_COND_RESULTS(mask, setsZ)                                                              \
    }                                                                                              \
    cond_##name##_f : {                                                                            \
        const unsigned route_ = ip[1].Operand[bank];                                               \
        const unsigned f = ram_[route_];                                                           \
        const unsigned r = (result);                                                               \
        [[maybe_unused]] const unsigned flags_ = (bits);                                           \
        ram_[route_] = static_cast<std::uint8_t>(SIM_PICK(f, r));                                  \
        SIM_COND_RESULTS(mask, setsZ)                                                              \
    }
    SIM_REGISTER_OPS(SIM_COND_REGISTER)
#undef SIM_COND_REGISTER
#define SIM_COND_BIT(name, expression)                                                             \
    name : {                                                                                       \
        const unsigned route_ = ip[1].Operand[bank];                                               \
        const unsigned f = ram_[route_];                                                           \
        const unsigned bit = 1u << ip[1].Bit;                                                      \
        ram_[route_] = static_cast<std::uint8_t>(SIM_PICK(f, (expression)));                       \
        SIM_COND_END();                                                                            \
    }
    SIM_COND_BIT(cond_bcf, f & ~bit)
    SIM_COND_BIT(cond_bsf, f | bit)
#undef SIM_COND_BIT
#define SIM_COND_LITERAL(name, result, mask, bits, setsZ)                                          \
    cond_##name : {                                                                                \
        SIM_LITERAL(result, mask, bits, setsZ, ip + 1)                                             \
        w = SIM_PICK(w, r & 0xFFu);                                                                \
        SIM_COND_RESULTS(mask, setsZ)                                                              \
    }
    SIM_LITERAL_OPS(SIM_COND_LITERAL)
#undef SIM_COND_LITERAL
#undef SIM_COND_RESULTS

single_done:
    if (SIM_CYCLES() >= nextEvent_) {
        SIM_CHECK_OUT(HandleEvents());
    }
    SIM_SAVE(ip->Address);
    return StopReason::Budget;

#undef SIM_CHECK_OUT
#undef SIM_NEXT_CHECKED
#undef SIM_NEXT
#undef SIM_GO
#undef SIM_CHECK
#undef SIM_FETCH
#undef SIM_TRAP_AHEAD
#undef SIM_UNTRAP
#undef SIM_SET_TRAP
#undef SIM_PLACE_TRAP
#undef SIM_TRAP_NEXT
#undef SIM_COND_END
#undef SIM_PICK
#undef SIM_COUNT_TEST
#undef SIM_BIT_TEST
#undef SIM_LITERAL
#undef SIM_LITERAL_OPS
#undef SIM_REGISTER_OPS
#undef SIM_ADD_FLAGS
#undef SIM_REGISTER
#undef SIM_RESULT_FLAGS
#undef SIM_TARGET
#undef SIM_SKIP
#undef SIM_EXTRA_CYCLE
#undef SIM_STATUS_BANK
#undef SIM_WRITE_SPECIAL
#undef SIM_READ_SPECIAL
#undef SIM_INDIRECT
#undef SIM_ROUTE
#undef SIM_CALL_OUT
#undef SIM_LOAD
#undef SIM_SAVE
#undef SIM_FOLD
#undef SIM_CYCLES
#undef SIM_STATUS
#undef SIM_TAKE_CARRY
#undef SIM_DC
#undef SIM_C
}

StopReason Core::Run(std::uint64_t cycles) {
    const std::uint64_t now = Now();
    sliceEnd_ = cycles > Never - now ? Never : now + cycles;
    RequestEventCheck();
    const StopReason reason = model_.Core == CoreFamilyKind::Baseline12
                                  ? RunLoop<CoreFamilyKind::Baseline12, false>()
                                  : RunLoop<CoreFamilyKind::MidRange14, false>();
    TakePinChanges(); // a breakpoint stops before the event check
    return reason;
}

void Core::Step() {
    if (sleeping_) {
        return;
    }
    sliceEnd_ = Now();
    if (model_.Core == CoreFamilyKind::Baseline12) {
        RunLoop<CoreFamilyKind::Baseline12, true>();
    } else {
        RunLoop<CoreFamilyKind::MidRange14, true>();
    }
    TakePinChanges();
}

} // namespace sim
