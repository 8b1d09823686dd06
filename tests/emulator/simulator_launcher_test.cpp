// Starting and ending the simulator process, with a stand-in program that makes the link.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "orb/core/app/settings.h"
#include "orb/core/emulator/simulator_launcher.h"
#include "orb/core/link/clock.h"
#include "tests/support/temp_dir.h"

namespace orb::testing {
namespace {

using namespace orb::link;
using namespace orb::emulator;
namespace fs = std::filesystem;

std::string Script(TempDir& dir, const std::string& name, const std::string& body) {
    std::string path = dir.Write(name, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
    return path;
}

TEST(SimulatorLauncher, ModelNames) {
    EXPECT_EQ(ProductIdForModel("5x"), app::Product5X);
    EXPECT_EQ(ProductIdForModel("XX"), app::ProductXX);
    EXPECT_EQ(ProductIdForModel("Halvard"), app::ProductHalvard);
    EXPECT_EQ(ProductIdForModel("ZZ"), app::ProductNone);
}

TEST(SimulatorLauncher, StartsWithItsArgumentsWaitsForTheLinkAndEndsIt) {
    TempDir dir;
    const std::string argsFile = dir.File("args");
    const std::string groupFile = dir.File("group");
    // Records its arguments one per line and its id beside its process group's, makes the
    // link, then waits to be ended.
    const std::string program = Script(dir, "fake-sim",
                                       "for a in \"$@\"; do echo \"$a\" >> '" + argsFile +
                                           "'; done\n"
                                           "echo $$ $(cut -d' ' -f5 /proc/$$/stat) > '" +
                                           groupFile +
                                           "'\n"
                                           "while [ \"$1\" != --link ]; do shift; done\n"
                                           "sleep 0.2; ln -s /dev/null \"$2\"\n"
                                           "exec sleep 30\n");
    SteadyClock clock;
    SimulatorProcess sim;
    const app::Result started = sim.Start(program, "xx", {"--family-pod", "2; rm -rf /"}, clock);
    ASSERT_TRUE(started.Ok) << started.Message;
    EXPECT_TRUE(fs::is_symlink(sim.LinkPath()));
    EXPECT_TRUE(sim.Running());

    std::ifstream in(argsFile);
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);)
        args.push_back(line);
    EXPECT_EQ(args, (std::vector<std::string>{"--model", "XX", "--link", sim.LinkPath(),
                                              "--family-pod", "2; rm -rf /"}));
    // It leads a process group of its own, out of reach of the terminal's Ctrl+C.
    std::ifstream groupIn(groupFile);
    int pid = 0, group = -1;
    groupIn >> pid >> group;
    EXPECT_EQ(pid, group);

    const fs::path linkDir = fs::path(sim.LinkPath()).parent_path();
    sim.Stop();
    EXPECT_FALSE(sim.Running());
    EXPECT_FALSE(fs::exists(linkDir));
}

TEST(SimulatorLauncher, ReportsASimulatorThatEndsEarly) {
    TempDir dir;
    SteadyClock clock;
    SimulatorProcess sim;
    const app::Result started = sim.Start(Script(dir, "broken-sim", "exit 3\n"), "XX", {}, clock);
    EXPECT_FALSE(started.Ok);
    EXPECT_NE(started.Message.find("exit status 3"), std::string::npos) << started.Message;
    EXPECT_FALSE(sim.Running());
}

} // namespace
} // namespace orb::testing
