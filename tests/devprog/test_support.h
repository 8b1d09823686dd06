// Helpers for the devprog tests: a clock that jumps instead of waiting, a simulated programmer
// on a port table with a session, a scratch directory, and HEX records.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "devprog/chip_image.h"
#include "devprog/chip_list.h"
#include "devprog/programmer_link.h"
#include "devprog/session.h"
#include "devprog/simulated_chipwriter.h"

namespace devprog::test {

class JumpingClock : public Clock {
public:
    Nanoseconds Now() const override { return now_; }
    void WaitUntil(Nanoseconds time) override {
        if (time > now_)
            now_ = time;
    }

private:
    Nanoseconds now_{1'000'000'000};
};

// A simulated programmer on a one-entry port table, driven through the real link.
struct SimBench {
    JumpingClock Clock;
    SimulatedChipwriter Sim;
    PortTable Ports;
    ProgrammerLink Link;
    Session S;

    // path: the chip file the part is kept in ("" keeps it in memory).
    explicit SimBench(SimChip chip = {}, SimSwitches switches = {}, std::string path = "")
        : Sim(Clock, std::move(chip), std::move(switches), std::move(path)),
          Ports({"sim"},
                [this](const std::string&) { return std::make_unique<BorrowedPort>(Sim); }),
          Link(Ports, Clock) {
        ClearImage(S);
    }
    void Select(std::string_view name) {
        S.Image.ImageChipCode = ChipList[*FindChipByName(name)].ChipCode;
        SelectChip(S, S.Image.ImageChipCode);
    }
};

inline SimChip ChipOf(std::string_view device) {
    SimChip chip;
    chip.SetDevice(device);
    return chip;
}

class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "devprog-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(path_ / name, std::ios::binary) << text;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::filesystem::path path_;
};

// An Intel HEX data record with a correct checksum.
inline std::string HexRecord(uint16_t address, std::initializer_list<uint8_t> data,
                             uint8_t type = 0) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out = ":";
    unsigned sum = 0;
    auto put = [&](unsigned b) {
        out += digits[(b >> 4) & 0xF];
        out += digits[b & 0xF];
        sum += b;
    };
    put(static_cast<unsigned>(data.size()));
    put(address >> 8);
    put(address & 0xFF);
    put(type);
    for (uint8_t b : data)
        put(b);
    put((0x100 - (sum & 0xFF)) & 0xFF);
    return out + "\r\n";
}

// A record of one word, low byte first.
inline std::string WordRecord(uint16_t address, uint16_t word) {
    return HexRecord(address, {static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)});
}

// The record of the device code, at byte address 0xFFFE.
inline std::string DeviceRecord(uint16_t code) {
    return WordRecord(0xFFFE, code);
}

} // namespace devprog::test
