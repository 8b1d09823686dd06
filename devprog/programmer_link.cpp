#include "devprog/programmer_link.h"

namespace devprog {

PortTable::PortTable(std::vector<std::string> entries, PortOpener opener)
    : entries_(std::move(entries)), opener_(std::move(opener)), ports_(entries_.size()),
      tried_(entries_.size(), false) {}

ParallelPort* PortTable::Port(std::size_t index) {
    if (!tried_[index]) {
        tried_[index] = true;
        ports_[index] = opener_(entries_[index]);
    }
    return ports_[index].get();
}

ProgrammerLink::Frame ProgrammerLink::RunFrame(Shape shape, uint8_t commandByte, bool testAck,
                                               uint16_t word) {
    // Slots count from the moment the first access has been made, so no later access can come
    // earlier than its slot.
    port_->WriteData(commandByte);
    const Nanoseconds start = clock_.Now();
    auto at = [&](int slot) { clock_.WaitUntil(start + slot * Slot); };
    // A transaction returns one slot after its last port access.
    auto finish = [&](int lastSlot) {
        clock_.WaitUntil(clock_.Now() + Slot);
        slots_ += static_cast<uint64_t>(lastSlot + 1);
    };

    Frame frame;
    at(1);
    port_->WriteData(0xFF);
    at(2);
    frame.Acked = (port_->ReadStatus() & 0x80) != 0;
    if (testAck && !frame.Acked) {
        finish(2);
        return frame;
    }
    switch (shape) {
    case Shape::Send:
        at(3);
        port_->WriteData(static_cast<uint8_t>(word & 0xFF));
        for (int bit = 1; bit < 16; ++bit) {
            at(bit + 3);
            port_->WriteData(static_cast<uint8_t>(0xFE | ((word >> bit) & 1)));
        }
        at(19);
        port_->WriteData(0xFF);
        finish(19);
        break;
    case Shape::Receive:
        for (int bit = 0; bit < 16; ++bit) {
            at(bit + 3);
            if (port_->ReadStatus() & 0x80)
                frame.Word = static_cast<uint16_t>(frame.Word | (1u << bit));
        }
        finish(18);
        break;
    case Shape::Poll:
        at(3);
        frame.Word = (port_->ReadStatus() & 0x80) ? 1 : 0;
        finish(3);
        break;
    }
    return frame;
}

std::optional<ProgrammerLink::Frame> ProgrammerLink::Transact(Shape shape, uint16_t word) {
    if (port_ == nullptr)
        return std::nullopt;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        Frame frame = RunFrame(shape, 0xFE, true, word);
        if (frame.Acked)
            return frame;
    }
    return std::nullopt;
}

bool ProgrammerLink::SendWord(uint16_t word) {
    return Transact(Shape::Send, word).has_value();
}

std::optional<uint16_t> ProgrammerLink::ReceiveWord() {
    auto frame = Transact(Shape::Receive, 0);
    if (!frame)
        return std::nullopt;
    return frame->Word;
}

PollResult ProgrammerLink::PollStatus() {
    auto frame = Transact(Shape::Poll, 0);
    if (!frame)
        return PollResult::NoAnswer;
    return frame->Word ? PollResult::Failure : PollResult::Programmed;
}

bool ProgrammerLink::Identify() {
    // Clock out whatever a half-finished exchange left in the programmer, data lines high.
    RunFrame(Shape::Poll, 0xFF, false, 0);
    RunFrame(Shape::Receive, 0xFF, false, 0);
    RunFrame(Shape::Send, 0xFF, false, 0xFFFF);
    auto id = ReceiveWord();
    if (!id || (*id >> 8) != 0xA5)
        return false;
    return SendWord(0x0000);
}

bool ProgrammerLink::FindProgrammer() {
    if (port_ != nullptr && Identify())
        return true;
    port_ = nullptr;
    for (std::size_t i = 0; i < ports_.Count() && !ports_.EndsAt(i); ++i) {
        port_ = ports_.Port(i);
        if (port_ != nullptr && Identify())
            return true;
    }
    port_ = nullptr;
    return false;
}

} // namespace devprog
