// Splits the bytes the host sends into what the emulator acts on: command frames
// ("<<" id command length parameters checksum ">>"), program download frames, the
// trace-read request, and the single bytes 0x06 and 0x15 of the trace stream. Frames with
// a bad length, checksum or end marker are reported as rejected and never acted on.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace sim {

inline constexpr std::uint8_t LoadProgramCommand = 0x50;
inline constexpr std::uint8_t ReadTraceCommand = 28;
inline constexpr std::size_t MaxDownloadWords = 4096;

struct HostEvent {
    enum class Kind {
        Command,   // Code, ParamCount, Param1, Param2
        Download,  // Address, WordCount words in Words
        Ack,       // a single 0x06
        EndStream, // a single 0x15
        Rejected,  // a frame the emulator ignores; Reason says why
    };
    Kind Type = Kind::Command;
    std::uint8_t ModelId = 0;
    std::uint8_t Code = 0;
    int ParamCount = 0;
    std::uint16_t Param1 = 0;
    std::uint16_t Param2 = 0;
    std::uint16_t Address = 0;
    std::size_t WordCount = 0;
    std::string Reason;
};

class FrameReader {
public:
    // halvard: download data bytes are left out of the checksum and the high bytes carry
    // bit 7, which is removed.
    explicit FrameReader(bool halvard) : halvard_(halvard) {}

    // Feeds one byte; returns an event when the byte completes one. nowMs is a monotonic
    // time: a frame left unfinished for more than 500 ms is dropped, so that the tail of
    // a frame the host gave up on cannot swallow the next one.
    std::optional<HostEvent> Feed(std::uint8_t byte, std::uint64_t nowMs);

    // Words of the last Download event.
    const std::array<std::uint16_t, MaxDownloadWords>& Words() const { return words_; }

private:
    enum class State { Idle, Start, Header, Body, End1, End2 };

    std::optional<HostEvent> Reject(std::string reason);
    std::optional<HostEvent> Complete();

    bool halvard_;
    State state_ = State::Idle;
    std::uint64_t lastByteMs_ = 0;
    std::array<std::uint8_t, 4> header_{}; // id, command, length low, length high
    std::size_t headerCount_ = 0;
    std::array<std::uint8_t, 2 * MaxDownloadWords + 3> body_{}; // parameters + checksum
    std::size_t bodyLength_ = 0;
    std::size_t bodyCount_ = 0;
    std::array<std::uint16_t, MaxDownloadWords> words_{};
};

} // namespace sim
