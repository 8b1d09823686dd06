// Times programming and verifying a 4096-word 14-bit device on the simulated programmer with
// the real clock, against the slot floor: the 10 us slots the words need, end to end.
// Prints one line per run and the median; exits 1 when the median is above 1.2 x the floor.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "devprog/chip_image.h"
#include "devprog/chip_list.h"
#include "devprog/operations.h"
#include "devprog/simulated_chipwriter.h"

namespace {

using namespace devprog;

struct Run {
    double Seconds;
    double FloorSeconds;
    bool Verified;
};

Run ProgramAndVerify(const std::string& chipFile, unsigned seed) {
    SteadyClock clock;
    SimChip chip;
    chip.SetDevice("63");
    SimulatedChipwriter sim(clock, chip, {}, chipFile);
    PortTable ports({"sim"},
                    [&](const std::string&) { return std::make_unique<BorrowedPort>(sim); });
    ProgrammerLink link(ports, clock);

    Session session;
    ClearImage(session);
    session.Image.ImageChipCode = ChipList[*FindChipByName("63")].ChipCode;
    SelectChip(session, session.Image.ImageChipCode);
    std::mt19937 random(seed);
    // Every word programmed: none is all ones.
    for (uint16_t i = 0; i < 4096; ++i)
        session.Image.ImageWords[i] = static_cast<uint16_t>(random() % 0x3FFF);
    session.Image.ImageIds = {'B', 'E', 'N', 'C'};

    const uint64_t slotsBefore = link.SlotsUsed();
    const auto start = std::chrono::steady_clock::now();
    bool ok = ProgramMemories(session, link).Status == OpStatus::Done &&
              ReadChip(session, link) == OpStatus::Done && CompareImage(session, false).empty();
    const auto end = std::chrono::steady_clock::now();
    const uint64_t slots = link.SlotsUsed() - slotsBefore;
    return {std::chrono::duration<double>(end - start).count(), slots * 10e-6, ok};
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const auto dir = std::filesystem::temp_directory_path();
    const std::string chipFile =
        (dir / ("devprog-bench-" + std::to_string(getpid()) + ".json")).string();

    std::printf("program + verify, 4096-word 14-bit device (\"63\"), simulated programmer\n");
    std::vector<double> ratios;
    bool allVerified = true;
    for (int r = 0; r < runs; ++r) {
        std::filesystem::remove(chipFile);
        Run run = ProgramAndVerify(chipFile, static_cast<unsigned>(r + 1));
        allVerified = allVerified && run.Verified;
        double ratio = run.Seconds / run.FloorSeconds;
        ratios.push_back(ratio);
        std::printf("run %d: %.3f s, slot floor %.3f s, ratio %.3f%s\n", r + 1, run.Seconds,
                    run.FloorSeconds, ratio, run.Verified ? "" : " (VERIFY FAILED)");
    }
    std::filesystem::remove(chipFile);
    std::sort(ratios.begin(), ratios.end());
    double median = ratios[ratios.size() / 2];
    bool met = allVerified && median <= 1.2;
    std::printf("median ratio %.3f (target at most 1.200): %s\n", median, met ? "met" : "NOT MET");
    return met ? 0 : 1;
}
