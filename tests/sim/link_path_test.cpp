// The --link symlink: what may stand at the link path, and names planted beside it.
#include "sim/link_path.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct LinkCase {
    const char* Name;
    void (*Prepare)(const orb::testing::TempDir& dir, const std::string& link);
    bool Placed;
};

const LinkCase LinkCases[] = {
    {"Absent", [](const orb::testing::TempDir&, const std::string&) {}, true},
    {"OldSymlink",
     [](const orb::testing::TempDir&, const std::string& link) {
         fs::create_symlink("/dev/null", link);
     },
     true},
    {"DanglingSymlink",
     [](const orb::testing::TempDir& dir, const std::string& link) {
         fs::create_symlink(dir.File("gone"), link);
     },
     true},
    // A name made from the process id, as an old scheme would pick, cannot be removed
    // (a directory with a file in it) and must not stop the link.
    {"PlantedPidName",
     [](const orb::testing::TempDir& dir, const std::string& link) {
         const std::string planted = link + ".tmp" + std::to_string(::getpid());
         fs::create_directory(planted);
         dir.Write("tty.tmp" + std::to_string(::getpid()) + "/x", "x");
     },
     true},
    {"RegularFile",
     [](const orb::testing::TempDir& dir, const std::string&) { dir.Write("tty", "keep me"); },
     false},
    {"Directory",
     [](const orb::testing::TempDir&, const std::string& link) { fs::create_directory(link); },
     false},
};

class PlaceSymlinkTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(PlaceSymlinkTest, LinksOverNothingOrASymlinkOnly) {
    const orb::testing::TempDir dir;
    const std::string link = dir.File("tty");
    GetParam().Prepare(dir, link);
    const auto before = fs::symlink_status(link).type();
    std::size_t entriesBefore = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.Path())) {
        ++entriesBefore;
    }

    const orb::app::Result result = sim::PlaceSymlink(link, "/dev/pts/999");

    EXPECT_EQ(result.Ok, GetParam().Placed) << result.Message;
    if (GetParam().Placed) {
        ASSERT_TRUE(fs::is_symlink(fs::symlink_status(link)));
        EXPECT_EQ(fs::read_symlink(link), "/dev/pts/999");
    } else {
        EXPECT_NE(result.Message.find("is not a symlink"), std::string::npos);
        EXPECT_EQ(fs::symlink_status(link).type(), before);
    }
    std::size_t entriesAfter = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.Path())) {
        ++entriesAfter;
    }
    EXPECT_EQ(entriesAfter, entriesBefore + (before == fs::file_type::not_found && result.Ok));
}

INSTANTIATE_TEST_SUITE_P(AtTheLinkPath, PlaceSymlinkTest, ::testing::ValuesIn(LinkCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
