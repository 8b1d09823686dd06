// One emulator of the Tarnwick line as the host sees it over the serial line: the 5X, the
// XX or the Halvard with its PODs, answering every command of the catalogue with the reply
// length of that model, taking program downloads, streaming the trace memory and sending
// the halt notice when the target stops by itself. Byte transport lives elsewhere: events
// come in, reply bytes are appended to an output buffer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/core.h"
#include "sim/device_catalog.h"
#include "sim/frame_reader.h"

namespace sim {

enum class ModelId : std::uint8_t { FiveX = 0x25, XX = 0x55, Halvard = 0x45 };

// Command codes of the catalogue.
enum Command : std::uint8_t {
    cmdReset = 2,
    cmdGo = 3,
    cmdStep = 4,
    cmdHalt = 5,
    cmdClearBreakpoints = 6,
    cmdClearMemory = 7,
    cmdWatchdogOn = 8,
    cmdWatchdogOff = 9,
    cmdIdentify = 10,
    cmdReadFileRegisters = 11,
    cmdReadPC = 12,
    cmdReadPods = 18,
    cmdReadControl = 19,
    cmdReadStatus = 22,
    cmdRestartTrace = 26,
    cmdTraceStatus = 27,
    cmdReadTrace = 28,
    cmdSetDevice = 34,
    cmdSetOscillator = 35,
    cmdSetPC = 36,
    cmdSetBreakpoint = 37,
    cmdClearBreakpoint = 38,
    cmdReadRegister = 39,
    cmdReadEeprom = 41,
    cmdSetBaud = 42,
    cmdWriteControl = 43,
    cmdPrepareRead = 44,
    cmdBreakControl = 45,
    cmdWriteRegister = 64,
    cmdWriteProgram = 65,
    cmdWriteEeprom = 67,
    cmdShiftClock = 68,
    cmdLoadProgram = 80,
};

// The catalogue name of a command code ("cmdGo"), or nullptr for an unknown code.
const char* CommandName(std::uint8_t code);

// Status byte bits (cmdReadStatus byte 7, and byte 6 of every data reply).
inline constexpr std::uint8_t StatusRunning = 0x01;
inline constexpr std::uint8_t StatusAsleep = 0x02;
inline constexpr std::uint8_t StatusExternalBreak = 0x04;
inline constexpr std::uint8_t StatusTraceSuppressed = 0x80;

// Halvard break control byte: bit 1 set keeps the external break input disabled.
inline constexpr std::uint8_t BreakControlDisable = 0x02;

struct EmulatorConfig {
    ModelId Model = ModelId::XX;
    std::uint8_t FirmwareMajor = 1;
    std::uint8_t FirmwareMinor = 2;
    std::optional<std::uint8_t> FamilyPod; // Halvard; default from the power-up device
    std::optional<std::uint8_t> MemberPod;
    bool TraceHardware = true; // Halvard
    bool TraceSuppressed = false;
    std::string Device; // power-up device (name after "PIC16C"); empty = the model's default
    std::uint8_t Probes = 0;
    std::vector<ProbeWire> ProbeWires; // probes that record a pin's level
    bool HoldReset = false;            // the target's reset line is held: nothing executes
    CoreTiming Timing;
};

// Default firmware digits of each model.
EmulatorConfig DefaultConfig(ModelId model);

class Emulator {
public:
    // Fails (message set, Ok() false) when a device named in config is not in the table.
    Emulator(const EmulatorConfig& config, const DeviceCatalog& catalog);

    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }

    ModelId Model() const { return config_.Model; }
    bool Halvard() const { return config_.Model == ModelId::Halvard; }
    const DeviceModel& Device() const { return core_.Model(); }
    Core& TargetCore() { return core_; }
    const Core& TargetCore() const { return core_; }

    // Acts on one host event; the answer, if any, is appended to out. words holds the
    // download words of a Download event.
    void Handle(const HostEvent& event, const std::array<std::uint16_t, MaxDownloadWords>& words,
                std::vector<std::uint8_t>& out);

    bool Running() const { return running_; }
    // Nothing executes: the target sleeps or its reset line is held.
    bool Stalled() const { return config_.HoldReset || core_.Sleeping(); }
    // Lets the running target execute at least cycles cycles (less when it stops). When it
    // stops on a breakpoint the halt notice is appended to out.
    void Run(std::uint64_t cycles, std::vector<std::uint8_t>& out);
    // The external break input: stops a running target where it is, if enabled.
    void ExternalBreak(std::vector<std::uint8_t>& out);

    // 19200, or 38400 once cmdSetBaud switched the line.
    unsigned LineRate() const { return lineRate_; }

    // Register file as the host addresses it (see docs/simulator.md).
    std::uint8_t HostReadRegister(std::uint16_t address) const;
    void HostWriteRegister(std::uint16_t address, std::uint8_t value);

    std::uint8_t StatusByte() const;
    std::uint8_t PodByte() const;

private:
    void HandleCommand(const HostEvent& event, std::vector<std::uint8_t>& out);
    void ReplyHeader(std::uint8_t code, std::size_t count, std::vector<std::uint8_t>& out) const;
    void DataReply(std::uint8_t code, const std::uint8_t* data, std::size_t count,
                   std::vector<std::uint8_t>& out) const;
    void ShortAck(std::vector<std::uint8_t>& out) const;
    void HaltNotice(std::vector<std::uint8_t>& out) const;
    void ReadFileRegisters(std::vector<std::uint8_t>& out) const;
    void SetDevice(std::uint16_t code);
    void UseDevice(const DeviceModel& model);
    void SendTraceRecord(bool first, std::vector<std::uint8_t>& out);
    bool Core12() const { return core_.Kind() == CoreFamilyKind::Baseline12; }
    // The 14-bit host address of the register holding the watchdog enable bit.
    std::uint16_t WatchdogRegisterAddress() const;

    EmulatorConfig config_;
    const DeviceCatalog& catalog_;
    std::string error_;
    bool deviceGiven_ = false; // the power-up device was named on the command line
    DeviceModel powerUpDevice_;
    Core core_;
    bool running_ = false;
    bool externalBreakLatched_ = false;
    std::uint8_t breakControl_ = BreakControlDisable;
    std::uint8_t control_ = 0;
    std::uint8_t watchdogRegister_ = 0; // XX register 0x181, Halvard 14-bit register 0x101
    unsigned lineRate_ = 19200;
    bool streaming_ = false;
    std::uint64_t streamCycle_ = 0;
};

} // namespace sim
