// Replacing a file's contents: what may stand at the path or at the end of its links.
#include "orb/core/app/safe_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <functional>
#include <iostream>

#include "tests/support/temp_dir.h"

namespace orb::app {
namespace {

namespace fs = std::filesystem;
using orb::testing::ReadFile;
using orb::testing::TempDir;

// What a.PRJ is before the write; written says whether the text reaches `check`.
struct Target {
    const char* Name;
    std::function<bool(const TempDir&)> Make; // false: this machine cannot make it
    const char* Check;                        // the file that must hold the text, or stay
    bool Written;
    const char* Reason; // part of the refusal
};

bool MakeFifo(const TempDir& d, const char* name) {
    return ::mkfifo(d.File(name).c_str(), 0644) == 0;
}

const Target Targets[] = {
    {"regular file", [](const TempDir& d) { return !d.Write("a.PRJ", "old").empty(); }, "a.PRJ",
     true, nullptr},
    {"link to a regular file",
     [](const TempDir& d) {
         d.Write("z", "old");
         fs::create_symlink("z", d.File("a.PRJ"));
         return true;
     },
     "z", true, nullptr},
    {"dangling link",
     [](const TempDir& d) {
         fs::create_symlink("z", d.File("a.PRJ"));
         return true;
     },
     "z", true, nullptr},
    {"link to a FIFO",
     [](const TempDir& d) {
         fs::create_symlink("z", d.File("a.PRJ"));
         return MakeFifo(d, "z");
     },
     "z", false, "it links to "},
    {"link to a device node",
     [](const TempDir& d) {
         fs::create_symlink("z", d.File("a.PRJ"));
         // The null device's numbers, made inside the test's own folder.
         return ::mknod(d.File("z").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
     },
     "z", false, "which is not a regular file"},
    {"link to a directory",
     [](const TempDir& d) {
         fs::create_directory(d.File("z"));
         fs::create_symlink("z", d.File("a.PRJ"));
         return true;
     },
     "z", false, "is not a regular file"},
    {"FIFO in the file's place", [](const TempDir& d) { return MakeFifo(d, "a.PRJ"); }, "a.PRJ",
     false, "it is not a regular file"},
    {"link loop",
     [](const TempDir& d) {
         fs::create_symlink("b", d.File("a.PRJ"));
         fs::create_symlink("a.PRJ", d.File("b"));
         return true;
     },
     "a.PRJ", false, "is not a regular file"},
};

TEST(WriteFileSafely, ReplacesOnlyARegularFileWhereverTheLinksLead) {
    for (const Target& t : Targets) {
        TempDir dir;
        if (!t.Make(dir)) {
            std::cout << "skipped on this machine: " << t.Name << "\n";
            continue;
        }
        std::error_code ec;
        const fs::file_status before = fs::symlink_status(dir.File(t.Check), ec);
        const bool link = fs::is_symlink(dir.File("a.PRJ"), ec);
        const Result written = WriteFileSafely(dir.File("a.PRJ"), "new");
        EXPECT_EQ(written.Ok, t.Written) << t.Name << ": " << written.Message;
        EXPECT_EQ(fs::is_symlink(dir.File("a.PRJ"), ec), link) << t.Name;
        if (t.Written) {
            EXPECT_EQ(ReadFile(dir.File(t.Check)), "new") << t.Name;
            continue;
        }
        EXPECT_NE(written.Message.find(dir.File("a.PRJ")), std::string::npos) << t.Name;
        EXPECT_NE(written.Message.find(t.Reason), std::string::npos) << written.Message;
        EXPECT_EQ(fs::symlink_status(dir.File(t.Check), ec).type(), before.type()) << t.Name;
        // Nothing is left beside it either.
        int files = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.Path()))
            ++files;
        EXPECT_LE(files, 2) << t.Name;
    }
}

} // namespace
} // namespace orb::app
