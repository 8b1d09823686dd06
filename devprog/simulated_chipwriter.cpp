#include "devprog/simulated_chipwriter.h"

#include <sys/stat.h>

#include "devprog/wire_coding.h"

namespace devprog {

namespace {

constexpr Nanoseconds Slot{10'000};
// Status register with BUSY high (bit 7 clear) and with BUSY low (bit 7 set); the other
// status lines float high.
constexpr uint8_t StatusClear = 0x78;
constexpr uint8_t StatusSet = 0xF8;
// The controller's identification: 0xA5 and its firmware revision.
constexpr uint16_t IdentWord = 0xA547;

uint8_t StatusFor(bool bit) {
    return bit ? StatusSet : StatusClear;
}

bool IsCommand(uint16_t word) {
    switch (word) {
    case CmdReadParallel:
    case CmdProgramParallel:
    case CmdFusesParallel:
    case CmdReadProgram:
    case CmdProgramWords:
    case CmdBulkErase:
    case CmdReadConfig:
    case CmdProgramIds:
    case CmdReadData:
    case CmdProgramWordsEeprom:
    case CmdProgramConfigEeprom:
    case CmdFusesSerial12:
    case CmdFusesSerial14:
    case CmdProgramData:
        return true;
    default:
        return false;
    }
}

// The kind of part a command is meant for, given its second word.
SimFamily CommandFamily(uint16_t command, uint16_t second) {
    switch (command) {
    case CmdReadParallel:
    case CmdProgramParallel:
    case CmdFusesParallel:
        return SimFamily::Parallel12;
    case CmdFusesSerial12:
        return SimFamily::Serial12;
    case CmdReadProgram: {
        // The 12-bit serial read counts the configuration word and four ID words too.
        const uint16_t count = static_cast<uint16_t>(-second);
        return count == 517 || count == 1029 ? SimFamily::Serial12 : SimFamily::Serial14;
    }
    case CmdProgramWords:
        return second == EncodeSerial(0x0FFF) ? SimFamily::Serial12 : SimFamily::Serial14;
    default:
        return SimFamily::Serial14;
    }
}

} // namespace

SimulatedChipwriter::SimulatedChipwriter(const Clock& clock, SimChip chip, SimSwitches switches,
                                         std::string path, SimSwitches fileSwitches)
    : clock_(clock), chip_(std::move(chip)), switches_(std::move(switches)),
      fileSwitches_(std::move(fileSwitches)), path_(std::move(path)) {}

SimulatedChipwriter::~SimulatedChipwriter() {
    if (dirty_)
        Save();
}

std::unique_ptr<SimulatedChipwriter>
SimulatedChipwriter::Open(std::string_view portText, const Clock& clock, std::string& error) {
    std::size_t colon = portText.find(':');
    std::string path(portText.substr(0, colon));
    SimSwitches given;
    if (colon != std::string_view::npos) {
        Outcome parsed = ParseSimSwitches(portText.substr(colon + 1), given);
        if (!parsed.Ok) {
            error = "sim:" + std::string(portText) + ": " + parsed.Message;
            return nullptr;
        }
    }
    if (path.empty()) {
        error = "sim: needs a chip file name";
        return nullptr;
    }
    SimChip chip;
    SimSwitches fromFile;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        Outcome loaded = LoadChipFile(path, chip, fromFile);
        if (!loaded.Ok) {
            error = loaded.Message;
            return nullptr;
        }
    } else if (given.Device) {
        chip.SetDevice(*given.Device);
    }
    // Write the file now (create it, or rewrite what was read), so that a chip file that
    // cannot be written shows at once rather than losing the part's changes later.
    Outcome saved = SaveChipFile(path, chip, fromFile);
    if (!saved.Ok) {
        error = saved.Message;
        return nullptr;
    }
    SimSwitches effective = fromFile;
    effective.OverrideWith(given);
    return std::make_unique<SimulatedChipwriter>(clock, std::move(chip), effective, path, fromFile);
}

bool SimulatedChipwriter::Dead() const {
    return switches_.Absent || (switches_.StopAfter && words_ >= *switches_.StopAfter);
}

void SimulatedChipwriter::Record(WireEvent::Kind kind, uint16_t word) {
    if (recording_)
        wire_.push_back({kind, word});
}

bool SimulatedChipwriter::OnTime() {
    ++slot_;
    lastSlot_ = start_ + slot_ * Slot;
    if (clock_.Now() < lastSlot_) {
        ++violations_;
        Abort();
        return false;
    }
    return true;
}

void SimulatedChipwriter::WriteData(uint8_t value) {
    const bool d0 = value & 1;
    const bool wasHigh = data_ & 1;
    data_ = value;
    if (phase_ == Phase::Idle) {
        if (wasHigh && !d0) {
            // A start strobe less than a slot after the last transaction's last slot goes
            // unseen.
            Nanoseconds now = clock_.Now();
            if (now < lastSlot_ + Slot) {
                ++violations_;
            } else {
                phase_ = Phase::Started;
                start_ = lastSlot_ = now;
                slot_ = 0;
            }
        }
        return;
    }
    if (!OnTime())
        return;
    switch (phase_) {
    case Phase::Started:
        phase_ = d0 ? Phase::Strobed : Phase::Idle;
        break;
    case Phase::Acked:
        pollPending_ = false;
        shift_ = d0;
        bits_ = 1;
        phase_ = Phase::ShiftIn;
        break;
    case Phase::ShiftIn:
        if (bits_ < 16) {
            shift_ = static_cast<uint16_t>(shift_ | (d0 << bits_));
            ++bits_;
        } else {
            Abort();
            if (d0) {
                ++words_;
                Record(WireEvent::Kind::HostWord, shift_);
                DeliverWord(shift_);
                SaveIfStopped();
            }
        }
        break;
    default:
        Abort();
        break;
    }
}

uint8_t SimulatedChipwriter::ReadStatus() {
    if (phase_ == Phase::Idle)
        return StatusClear;
    if (!OnTime())
        return StatusClear;
    switch (phase_) {
    case Phase::Strobed:
        if (Dead()) {
            Abort();
            return StatusClear;
        }
        phase_ = Phase::Acked;
        return StatusSet;
    case Phase::Acked:
        if (pollPending_) {
            pollPending_ = false;
            Abort();
            Record(WireEvent::Kind::Status, pollFailed_ ? 1 : 0);
            return StatusFor(pollFailed_);
        }
        shift_ = NextWord();
        ++words_;
        SaveIfStopped();
        Record(WireEvent::Kind::ProgrammerWord, shift_);
        bits_ = 1;
        phase_ = Phase::ShiftOut;
        return StatusFor(shift_ & 1);
    case Phase::ShiftOut: {
        bool bit = (shift_ >> bits_) & 1;
        if (++bits_ == 16)
            Abort();
        return StatusFor(bit);
    }
    default:
        Abort();
        return StatusClear;
    }
}

bool SimulatedChipwriter::ParallelCoded() const {
    return command_ == CmdReadParallel || command_ == CmdProgramParallel ||
           command_ == CmdFusesParallel;
}

void SimulatedChipwriter::Settle(SimFamily family) {
    if (chip_.Family == SimFamily::Unknown) {
        chip_.Family = family;
        dirty_ = true;
    }
}

uint16_t SimulatedChipwriter::Location(uint32_t position) const {
    if (position > 0xFFFF)
        return 0xFFFF;
    uint16_t p = static_cast<uint16_t>(position);
    // 12-bit parts start at the configuration word and then count up from program word 0.
    auto twelveBit = [p]() { return p == 0 ? SimConfigWord : static_cast<uint16_t>(p - 1); };
    switch (command_) {
    case CmdReadParallel:
    case CmdProgramParallel:
    case CmdFusesParallel:
    case CmdFusesSerial12:
        return twelveBit();
    case CmdReadProgram:
    case CmdProgramWords:
        return chip_.Family == SimFamily::Serial12 ? twelveBit() : p;
    case CmdReadConfig:
    case CmdProgramIds:
    case CmdProgramConfigEeprom:
    case CmdFusesSerial14:
        return static_cast<uint16_t>(SimConfigBase + p);
    case CmdReadData:
    case CmdProgramData:
        return static_cast<uint16_t>(SimDataBase + p);
    default:
        return p;
    }
}

void SimulatedChipwriter::DeliverWord(uint16_t word) {
    switch (state_) {
    case State::Reading:
        // The host left a read unfinished and starts something new.
        EndCommand();
        [[fallthrough]];
    case State::Idle:
        if (IsCommand(word)) {
            command_ = word;
            state_ = State::AwaitSecond;
        }
        break;
    case State::AwaitSecond:
        StartCommand(word);
        break;
    case State::Programming:
        ProgramWord(word);
        break;
    }
}

uint16_t SimulatedChipwriter::NextWord() {
    if (state_ != State::Reading) {
        // A read where the controller expected words: the host gave up and resynchronises.
        EndCommand();
        return IdentWord;
    }
    uint16_t location = Location(position_++);
    const uint16_t* cell = chip_.Cell(location);
    uint16_t width = chip_.WidthMask(location);
    // A part of another kind does not drive the data line for this command: it reads 0.
    uint16_t value = foreign_ ? 0 : static_cast<uint16_t>((cell ? *cell : 0xFFFF) & width);
    if (--remaining_ == 0)
        EndCommand();
    return ParallelCoded() ? EncodeParallel(value) : EncodeSerial(value);
}

void SimulatedChipwriter::StartCommand(uint16_t second) {
    auto erasable = [this](bool value) {
        if (!chip_.Erasable) {
            chip_.Erasable = value;
            dirty_ = true;
        }
    };
    position_ = 0;
    const SimFamily family = CommandFamily(command_, second);
    const bool reads = command_ == CmdReadParallel || command_ == CmdReadProgram ||
                       command_ == CmdReadConfig || command_ == CmdReadData;
    // A part of another kind than the command is meant for (a PIC16F84 in the socket and a
    // PIC16C54 selected) neither answers nor programs; its read-back shows the difference.
    foreign_ = chip_.Family != SimFamily::Unknown && family != chip_.Family;
    if (foreign_) {
        remaining_ = static_cast<uint16_t>(-second);
        if (command_ == CmdBulkErase || (reads && remaining_ == 0))
            state_ = State::Idle;
        else if (reads)
            state_ = State::Reading;
        else
            StartProgramming(second);
        return;
    }
    Settle(family);
    if (reads) {
        const uint32_t count = static_cast<uint16_t>(-second);
        if (command_ == CmdReadData)
            erasable(true);
        if (command_ == CmdReadProgram && chip_.Family == SimFamily::Serial12 && count > 5 &&
            chip_.Words == 0) {
            chip_.SetSerial12Words(static_cast<uint16_t>(count - 5));
            dirty_ = true;
        }
        remaining_ = count;
        state_ = State::Reading;
        if (remaining_ == 0)
            EndCommand();
        return;
    }
    switch (command_) {
    case CmdBulkErase:
        erasable(true);
        if (*chip_.Erasable) {
            chip_.Erase();
            dirty_ = true;
        }
        EndCommand();
        return;
    case CmdProgramParallel:
    case CmdFusesParallel:
    case CmdFusesSerial12:
    case CmdProgramWords:
    case CmdProgramIds:
    case CmdFusesSerial14:
        erasable(false);
        break;
    default: // the data EEPROM device's program commands
        erasable(true);
        break;
    }
    StartProgramming(second);
}

void SimulatedChipwriter::StartProgramming(uint16_t second) {
    mask_ = ParallelCoded() ? DecodeParallel(second) : DecodeSerial(second);
    state_ = State::Programming;
}

void SimulatedChipwriter::ProgramWord(uint16_t wire) {
    const bool parallel = ParallelCoded();
    if (wire == (parallel ? ParallelEnd : SerialEnd)) {
        // A 12-bit serial part programmed without a read before shows its size here: the
        // configuration location, the program words and four ID words.
        if (command_ == CmdProgramWords && chip_.Family == SimFamily::Serial12 &&
            chip_.Words == 0 && position_ > 5)
            chip_.SetSerial12Words(static_cast<uint16_t>(position_ - 5));
        EndCommand();
        return;
    }
    bool data = parallel ? (wire & 0x0400) != 0 : wire != SerialSkip;
    if (data) {
        uint16_t value = parallel ? DecodeParallel(wire) : DecodeSerial(wire);
        pollFailed_ = foreign_ || !Program(Location(position_), value);
        pollPending_ = true;
        // A word that would not program is the last one a user may look at: keep the file
        // in step with the part.
        if (pollFailed_ && dirty_)
            Save();
    }
    ++position_;
}

bool SimulatedChipwriter::Program(uint16_t location, uint16_t value) {
    uint16_t* cell = chip_.Cell(location);
    if (cell == nullptr || (switches_.FailAt && *switches_.FailAt == location))
        return false;
    const uint16_t width = chip_.WidthMask(location);
    const uint16_t above = static_cast<uint16_t>(~width);
    if (chip_.Erasable.value_or(false))
        *cell = static_cast<uint16_t>(value | above);
    else
        *cell = static_cast<uint16_t>(*cell & (value | above));
    dirty_ = true;
    return ((*cell ^ value) & mask_ & width) == 0;
}

void SimulatedChipwriter::EndCommand() {
    state_ = State::Idle;
    pollPending_ = false;
    if (dirty_)
        Save();
}

void SimulatedChipwriter::SaveIfStopped() {
    // The programmer stops answering for good: what it programmed so far stays in the file.
    if (dirty_ && switches_.StopAfter && words_ == *switches_.StopAfter)
        Save();
}

void SimulatedChipwriter::Save() {
    if (path_.empty()) {
        dirty_ = false;
        return;
    }
    // The file was written when the programmer was opened; a later failure (a full disk)
    // keeps the part in memory, still to be saved: the next save point tries again.
    dirty_ = !SaveChipFile(path_, chip_, fileSwitches_);
}

} // namespace devprog
