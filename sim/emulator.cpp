#include "sim/emulator.h"

namespace sim {

namespace {

constexpr std::uint8_t AckByte = 0x06;
constexpr std::uint8_t HaltNoticeCode = 0x48; // 'H'
constexpr std::uint16_t WRegister14 = 0x200;
constexpr std::uint16_t XxWatchdogAddress = 0x181;
constexpr std::uint16_t HalvardConfigAddress = 0x101;
constexpr std::uint8_t WatchdogBit = 0x20;
constexpr std::uint32_t CycleCounterLimit = 0xFFFFFF;
constexpr std::uint8_t TraceFlagWrapped = 0x08;
constexpr std::uint8_t TraceFlagOverflow = 0x02;

struct NamedCommand {
    std::uint8_t Code;
    const char* Name;
};

constexpr NamedCommand CommandNames[] = {
    {cmdReset, "cmdReset"},
    {cmdGo, "cmdGo"},
    {cmdStep, "cmdStep"},
    {cmdHalt, "cmdHalt"},
    {cmdClearBreakpoints, "cmdClearBreakpoints"},
    {cmdClearMemory, "cmdClearMemory"},
    {cmdWatchdogOn, "cmdWatchdogOn"},
    {cmdWatchdogOff, "cmdWatchdogOff"},
    {cmdIdentify, "cmdIdentify"},
    {cmdReadFileRegisters, "cmdReadFileRegisters"},
    {cmdReadPC, "cmdReadPC"},
    {cmdReadPods, "cmdReadPods"},
    {cmdReadControl, "cmdReadControl"},
    {cmdReadStatus, "cmdReadStatus"},
    {cmdRestartTrace, "cmdRestartTrace"},
    {cmdTraceStatus, "cmdTraceStatus"},
    {cmdReadTrace, "cmdReadTrace"},
    {cmdSetDevice, "cmdSetDevice"},
    {cmdSetOscillator, "cmdSetOscillator"},
    {cmdSetPC, "cmdSetPC"},
    {cmdSetBreakpoint, "cmdSetBreakpoint"},
    {cmdClearBreakpoint, "cmdClearBreakpoint"},
    {cmdReadRegister, "cmdReadRegister"},
    {cmdReadEeprom, "cmdReadEeprom"},
    {cmdSetBaud, "cmdSetBaud"},
    {cmdWriteControl, "cmdWriteControl"},
    {cmdPrepareRead, "cmdPrepareRead"},
    {cmdBreakControl, "cmdBreakControl"},
    {cmdWriteRegister, "cmdWriteRegister"},
    {cmdWriteProgram, "cmdWriteProgram"},
    {cmdWriteEeprom, "cmdWriteEeprom"},
    {cmdShiftClock, "cmdShiftClock"},
    {cmdLoadProgram, "cmdLoadProgram"},
};

// Program sizes the XX's device command names (codes 1 to 4).
constexpr std::uint16_t XxProgramTops[] = {0x1FF, 0x3FF, 0x7FF, 0xFFF};

// 12-bit host addresses in the order of the register file reply: the file with the
// banked halves, then the registers outside it.
template <typename F> void ForEachReply12Address(F&& visit) {
    for (std::uint16_t a = 0x00; a < 0x20; ++a) {
        visit(a);
    }
    for (std::uint16_t base : {0x30, 0x50}) {
        for (std::uint16_t a = base; a < base + 0x10; ++a) {
            visit(a);
        }
    }
    for (std::uint16_t a = 0x70; a < 0x88; ++a) {
        visit(a);
    }
}

DeviceModel DefaultDevice(ModelId model) {
    return model == ModelId::FiveX ? GenericCore12(0x1FF) : GenericCore14(0x3FF);
}

} // namespace

const char* CommandName(std::uint8_t code) {
    for (const NamedCommand& entry : CommandNames) {
        if (entry.Code == code) {
            return entry.Name;
        }
    }
    return nullptr;
}

EmulatorConfig DefaultConfig(ModelId model) {
    EmulatorConfig config;
    config.Model = model;
    switch (model) {
    case ModelId::FiveX:
        config.FirmwareMajor = 1;
        config.FirmwareMinor = 0;
        break;
    case ModelId::XX:
        config.FirmwareMajor = 1;
        config.FirmwareMinor = 2;
        break;
    case ModelId::Halvard:
        config.FirmwareMajor = 2;
        config.FirmwareMinor = 1;
        break;
    }
    return config;
}

Emulator::Emulator(const EmulatorConfig& config, const DeviceCatalog& catalog)
    : config_(config), catalog_(catalog), powerUpDevice_(DefaultDevice(config.Model)),
      core_(powerUpDevice_, config.Timing) {
    deviceGiven_ = !config.Device.empty();
    if (deviceGiven_) {
        std::string message;
        std::optional<DeviceModel> model = catalog.Load(config.Device, &message);
        if (!model) {
            error_ = message;
            return;
        }
        powerUpDevice_ = *model;
    } else if (config.Model != ModelId::XX) {
        // The 5X starts as a 16C54 and the Halvard as a 16C54 or a 16C84 after its family
        // POD, when the table has them; the XX knows only program sizes until told more.
        const bool core12 = config.Model == ModelId::FiveX || config.FamilyPod == 0;
        if (core12) {
            powerUpDevice_ = GenericCore12(0x1FF);
        }
        if (std::optional<DeviceModel> model = catalog.Load(core12 ? "54" : "84")) {
            powerUpDevice_ = *model;
        }
    }
    const bool podCore12 = config.FamilyPod == 0;
    if (config.Model == ModelId::Halvard && (podCore12 || config.FamilyPod == 2) &&
        podCore12 != (powerUpDevice_.Core == CoreFamilyKind::Baseline12)) {
        error_ = "the family POD " + std::to_string(*config.FamilyPod) + " does not take " +
                 config.Device + " (the POD and the device have different cores)";
        return;
    }
    if (config.Model == ModelId::FiveX && powerUpDevice_.Core != CoreFamilyKind::Baseline12) {
        error_ = "the 5X emulates 12-bit parts only; " + config.Device + " has the 14-bit core";
        return;
    }
    if (config.Model == ModelId::XX && powerUpDevice_.Core != CoreFamilyKind::MidRange14) {
        error_ = "the XX emulates 14-bit parts only; " + config.Device + " has the 12-bit core";
        return;
    }
    if (!config_.FamilyPod) {
        config_.FamilyPod =
            static_cast<std::uint8_t>(powerUpDevice_.Core); // the core's family code
    }
    if (!config_.MemberPod) {
        config_.MemberPod = static_cast<std::uint8_t>(powerUpDevice_.MemberCode & 0x0F);
    }
    UseDevice(powerUpDevice_);
    core_.ClearProgram();
    core_.WireProbes(config.ProbeWires);
    core_.SetProbes(config.Probes);
}

void Emulator::UseDevice(const DeviceModel& model) {
    core_.SetModel(model);
    core_.PowerOnReset();
}

std::uint8_t Emulator::StatusByte() const {
    std::uint8_t status = 0;
    if (running_) {
        status |= StatusRunning;
    }
    if (core_.Sleeping()) {
        status |= StatusAsleep;
    }
    if (externalBreakLatched_) {
        status |= StatusExternalBreak;
    }
    if (config_.TraceSuppressed) {
        status |= StatusTraceSuppressed;
    }
    return status;
}

std::uint8_t Emulator::PodByte() const {
    std::uint8_t pods =
        static_cast<std::uint8_t>((*config_.FamilyPod & 0x03) | ((*config_.MemberPod & 0x0F) << 2));
    if (!config_.TraceHardware) {
        pods |= 0x40;
    }
    return pods;
}

void Emulator::ShortAck(std::vector<std::uint8_t>& out) const {
    out.push_back(AckByte);
}

// The 7 bytes before the data of a reply: "<<", model id, command, data count (low, high)
// and the status byte.
void Emulator::ReplyHeader(std::uint8_t code, std::size_t count,
                           std::vector<std::uint8_t>& out) const {
    const std::uint8_t header[7] = {0x3C,
                                    0x3C,
                                    static_cast<std::uint8_t>(config_.Model),
                                    code,
                                    static_cast<std::uint8_t>(count & 0xFF),
                                    static_cast<std::uint8_t>(count >> 8),
                                    StatusByte()};
    out.insert(out.end(), header, header + 7);
}

// A data reply: the header, the data, the checksum over everything after "<<", and ">>";
// 7 + count + 3 bytes.
void Emulator::DataReply(std::uint8_t code, const std::uint8_t* data, std::size_t count,
                         std::vector<std::uint8_t>& out) const {
    const std::size_t start = out.size();
    ReplyHeader(code, count, out);
    out.insert(out.end(), data, data + count);
    unsigned sum = 0;
    for (std::size_t i = start + 2; i < out.size(); ++i) {
        sum += out[i];
    }
    out.push_back(static_cast<std::uint8_t>(sum));
    out.push_back(0x3E);
    out.push_back(0x3E);
}

void Emulator::HaltNotice(std::vector<std::uint8_t>& out) const {
    if (Halvard()) {
        out.push_back(HaltNoticeCode);
        out.push_back(StatusByte());
        return;
    }
    const std::uint16_t pc = core_.Pc();
    const std::uint8_t data[2] = {static_cast<std::uint8_t>(pc),
                                  static_cast<std::uint8_t>(pc >> 8)};
    DataReply(HaltNoticeCode, data, 2, out);
}

std::uint16_t Emulator::WatchdogRegisterAddress() const {
    return Halvard() ? HalvardConfigAddress : XxWatchdogAddress;
}

std::uint8_t Emulator::HostReadRegister(std::uint16_t address) const {
    if (Core12()) {
        const OutsideRegisters& outside = core_.Model().Outside;
        if (address < 0x80) {
            return core_.PeekFile(address);
        }
        if (address == outside.W) {
            return core_.W();
        }
        if (address == outside.Option) {
            return core_.Option();
        }
        for (std::size_t port = 0; port < outside.Tris.size(); ++port) {
            if (address == outside.Tris[port]) {
                return core_.Tris(port);
            }
        }
        return 0;
    }
    if (address == WRegister14) {
        return core_.W();
    }
    if (address == WatchdogRegisterAddress()) {
        return watchdogRegister_;
    }
    return address < DataAddressCount ? core_.PeekFile(address) : 0;
}

void Emulator::HostWriteRegister(std::uint16_t address, std::uint8_t value) {
    if (Core12()) {
        const OutsideRegisters& outside = core_.Model().Outside;
        if (address < 0x80) {
            core_.PokeFile(address, value);
        } else if (address == outside.W) {
            core_.SetW(value);
        } else if (address == outside.Option) {
            core_.SetOption(value);
        } else {
            for (std::size_t port = 0; port < outside.Tris.size(); ++port) {
                if (address == outside.Tris[port]) {
                    core_.SetTris(port, value);
                }
            }
        }
        return;
    }
    if (address == WRegister14) {
        core_.SetW(value);
    } else if (address == WatchdogRegisterAddress()) {
        watchdogRegister_ = value & WatchdogBit;
        core_.SetWatchdogEnabled((value & WatchdogBit) != 0);
    } else if (address < DataAddressCount) {
        core_.PokeFile(address, value);
    }
}

void Emulator::ReadFileRegisters(std::vector<std::uint8_t>& out) const {
    std::array<std::uint8_t, 520> data{};
    std::size_t count = 0;
    if (Core12()) {
        const bool pairs = config_.Model == ModelId::FiveX; // two bytes per register
        ForEachReply12Address([&](std::uint16_t address) {
            data[count++] = HostReadRegister(address);
            if (pairs) {
                data[count++] = 0;
            }
        });
    } else {
        // Halvard: 256 registers then W. XX: 255 registers then W; firmware 1.3 sends
        // 510 registers then W.
        std::size_t registers = 256;
        if (config_.Model == ModelId::XX) {
            const bool long13 = config_.FirmwareMajor == 1 && config_.FirmwareMinor == 3;
            registers = long13 ? 510 : 255;
        }
        for (std::size_t a = 0; a < registers; ++a) {
            data[count++] = HostReadRegister(static_cast<std::uint16_t>(a));
        }
        data[count++] = core_.W();
    }
    DataReply(cmdReadFileRegisters, data.data(), count, out);
}

void Emulator::SetDevice(std::uint16_t code) {
    switch (config_.Model) {
    case ModelId::FiveX: {
        // Device code n is the PIC16C5(4 + n): 0 = 54, 3 = 57.
        const std::string name = std::to_string(54 + static_cast<int>(code));
        std::optional<DeviceModel> model = catalog_.Load(name);
        if (!model) {
            model = catalog_.Load(name + "A");
        }
        if (!model && code < 4) {
            constexpr std::uint16_t tops[] = {0x1FF, 0x1FF, 0x3FF, 0x7FF};
            model = GenericCore12(tops[code]);
        }
        if (model && model->Core == CoreFamilyKind::Baseline12) {
            UseDevice(*model);
        }
        return;
    }
    case ModelId::XX: {
        if (code < 1 || code > 4) {
            return;
        }
        const std::uint16_t top = XxProgramTops[code - 1];
        if (deviceGiven_ && powerUpDevice_.ProgramTop == top) {
            UseDevice(powerUpDevice_);
        } else {
            UseDevice(GenericCore14(top));
        }
        return;
    }
    case ModelId::Halvard: {
        const std::uint16_t family = *config_.FamilyPod;
        if (family == 0) {
            // Bit 0 of a 12-bit type code is the watchdog: clear = enabled.
            core_.SetWatchdogEnabled((code & 1) == 0);
            std::optional<DeviceModel> model =
                catalog_.FindByTypeCode(orb::app::CoreFamilyKind::Baseline12, code, ~1u);
            if (model) {
                UseDevice(*model);
                core_.SetWatchdogEnabled((code & 1) == 0);
            }
        } else if (family == 2) {
            std::optional<DeviceModel> model =
                catalog_.FindByTypeCode(orb::app::CoreFamilyKind::MidRange14, code, ~0u);
            if (model) {
                UseDevice(*model);
            }
        }
        return;
    }
    }
}

void Emulator::SendTraceRecord(bool first, std::vector<std::uint8_t>& out) {
    const TraceEntry entry = core_.TraceAt(streamCycle_++);
    if (first) {
        // The first record comes at the data position of a reply.
        ReplyHeader(cmdReadTrace, 3, out);
    }
    out.push_back(static_cast<std::uint8_t>(entry.AddressWord));
    out.push_back(static_cast<std::uint8_t>(entry.AddressWord >> 8));
    out.push_back(entry.Probes);
}

void Emulator::Handle(const HostEvent& event,
                      const std::array<std::uint16_t, MaxDownloadWords>& words,
                      std::vector<std::uint8_t>& out) {
    switch (event.Type) {
    case HostEvent::Kind::Ack:
        if (streaming_) {
            SendTraceRecord(false, out);
        }
        return;
    case HostEvent::Kind::EndStream:
    case HostEvent::Kind::Rejected:
        streaming_ = false;
        return;
    case HostEvent::Kind::Download:
        streaming_ = false;
        if (event.ModelId != static_cast<std::uint8_t>(config_.Model)) {
            return;
        }
        for (std::size_t i = 0; i < event.WordCount; ++i) {
            core_.WriteProgram(static_cast<std::uint16_t>(event.Address + i), words[i]);
        }
        ShortAck(out);
        return;
    case HostEvent::Kind::Command:
        streaming_ = false;
        if (event.ModelId != static_cast<std::uint8_t>(config_.Model)) {
            return; // addressed to another model: an emulator answers only its own id
        }
        HandleCommand(event, out);
        return;
    }
}

void Emulator::HandleCommand(const HostEvent& event, std::vector<std::uint8_t>& out) {
    const std::uint16_t p1 = event.Param1;
    const std::uint16_t p2 = event.Param2;
    auto reply2 = [&](std::uint8_t code, std::uint8_t first, std::uint8_t second) {
        const std::uint8_t data[2] = {first, second};
        DataReply(code, data, 2, out);
    };
    switch (event.Code) {
    case cmdReset:
        running_ = false;
        core_.Reset();
        ShortAck(out);
        return;
    case cmdGo:
        running_ = true;
        return;
    case cmdStep: {
        running_ = false;
        if (Stalled()) {
            return; // the instruction never completes: no answer
        }
        core_.Step();
        if (Halvard()) {
            ShortAck(out);
        } else {
            const std::uint16_t pc = core_.Pc();
            reply2(cmdStep, static_cast<std::uint8_t>(pc), static_cast<std::uint8_t>(pc >> 8));
        }
        return;
    }
    case cmdHalt:
        running_ = false;
        ShortAck(out);
        return;
    case cmdClearBreakpoints:
        core_.ClearBreakpoints();
        ShortAck(out);
        return;
    case cmdClearMemory:
        core_.ClearProgram();
        core_.ClearBreakpoints();
        ShortAck(out);
        return;
    case cmdWatchdogOn:
    case cmdWatchdogOff:
        core_.SetWatchdogEnabled(event.Code == cmdWatchdogOn);
        ShortAck(out);
        return;
    case cmdIdentify: {
        const std::uint8_t data[4] = {0, 0, config_.FirmwareMinor, config_.FirmwareMajor};
        DataReply(cmdIdentify, data, 4, out);
        return;
    }
    case cmdReadFileRegisters:
        ReadFileRegisters(out);
        return;
    case cmdReadPC: {
        const std::uint16_t pc = core_.Pc();
        reply2(cmdReadPC, static_cast<std::uint8_t>(pc), static_cast<std::uint8_t>(pc >> 8));
        return;
    }
    case cmdReadPods:
        reply2(cmdReadPods, PodByte(), 0);
        return;
    case cmdReadControl:
        reply2(cmdReadControl, control_, 0);
        return;
    case cmdReadStatus:
        reply2(cmdReadStatus, StatusByte(), 0);
        return;
    case cmdRestartTrace:
        core_.RestartTrace();
        ShortAck(out);
        return;
    case cmdTraceStatus: {
        const std::uint64_t cycles = core_.Cycles();
        const std::uint32_t count = static_cast<std::uint32_t>(cycles & CycleCounterLimit);
        std::uint8_t flags = 0;
        if (cycles > TraceCapacity) {
            flags |= TraceFlagWrapped;
        }
        if (cycles > CycleCounterLimit) {
            flags |= TraceFlagOverflow;
        }
        const std::uint8_t data[4] = {static_cast<std::uint8_t>(count),
                                      static_cast<std::uint8_t>(count >> 8),
                                      static_cast<std::uint8_t>(count >> 16), flags};
        DataReply(cmdTraceStatus, data, 4, out);
        return;
    }
    case cmdReadTrace: {
        // Oldest record first: the start of the memory, or where the next record would go
        // once the memory has wrapped.
        const std::uint64_t cycles = core_.Cycles();
        streamCycle_ = cycles > TraceCapacity ? cycles : 0;
        SendTraceRecord(true, out);
        streaming_ = true;
        return;
    }
    case cmdSetDevice:
        running_ = false;
        SetDevice(p1);
        ShortAck(out);
        return;
    case cmdSetOscillator:
    case cmdPrepareRead:
    case cmdShiftClock:
        // Acknowledged only: the target is clocked by --freq, and its register file is
        // always ready to be read.
        ShortAck(out);
        return;
    case cmdSetPC:
        core_.SetPc(p1);
        ShortAck(out);
        return;
    case cmdSetBreakpoint:
    case cmdClearBreakpoint:
        core_.SetBreakpoint(p1, event.Code == cmdSetBreakpoint);
        ShortAck(out);
        return;
    case cmdReadRegister:
        reply2(cmdReadRegister, HostReadRegister(p1), 0);
        return;
    case cmdReadEeprom:
        reply2(cmdReadEeprom, core_.PeekEeprom(p1), 0);
        return;
    case cmdSetBaud:
        lineRate_ = 38400;
        return;
    case cmdWriteControl:
        control_ = static_cast<std::uint8_t>(p1);
        ShortAck(out);
        return;
    case cmdBreakControl: {
        const std::uint8_t next = static_cast<std::uint8_t>(p1);
        // Raising the disable bit clears the latched external break.
        if ((next & BreakControlDisable) && !(breakControl_ & BreakControlDisable)) {
            externalBreakLatched_ = false;
        }
        breakControl_ = next;
        ShortAck(out);
        return;
    }
    case cmdWriteRegister:
        HostWriteRegister(p1, static_cast<std::uint8_t>(p2));
        ShortAck(out);
        return;
    case cmdWriteProgram:
        core_.WriteProgram(p1, p2);
        ShortAck(out);
        return;
    case cmdWriteEeprom:
        core_.PokeEeprom(p1, static_cast<std::uint8_t>(p2));
        ShortAck(out);
        return;
    default:
        return; // not a command of the catalogue: no answer
    }
}

void Emulator::Run(std::uint64_t cycles, std::vector<std::uint8_t>& out) {
    if (!running_ || config_.HoldReset) {
        return;
    }
    if (core_.Run(cycles) == StopReason::Breakpoint) {
        running_ = false;
        HaltNotice(out);
    }
}

void Emulator::ExternalBreak(std::vector<std::uint8_t>& out) {
    if (!running_) {
        return;
    }
    if (Halvard() && (breakControl_ & BreakControlDisable)) {
        return;
    }
    running_ = false;
    externalBreakLatched_ = true;
    HaltNotice(out);
}

} // namespace sim
