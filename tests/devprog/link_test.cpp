/*
 * Checks how the link searches the port table, how it spaces its accesses in time and how words
 * are coded for the parallel wire. Where a test needs to look at a port afterwards, the opener
 * hands the link a BorrowedPort around it, so its counters and time stamps stay readable. Port and
 * link run on the same clock, which lets recorded access times be compared with the link's waits.
 */
#include <gtest/gtest.h>

#include <vector>

#include "devprog/programmer_link.h"
#include "devprog/wire_coding.h"
#include "test_support.h"

namespace devprog::test {
namespace {

// A port whose status line answers every started transaction with an acknowledge and then
// the bits of a fixed reply word; it records when each access came.
class ReplyPort : public ParallelPort {
public:
    ReplyPort(const Clock& clock, uint16_t reply, bool acknowledge = true)
        : clock_(clock), reply_(reply), acknowledge_(acknowledge) {}
    // 0xFE starts a transaction only while the port is idle; inside one it is an ordinary write
    // that just moves the count on. The start itself is access 0.
    void WriteData(uint8_t value) override {
        Times.push_back(clock_.Now());
        if (value == 0xFE && access_ < 0) {
            access_ = 0;
            ++Starts;
        } else if (access_ >= 0 && ++access_ == 19) {
            access_ = -1; // the last write of a sent word
        }
    }
    // After the start, access 2 is the acknowledge and the reply goes out lowest bit first, from
    // bit 0 at access 3 to bit 15 at access 18. With reply 0xA500, accesses 3 to 10 give 0x78 and
    // access 11, which is bit 8, gives 0xF8.
    uint8_t ReadStatus() override {
        Times.push_back(clock_.Now());
        if (access_ < 0)
            return 0x78;
        ++access_;
        if (access_ == 2) {
            // A refused start puts the port back to idle, so the next 0xFE counts as a new start
            // and not as a write inside the old transaction.
            if (!acknowledge_)
                access_ = -1;
            return acknowledge_ ? 0xF8 : 0x78;
        }
        int bit = access_ - 3;
        if (bit == 15)
            access_ = -1;
        return (reply_ >> bit) & 1 ? 0xF8 : 0x78;
    }
    std::vector<Nanoseconds> Times;
    int Starts = 0;

private:
    const Clock& clock_;
    uint16_t reply_;
    bool acknowledge_;
    // Accesses since the start write, or -1 while idle.
    int access_ = -1;
};

TEST(ProgrammerLink, FindsTheSimulatedProgrammerOnTime) {
    SimBench bench;
    EXPECT_TRUE(bench.Link.FindProgrammer());
    EXPECT_TRUE(bench.Link.Found());
    EXPECT_EQ(bench.Sim.TimingViolations(), 0);
}

TEST(ProgrammerLink, AnEmptyFirstEntryEndsTheSearch) {
    SimBench bench;
    int opened = 0;
    PortTable ports({"", "sim"}, [&](const std::string&) {
        // Stays 0 because the search must stop before it opens even the working port behind the
        // empty entry.
        ++opened;
        return std::make_unique<BorrowedPort>(bench.Sim);
    });
    ProgrammerLink link(ports, bench.Clock);
    EXPECT_FALSE(link.FindProgrammer());
    EXPECT_EQ(opened, 0);
}

TEST(ProgrammerLink, SearchGoesOnPastPortsThatDoNotOpenOrAnswer) {
    SimBench bench;
    JumpingClock& clock = bench.Clock;
    PortTable ports({"missing", "silent", "sim"},
                    [&](const std::string& entry) -> std::unique_ptr<ParallelPort> {
                        if (entry == "missing")
                            return nullptr;
                        if (entry == "silent")
                            return std::make_unique<ReplyPort>(clock, 0xA500, false);
                        return std::make_unique<BorrowedPort>(bench.Sim);
                    });
    ProgrammerLink link(ports, clock);
    EXPECT_TRUE(link.FindProgrammer());
}

TEST(ProgrammerLink, NoAcknowledgeGivesUpAfterAThousandAttempts) {
    JumpingClock clock;
    ReplyPort silent(clock, 0, false);
    PortTable ports({"p"},
                    [&](const std::string&) { return std::make_unique<BorrowedPort>(silent); });
    ProgrammerLink link(ports, clock);
    EXPECT_FALSE(link.FindProgrammer());
    EXPECT_EQ(silent.Starts, 1000);
    EXPECT_FALSE(link.Found());
}

TEST(ProgrammerLink, IdentificationWantsA5InTheHighByte) {
    // The first entry names std::pair to fix the element type for the others; its int member is
    // why the reply is cast back below. 0x5AA5 has the A5 in the low byte, which must not be
    // enough.
    for (auto [reply, found] : {std::pair{0xA500, true}, {0xA5FF, true}, {0x5AA5, false}}) {
        JumpingClock clock;
        ReplyPort port(clock, static_cast<uint16_t>(reply));
        PortTable ports({"p"},
                        [&](const std::string&) { return std::make_unique<BorrowedPort>(port); });
        ProgrammerLink link(ports, clock);
        EXPECT_EQ(link.FindProgrammer(), found) << std::hex << reply;
    }
}

TEST(ProgrammerLink, SlotsAreTenMicrosecondsApart) {
    JumpingClock clock;
    ReplyPort port(clock, 0xA512);
    PortTable ports({"p"},
                    [&](const std::string&) { return std::make_unique<BorrowedPort>(port); });
    ProgrammerLink link(ports, clock);
    ASSERT_TRUE(link.FindProgrammer());
    // Drops the accesses of the search, so that the list holds just the one transaction measured
    // below.
    port.Times.clear();
    Nanoseconds begin = clock.Now();
    auto word = link.ReceiveWord();
    ASSERT_TRUE(word);
    EXPECT_EQ(*word, 0xA512);
    // One start, one further access, the acknowledge and 16 bits make 19, in slots 0 to 18.
    ASSERT_EQ(port.Times.size(), 19u);
    for (std::size_t slot = 0; slot < port.Times.size(); ++slot)
        EXPECT_EQ(port.Times[slot] - begin, slot * ProgrammerLink::Slot) << slot;
    // The transaction returns one slot after its last access.
    EXPECT_EQ(clock.Now() - begin, 19 * ProgrammerLink::Slot);
}

// A clock that never waits: every access comes at once.
class HurriedClock : public Clock {
public:
    // Time still moves on by 1 ns per call, so no two calls return the same time; the member is
    // mutable because Now is const.
    Nanoseconds Now() const override { return now_ += Nanoseconds{1}; }
    void WaitUntil(Nanoseconds) override {}

private:
    mutable Nanoseconds now_{1'000'000};
};

TEST(ProgrammerLink, TheSimulatedProgrammerMissesEarlyAccesses) {
    HurriedClock clock;
    SimulatedChipwriter sim(clock, {}, {}, "");
    PortTable ports({"p"}, [&](const std::string&) { return std::make_unique<BorrowedPort>(sim); });
    ProgrammerLink link(ports, clock);
    EXPECT_FALSE(link.FindProgrammer());
    EXPECT_GT(sim.TimingViolations(), 0);
}

TEST(WireCoding, ParallelBitMap) {
    // The twelve value bits are scattered over the 16 wire bits: 0xE9FB has every bit set except
    // 2, 9, 10 and 12.
    EXPECT_EQ(EncodeParallel(0x0FFF), 0xE9FB);
    // The nibble alone encodes to 0xE800; the mark adds bits 9 and 10, which carry no value and so
    // cannot disturb decoding.
    EXPECT_EQ(EncodeParallel(0x000F) | ParallelDataMark, 0xEE00);
    EXPECT_EQ(EncodeParallel(0x0001), 0x4000);
    EXPECT_EQ(EncodeParallel(0x0800), 0x0001);
    for (uint16_t v = 0; v < 0x1000; ++v)
        ASSERT_EQ(DecodeParallel(EncodeParallel(v)), v);
    // Wire bits 2, 9, 10 and 12 carry no value.
    EXPECT_EQ(DecodeParallel(0x1604), 0);
}

} // namespace
} // namespace devprog::test
