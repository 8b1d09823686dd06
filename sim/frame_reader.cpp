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
    state_ = State::Idle;
    HostEvent event;
    event.Type = HostEvent::Kind::Rejected;
    event.ModelId = header_[0];
    event.Code = header_[1];
    event.Reason = std::move(reason);
    return event;
}

std::optional<HostEvent> FrameReader::Feed(std::uint8_t byte, std::uint64_t nowMs) {
    if (state_ != State::Idle && nowMs > lastByteMs_ + StaleFrameMs) {
        state_ = State::Idle;
    }
    lastByteMs_ = nowMs;
    switch (state_) {
    case State::Idle:
        if (byte == StartByte) {
            state_ = State::Start;
        } else if (byte == AckByte || byte == EndStreamByte) {
            HostEvent event;
            event.Type = byte == AckByte ? HostEvent::Kind::Ack : HostEvent::Kind::EndStream;
            return event;
        }
        return std::nullopt;
    case State::Start:
        if (byte == StartByte) {
            state_ = State::Header;
            headerCount_ = 0;
        } else {
            state_ = State::Idle;
        }
        return std::nullopt;
    case State::Header: {
        header_[headerCount_++] = byte;
        if (headerCount_ < header_.size()) {
            return std::nullopt;
        }
        const std::size_t length = header_[2] | (header_[3] << 8);
        if (header_[1] == LoadProgramCommand) {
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
        bodyLength_ = length;
        bodyCount_ = 0;
        state_ = State::Body;
        return std::nullopt;
    }
    case State::Body:
        body_[bodyCount_++] = byte;
        if (bodyCount_ == bodyLength_) {
            state_ = State::End1;
        }
        return std::nullopt;
    case State::End1:
        if (byte != EndByte) {
            return Reject("no end marker");
        }
        state_ = State::End2;
        return std::nullopt;
    case State::End2:
        if (byte != EndByte) {
            return Reject("no end marker");
        }
        state_ = State::Idle;
        return Complete();
    }
    return std::nullopt;
}

std::optional<HostEvent> FrameReader::Complete() {
    const std::size_t payload = bodyLength_ - 1;
    const std::uint8_t checksum = body_[payload];
    unsigned sum = header_[0] + header_[1] + header_[2] + header_[3];
    HostEvent event;
    event.ModelId = header_[0];
    event.Code = header_[1];

    if (header_[1] == LoadProgramCommand) {
        sum += body_[0] + body_[1];
        for (std::size_t i = 2; i < payload && !halvard_; ++i) {
            sum += body_[i];
        }
        if ((sum & 0xFF) != checksum) {
            return Reject("bad checksum");
        }
        event.Type = HostEvent::Kind::Download;
        event.Address = static_cast<std::uint16_t>(body_[0] | (body_[1] << 8));
        event.WordCount = (payload - 2) / 2;
        const std::uint8_t highMask = halvard_ ? 0x7F : 0xFF;
        for (std::size_t i = 0; i < event.WordCount; ++i) {
            words_[i] =
                static_cast<std::uint16_t>(body_[2 + 2 * i] | ((body_[3 + 2 * i] & highMask) << 8));
        }
        return event;
    }

    for (std::size_t i = 0; i < payload; ++i) {
        sum += body_[i];
    }
    // The trace-read request carries 0 where the checksum would be.
    const bool traceRequest = header_[1] == ReadTraceCommand && payload == 0 && checksum == 0;
    if ((sum & 0xFF) != checksum && !traceRequest) {
        return Reject("bad checksum");
    }
    event.Type = HostEvent::Kind::Command;
    event.ParamCount = static_cast<int>(payload / 2);
    if (event.ParamCount >= 1) {
        event.Param1 = static_cast<std::uint16_t>(body_[0] | (body_[1] << 8));
    }
    if (event.ParamCount >= 2) {
        event.Param2 = static_cast<std::uint16_t>(body_[2] | (body_[3] << 8));
    }
    return event;
}

} // namespace sim
