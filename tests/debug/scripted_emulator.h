// A scripted emulator behind a RecordingSerialPort: it takes the host's byte stream apart
// into requests, download frames and trace-stream bytes, logs them, and answers each with
// a reply of the catalogue's length whose data the test chooses. Used where a test needs
// replies the simulator does not produce (reply layouts, trace counts, overflow flags).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "orb/core/app/settings.h"
#include "orb/core/emulator/transact.h"
#include "tests/support/recording_serial_port.h"

namespace orb::testing {

class ScriptedEmulator {
public:
    using Bytes = std::vector<std::uint8_t>;

    struct Request {
        std::uint8_t Command = 0;
        std::vector<std::uint16_t> Params;
        bool operator==(const Request&) const = default;
    };

    ScriptedEmulator(RecordingSerialPort& port, std::uint8_t productId)
        : port_(port), productId_(productId) {
        port_.Responder = [this](const Bytes& bytes) {
            for (std::uint8_t b : bytes)
                Take(b);
        };
    }

    // Script
    std::int32_t Pc = 0;                   // reported by step and read-PC replies
    std::uint32_t TraceCount = 0;          // the trace status count (24 bits)
    std::uint8_t TraceFlags = 0;           // trace status byte 10
    std::vector<app::TraceRecord> Records; // the trace stream, repeated when too short
    std::uint8_t StatusByte = 0;           // cmdReadStatus byte 7
    std::uint8_t ControlByte = 0;          // cmdReadControl byte 7
    // Data bytes of a reply (from index 7) by command; unset data are 0.
    std::map<std::uint8_t, std::function<Bytes(const Request&)>> Data;
    // Called for each request after it is logged (e.g. to move Pc on).
    std::function<void(const Request&)> OnRequest;
    // The halt notice after cmdGo arrives this long after the Go (never when negative).
    link::Duration HaltAfter = std::chrono::milliseconds(50);
    // Commands whose reply stops after this many bytes (0: no answer at all).
    std::map<std::uint8_t, std::size_t> ReplyCut;

    // Record
    std::vector<Request> Log;
    int RecordsSent = 0;
    int TraceEnds = 0;

    std::vector<Request> Commands(std::uint8_t command) const {
        std::vector<Request> found;
        for (const Request& r : Log)
            if (r.Command == command)
                found.push_back(r);
        return found;
    }

private:
    // Reply lengths (bytes read) of the catalogue; -1 = no reply.
    int ReplyLength(std::uint8_t command) const {
        const bool halvard = productId_ == app::ProductHalvard;
        switch (command) {
        case emulator::cmdGo:
        case emulator::cmdSetBaud:
        case emulator::cmdLoadProgram:
            return -1;
        case emulator::cmdStep:
            return halvard ? 1 : 12;
        case emulator::cmdIdentify:
        case emulator::cmdTraceStatus:
            return 14;
        case emulator::cmdReadPC:
        case emulator::cmdReadPods:
        case emulator::cmdReadControl:
        case emulator::cmdReadStatus:
        case emulator::cmdReadRegister:
        case emulator::cmdReadEeprom:
            return 12;
        case emulator::cmdReadFileRegisters:
            return FileRegisterReplyLength;
        default:
            return 1;
        }
    }

public:
    int FileRegisterReplyLength = 266; // set by the test for its model and firmware

private:
    void Take(std::uint8_t b) {
        if (frame_.empty() && b != emulator::FrameStart) {
            if (b == emulator::AckByte && tracing_)
                SendRecord(3);
            else if (b == emulator::TraceEndByte && tracing_) {
                tracing_ = false;
                ++TraceEnds;
            }
            return;
        }
        frame_.push_back(b);
        if (frame_.size() < 6)
            return;
        const std::size_t total = 8 + (frame_[4] | (frame_[5] << 8));
        if (frame_.size() < total)
            return;
        Bytes frame;
        frame.swap(frame_);
        Answer(frame);
    }

    void Answer(const Bytes& frame) {
        Request r;
        r.Command = frame[3];
        if (r.Command == emulator::cmdReadTrace) {
            Log.push_back(r);
            tracing_ = true;
            recordIndex_ = 0;
            SendRecord(10);
            return;
        }
        const std::size_t paramBytes = (frame[4] | (frame[5] << 8)) - 1;
        // A download carries its address, then the words.
        for (std::size_t i = 0; i + 1 < paramBytes; i += 2)
            r.Params.push_back(static_cast<std::uint16_t>(frame[6 + i] | (frame[7 + i] << 8)));
        Log.push_back(r);
        if (r.Command == emulator::cmdSetPC && !r.Params.empty())
            Pc = r.Params[0];
        if (OnRequest)
            OnRequest(r);

        const int length = ReplyLength(r.Command);
        if (r.Command == emulator::cmdGo && HaltAfter >= link::Duration::zero()) {
            const int notice = emulator::HaltNoticeLength(productId_);
            port_.Queue(Bytes(static_cast<std::size_t>(notice), 0x00), HaltAfter);
        }
        if (length < 0)
            return;
        Bytes reply(static_cast<std::size_t>(length), 0x00);
        Bytes data = DataFor(r);
        for (std::size_t i = 0; i < data.size() && 7 + i < reply.size(); ++i)
            reply[7 + i] = data[i];
        if (auto cut = ReplyCut.find(r.Command); cut != ReplyCut.end())
            reply.resize(std::min(reply.size(), cut->second));
        port_.Queue(reply);
    }

    Bytes DataFor(const Request& r) {
        auto custom = Data.find(r.Command);
        if (custom != Data.end())
            return custom->second(r);
        const auto pcLow = static_cast<std::uint8_t>(Pc & 0xFF);
        const auto pcHigh = static_cast<std::uint8_t>((Pc >> 8) & 0xFF);
        switch (r.Command) {
        case emulator::cmdStep:
        case emulator::cmdReadPC:
            return {pcLow, pcHigh};
        case emulator::cmdTraceStatus:
            return {static_cast<std::uint8_t>(TraceCount & 0xFF),
                    static_cast<std::uint8_t>((TraceCount >> 8) & 0xFF),
                    static_cast<std::uint8_t>((TraceCount >> 16) & 0xFF), TraceFlags};
        case emulator::cmdReadStatus:
            return {StatusByte};
        case emulator::cmdReadControl:
            return {ControlByte};
        default:
            return {};
        }
    }

    void SendRecord(int length) {
        app::TraceRecord rec;
        if (!Records.empty())
            rec = Records[static_cast<std::size_t>(recordIndex_) % Records.size()];
        ++recordIndex_;
        ++RecordsSent;
        const auto low = static_cast<std::uint8_t>(rec.AddressWord & 0xFF);
        const auto high = static_cast<std::uint8_t>(rec.AddressWord >> 8);
        if (length == 10)
            port_.Queue(
                {0, 0, 0, 0, 0, 0, 0, low, static_cast<std::uint8_t>(high | 0x80), rec.Probes});
        else
            port_.Queue({low, high, rec.Probes});
    }

    RecordingSerialPort& port_;
    std::uint8_t productId_;
    Bytes frame_;
    bool tracing_ = false;
    int recordIndex_ = 0;
};

} // namespace orb::testing
