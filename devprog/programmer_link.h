// The link to the CHIPWRITER over a parallel port: the three transactions SendWord, ReceiveWord
// and PollStatus in 10 us slots (a slot's port access never earlier than its time), each tried
// up to 1000 times without acknowledge, and FindProgrammer, which identifies the programmer on
// the known port or searches the port table for it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devprog/clock.h"
#include "devprog/parallel_port.h"

namespace devprog {

using PortOpener = std::function<std::unique_ptr<ParallelPort>(const std::string& entry)>;

// The ports to search, in order; an empty entry ends the table like a zero word in the PC's
// printer-port table. Ports are opened on first use and kept open (claimed) until destruction.
class PortTable {
public:
    PortTable(std::vector<std::string> entries, PortOpener opener);
    std::size_t Count() const { return entries_.size(); }
    bool EndsAt(std::size_t index) const { return entries_[index].empty(); }
    // The open port of an entry, or nullptr when it cannot be opened.
    ParallelPort* Port(std::size_t index);

private:
    std::vector<std::string> entries_;
    PortOpener opener_;
    std::vector<std::unique_ptr<ParallelPort>> ports_;
    std::vector<bool> tried_;
};

enum class PollResult { Programmed, Failure, NoAnswer };

class ProgrammerLink {
public:
    static constexpr Nanoseconds Slot{10'000};
    static constexpr int Attempts = 1000;

    ProgrammerLink(PortTable& ports, Clock& clock) : ports_(ports), clock_(clock) {}

    // Found: the programmer answered on the known port or on one of the table.
    bool FindProgrammer();
    bool Found() const { return port_ != nullptr; }

    bool SendWord(uint16_t word);
    std::optional<uint16_t> ReceiveWord();
    PollResult PollStatus();

    // Slots spent in transactions so far (the least time they can take, at 10 us each).
    uint64_t SlotsUsed() const { return slots_; }

private:
    enum class Shape { Send, Receive, Poll };
    struct Frame {
        bool Acked = false;
        uint16_t Word = 0;
    };
    Frame RunFrame(Shape shape, uint8_t commandByte, bool testAck, uint16_t word);
    std::optional<Frame> Transact(Shape shape, uint16_t word);
    bool Identify();

    PortTable& ports_;
    Clock& clock_;
    ParallelPort* port_ = nullptr;
    uint64_t slots_ = 0;
};

} // namespace devprog
