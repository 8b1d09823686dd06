#include "sim/frame_reader.h"

namespace sim {

namespace {

constexpr std::uint8_t StartByte = 0x3C;
constexpr std::uint8_t EndByte = 0x3E;
constexpr std::uint8_t AckByte = 0x06;
constexpr std::uint8_t EndStreamByte = 0x15;
constexpr std::uint64_t StaleFrameMs = 500;

} // namespace

std::optional<HostEvent> FrameReader::Reject(std::string reason) {
    State_ = State::Idle;
    HostEvent event;
    event.Type = HostEvent::Kind::Rejected;
    event.ModelId = Header_[0];
    event.Code = Header_[1];
    event.Reason = std::move(reason);
    return event;
}

std::optional<HostEvent> FrameReader::Feed(std::uint8_t byte, std::uint64_t nowMs) {
    if (State_ != State::Idle && nowMs > LastByteMs_ + StaleFrameMs) {
        State_ = State::Idle;
    }
    LastByteMs_ = nowMs;
    switch (State_) {
    case State::Idle:
        if (byte == StartByte) {
            State_ = State::Start;
        } else if (byte == AckByte || byte == EndStreamByte) {
            HostEvent event;
            event.Type = byte == AckByte ? HostEvent::Kind::Ack : HostEvent::Kind::EndStream;
            return event;
        }
        return std::nullopt;
    case State::Start:
        if (byte == StartByte) {
            State_ = State::Header;
            HeaderCount_ = 0;
        } else {
            State_ = State::Idle;
        }
        return std::nullopt;
    case State::Header: {
        Header_[HeaderCount_++] = byte;
        if (HeaderCount_ < Header_.size()) {
            return std::nullopt;
        }
        const std::size_t length = Header_[2] | (Header_[3] << 8);
        if (Header_[1] == LoadProgramCommand) {
            // address, 2N data bytes: length 2N + 3 with N from 1 to 4096
            if (length < 5 || length % 2 == 0 || (length - 3) / 2 > MaxDownloadWords) {
                return Reject("bad download length " + std::to_string(length));
            }
        } else {
            if (length != 1 && length != 3 && length != 5) {
                return Reject("bad length " + std::to_string(length));
            }
        }
        // The length counts the command byte; the body is everything after it up to and
        // including the checksum, which is as long.
        BodyLength_ = length;
        BodyCount_ = 0;
        State_ = State::Body;
        return std::nullopt;
    }
    case State::Body:
        Body_[BodyCount_++] = byte;
        if (BodyCount_ == BodyLength_) {
            State_ = State::End1;
        }
        return std::nullopt;
    case State::End1:
        if (byte != EndByte) {
            return Reject("no end marker");
        }
        State_ = State::End2;
        return std::nullopt;
    case State::End2:
        if (byte != EndByte) {
            return Reject("no end marker");
        }
        State_ = State::Idle;
        return Complete();
    }
    return std::nullopt;
}

std::optional<HostEvent> FrameReader::Complete() {
    const std::size_t payload = BodyLength_ - 1;
    const std::uint8_t checksum = Body_[payload];
    unsigned sum = Header_[0] + Header_[1] + Header_[2] + Header_[3];
    HostEvent event;
    event.ModelId = Header_[0];
    event.Code = Header_[1];

    if (Header_[1] == LoadProgramCommand) {
        sum += Body_[0] + Body_[1];
        for (std::size_t i = 2; i < payload && !Halvard_; ++i) {
            sum += Body_[i];
        }
        if ((sum & 0xFF) != checksum) {
            return Reject("bad checksum");
        }
        event.Type = HostEvent::Kind::Download;
        event.Address = static_cast<std::uint16_t>(Body_[0] | (Body_[1] << 8));
        event.WordCount = (payload - 2) / 2;
        const std::uint8_t highMask = Halvard_ ? 0x7F : 0xFF;
        for (std::size_t i = 0; i < event.WordCount; ++i) {
            Words_[i] =
                static_cast<std::uint16_t>(Body_[2 + 2 * i] | ((Body_[3 + 2 * i] & highMask) << 8));
        }
        return event;
    }

    for (std::size_t i = 0; i < payload; ++i) {
        sum += Body_[i];
    }
    // The trace-read request carries 0 where the checksum would be.
    const bool traceRequest = Header_[1] == ReadTraceCommand && payload == 0 && checksum == 0;
    if ((sum & 0xFF) != checksum && !traceRequest) {
        return Reject("bad checksum");
    }
    event.Type = HostEvent::Kind::Command;
    event.ParamCount = static_cast<int>(payload / 2);
    if (event.ParamCount >= 1) {
        event.Param1 = static_cast<std::uint16_t>(Body_[0] | (Body_[1] << 8));
    }
    if (event.ParamCount >= 2) {
        event.Param2 = static_cast<std::uint16_t>(Body_[2] | (Body_[3] << 8));
    }
    return event;
}

} // namespace sim
