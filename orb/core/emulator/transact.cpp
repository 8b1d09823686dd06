#include "orb/core/emulator/transact.h"

#include <algorithm>
#include <cassert>

#include "orb/core/emulator/emulator.h"

namespace orb::emulator {

std::size_t BuildRequestFrame(std::uint8_t* buffer, std::uint8_t productId, std::uint8_t command,
                              int paramCount, std::uint16_t param1, std::uint16_t param2) {
    paramCount = std::clamp(paramCount, 0, 2);
    const int length = 1 + 2 * paramCount;
    std::size_t i = 0;
    buffer[i++] = FrameStart;
    buffer[i++] = FrameStart;
    buffer[i++] = productId;
    buffer[i++] = command;
    buffer[i++] = static_cast<std::uint8_t>(length & 0xFF);
    buffer[i++] = static_cast<std::uint8_t>(length >> 8);
    for (int p = 0; p < paramCount; ++p) {
        const std::uint16_t value = p == 0 ? param1 : param2;
        buffer[i++] = static_cast<std::uint8_t>(value & 0xFF);
        buffer[i++] = static_cast<std::uint8_t>(value >> 8);
    }
    unsigned sum = 0;
    for (std::size_t k = 2; k < i; ++k)
        sum += buffer[k];
    buffer[i++] = static_cast<std::uint8_t>(sum & 0xFF);
    buffer[i++] = FrameEnd;
    buffer[i++] = FrameEnd;
    return i;
}

bool Emulator::Transact(std::uint8_t command, int paramCount, std::uint16_t param1,
                        std::uint16_t param2, int expected) {
    app::Workspace& ws = ws_;
    const std::uint8_t productId = ws.Config.ProductId;
    if (productId == app::ProductNone)
        return false;
    link_.FlushReceive();
    const std::size_t length =
        BuildRequestFrame(ws.SendBuffer.data(), productId, command, paramCount, param1, param2);
    FailedTransaction failure;
    failure.Command = command;
    failure.Param1 = paramCount >= 1 ? param1 : 0;
    failure.Param2 = paramCount >= 2 ? param2 : 0;
    failure.Expected = expected;
    // A reply that cannot fit the reply buffer is a caller's mistake: nothing is sent and
    // the transaction fails rather than reading a shortened reply as a whole one.
    const bool fits = expected >= 0 && expected < static_cast<int>(app::ReplyBufferSize);
    assert(fits && "expected reply length beyond ReplyBuffer");
    if (!fits) {
        failure.Stage = FailureStage::NotWritten;
        HandleCommError(failure);
        return false;
    }
    if (!link_.WriteFrame(ws.SendBuffer.data(), length)) {
        link_.ReadCommErrors();
        failure.Received = 0;
        failure.Stage = FailureStage::NotWritten;
        HandleCommError(failure);
        return false;
    }
    if (command == cmdGo || command == cmdSetBaud)
        return true;
    const int wanted = expected + 1;
    const int received = link_.ReceiveReply(wanted);
    if (received < wanted) {
        failure.Received = received;
        failure.Stage = FailureStage::ShortReply;
        HandleCommError(failure);
        return false;
    }
    if (expected > 1)
        (void)link_.SendByte(AckByte); // a lost acknowledgement shows in the next reply
    return true;
}

int BuildDownloadFrame(app::Workspace& ws, std::uint16_t address, int count) {
    const int room = static_cast<int>(app::ProgramImageSize) - address;
    count = std::clamp(count, 1, std::max(1, std::min(MaxDownloadWords, room)));
    const std::uint8_t productId = ws.Config.ProductId;
    const bool halvard = productId == app::ProductHalvard;
    const int length = 2 * count + 3;
    std::uint8_t* frame = &ws.SendBuffer[1];
    frame[0] = FrameStart;
    frame[1] = FrameStart;
    frame[2] = productId;
    frame[3] = cmdLoadProgram;
    frame[4] = static_cast<std::uint8_t>(length & 0xFF);
    frame[5] = static_cast<std::uint8_t>(length >> 8);
    frame[6] = static_cast<std::uint8_t>(address & 0xFF);
    frame[7] = static_cast<std::uint8_t>(address >> 8);
    unsigned sum = 0;
    for (int k = 2; k < 8; ++k)
        sum += frame[k];
    for (int k = 0; k < count; ++k) {
        const std::size_t at = static_cast<std::size_t>(address) + k;
        const std::uint16_t word =
            at < app::ProgramImageSize ? ws.ProgramImage[at].Instruction : app::NoInstruction;
        std::uint8_t low = static_cast<std::uint8_t>(word & 0xFF);
        std::uint8_t high = static_cast<std::uint8_t>(word >> 8);
        if (halvard)
            high |= 0x80; // the Halvard marks every high byte and leaves data out of the sum
        else
            sum += low + high;
        frame[8 + 2 * k] = low;
        frame[9 + 2 * k] = high;
    }
    frame[8 + 2 * count] = static_cast<std::uint8_t>(sum & 0xFF);
    frame[9 + 2 * count] = FrameEnd;
    frame[10 + 2 * count] = FrameEnd;
    return 11 + 2 * count;
}

bool Emulator::DownloadBlock(std::uint16_t address, int count) {
    return link_.SendBlock(BuildDownloadFrame(ws_, address, count));
}

int BuildTraceRequest(app::Workspace& ws) {
    std::uint8_t* frame = &ws.SendBuffer[1];
    const std::uint8_t request[TraceRequestLength] = {
        FrameStart, FrameStart, ws.Config.ProductId, cmdReadTrace, 0x01, 0x00,
        0x00, // the emulator expects 0 here, not the sum
        FrameEnd,   FrameEnd};
    std::copy(std::begin(request), std::end(request), frame);
    return TraceRequestLength;
}

bool Emulator::SendTraceRequest() {
    return link_.SendBlock(BuildTraceRequest(ws_));
}

int HaltNoticeLength(std::uint8_t productId) {
    return productId == app::ProductHalvard ? 2 : 12;
}

void Emulator::HaltEmulator() {
    app::Workspace& ws = ws_;
    if (ws.Config.ProductId == app::ProductNone || !link_.IsOpen())
        return;
    const std::size_t length =
        BuildRequestFrame(ws.SendBuffer.data(), ws.Config.ProductId, cmdHalt, 0, 0, 0);
    (void)link_.WriteFrame(ws.SendBuffer.data(), length);
}

} // namespace orb::emulator
