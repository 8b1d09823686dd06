// A simulated CHIPWRITER on the parallel-port interface: a bit-level model of the programmer's
// controller (start strobe on D0, acknowledge and data on status bit 7, 16-bit words least
// significant bit first) running the programmer's command words against a simulated part.
// An access earlier than its 10 us slot is missed, as the real controller would miss it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devprog/clock.h"
#include "devprog/outcome.h"
#include "devprog/parallel_port.h"
#include "devprog/sim_chip.h"

namespace devprog {

class SimulatedChipwriter : public ParallelPort {
public:
    // What crossed the wire, for tests: words from the host, words to it, and status polls
    // (Word 1 = programming failure).
    struct WireEvent {
        enum class Kind { HostWord, ProgrammerWord, Status };
        Kind Type;
        uint16_t Word;
        bool operator==(const WireEvent&) const = default;
    };

    // `path` is the chip file the part is kept in after every change; empty keeps it in memory.
    SimulatedChipwriter(const Clock& clock, SimChip chip, SimSwitches switches, std::string path,
                        SimSwitches fileSwitches = {});
    // Keeps what changed since the last save in the chip file.
    ~SimulatedChipwriter() override;

    // Opens "FILE[:switch...]": the part from FILE (a blank part when FILE does not exist yet),
    // with the switches of the file and of the text. The file is written at once, so one that
    // cannot be written is an error here.
    static std::unique_ptr<SimulatedChipwriter> Open(std::string_view portText, const Clock& clock,
                                                     std::string& error);

    void WriteData(uint8_t value) override;
    uint8_t ReadStatus() override;

    const SimChip& Chip() const { return chip_; }
    void RecordWire(bool on) { recording_ = on; }
    const std::vector<WireEvent>& Wire() const { return wire_; }
    int TimingViolations() const { return violations_; }

private:
    enum class Phase { Idle, Started, Strobed, Acked, ShiftIn, ShiftOut };
    enum class State { Idle, AwaitSecond, Reading, Programming };

    bool OnTime();
    void Abort() { phase_ = Phase::Idle; }
    bool Dead() const;
    void Record(WireEvent::Kind kind, uint16_t word);

    // The word level: what the controller does with a word from the host and which word it
    // offers when the host reads one.
    void DeliverWord(uint16_t word);
    uint16_t NextWord();
    void StartCommand(uint16_t second);
    // A program command takes words from here on; second holds its verify mask.
    void StartProgramming(uint16_t second);
    void ProgramWord(uint16_t wire);
    void EndCommand();
    bool ParallelCoded() const;
    uint16_t Location(uint32_t position) const;
    bool Program(uint16_t location, uint16_t value);
    void Settle(SimFamily family);
    void SaveIfStopped();
    void Save();

    const Clock& clock_;
    SimChip chip_;
    SimSwitches switches_;
    SimSwitches fileSwitches_;
    std::string path_;

    Phase phase_ = Phase::Idle;
    uint8_t data_ = 0xFF;
    int slot_ = 0;
    Nanoseconds start_{};
    Nanoseconds lastSlot_{}; // the due time of the last access of a transaction
    uint16_t shift_ = 0;
    int bits_ = 0;

    State state_ = State::Idle;
    uint16_t command_ = 0;
    uint16_t mask_ = 0;
    uint32_t remaining_ = 0;
    uint32_t position_ = 0;
    bool pollPending_ = false;
    bool pollFailed_ = false;
    bool foreign_ = false; // the command is meant for another kind of part
    bool dirty_ = false;
    uint32_t words_ = 0;
    int violations_ = 0;
    bool recording_ = false;
    std::vector<WireEvent> wire_;
};

} // namespace devprog
