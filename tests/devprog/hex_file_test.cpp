#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <functional>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "devprog/hex_file.h"
#include "devprog/host_files.h"
#include "test_support.h"

namespace devprog::test {
namespace {

const std::string EndRecord = ":00000001FF\r\n";

TEST(HexFile, LoadsWordsIdsFusesAndDevice) {
    Session s;
    std::string text = HexRecord(0x0000, {0x25, 0x0C, 0x02, 0x08}) +
                       HexRecord(0x4000, {0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00}) +
                       HexRecord(0x400E, {0xF5, 0x3F}) + DeviceRecord(0x062A) + EndRecord;
    ASSERT_TRUE(ParseHexText(s, text).Ok);
    EXPECT_EQ(ChipList[s.Chip.Index].ChipName, "62a");
    EXPECT_TRUE(s.DeviceCodeLoaded);
    EXPECT_EQ(s.Image.ImageWords[0], 0x0C25);
    EXPECT_EQ(s.Image.ImageWords[1], 0x0802);
    EXPECT_EQ(s.Image.ImageWords[2], 0xFFFF);
    EXPECT_EQ(s.Image.ImageIds[3], 0x0004);
    // Style 7 copies bits 5:4 (11) into 13:12, 11:10 and 9:8.
    EXPECT_EQ(s.Image.ImageFuses, 0x3FF5);
}

TEST(HexFile, LoadsAFileWithoutEndRecord) {
    Session s;
    ASSERT_TRUE(ParseHexText(s, HexRecord(0x0010, {0x34, 0x12}) + DeviceRecord(0x0054)).Ok);
    EXPECT_EQ(s.Image.ImageWords[8], 0x1234);
    EXPECT_EQ(ChipList[s.Chip.Index].ChipName, "54");
}

TEST(HexFile, BadRecordsClearTheImage) {
    const std::string good = HexRecord(0x0000, {0x25, 0x0C}) + DeviceRecord(0x0F84);
    std::string wrongSum = HexRecord(0x0002, {0x11, 0x22});
    wrongSum[wrongSum.size() - 3] ^= 1;
    std::string notHex = HexRecord(0x0002, {0x11, 0x22});
    notHex[9] = 'G';
    const std::string cut = ":0400000001";
    for (const std::string& bad : {wrongSum, notHex, cut}) {
        SCOPED_TRACE(bad);
        Session s;
        Outcome loaded = ParseHexText(s, good + bad + EndRecord);
        EXPECT_FALSE(loaded.Ok);
        EXPECT_EQ(loaded.Message, "INTEL FORMAT ERROR!");
        EXPECT_EQ(s.Chip.Index, 0u);
        EXPECT_EQ(s.Image.ImageWords[0], 0xFFFF);
        EXPECT_EQ(s.Image.ImageFuses, 0xFFFF);
    }
}

// Which records change the image: data records only, and the device code only when both of
// its bytes were given.
TEST(HexFile, OnlyDataRecordsStoreAndTheDeviceCodeNeedsBothBytes) {
    struct Case {
        const char* Name;
        std::string Text;
        uint16_t Word0;
        bool DeviceCodeLoaded;
        const char* Device;
    };
    const Case cases[] = {
        {"data record", HexRecord(0x0000, {0x25, 0x0C}) + DeviceRecord(0x0054), 0x0C25, true, "54"},
        {"segment address record", HexRecord(0x0000, {0x25, 0x0C}, 2) + DeviceRecord(0x0054),
         0xFFFF, true, "54"},
        {"extended linear address record",
         HexRecord(0x0000, {0x25, 0x0C}, 4) + DeviceRecord(0x0054), 0xFFFF, true, "54"},
        {"start address record", HexRecord(0x0000, {0x25, 0x0C, 0, 0}, 5) + DeviceRecord(0x0054),
         0xFFFF, true, "54"},
        {"one device byte", HexRecord(0xFFFE, {0x54}), 0xFFFF, false, "508"},
        {"only the high device byte", HexRecord(0xFFFF, {0x00}), 0xFFFF, false, "508"},
        {"device code in a type 2 record", HexRecord(0xFFFE, {0x54, 0x00}, 2), 0xFFFF, false,
         "508"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Session s;
        s.Image.ImageChipCode = 0x0508;
        SelectChip(s, 0x0508);
        ASSERT_TRUE(ParseHexText(s, c.Text + EndRecord).Ok);
        EXPECT_EQ(s.Image.ImageWords[0], c.Word0);
        EXPECT_EQ(s.DeviceCodeLoaded, c.DeviceCodeLoaded);
        EXPECT_EQ(ChipList[s.Chip.Index].ChipName, c.Device);
    }
}

TEST(HexFile, PlacesDataEepromBehindTheProgramWords) {
    Session s;
    ASSERT_TRUE(ParseHexText(s, HexRecord(0x4200, {0xAB, 0x00, 0xCD, 0x00}) +
                                    HexRecord(0x427E, {0xEF, 0x00}) + DeviceRecord(0x0F84))
                    .Ok);
    EXPECT_EQ(s.Image.ImageWords[1024], 0x00AB);
    EXPECT_EQ(s.Image.ImageWords[1025], 0x00CD);
    EXPECT_EQ(s.Image.ImageWords[1087], 0x00EF);
    EXPECT_EQ(s.Image.ImageWords[1026], 0x0000);

    Session plain;
    ASSERT_TRUE(ParseHexText(plain, DeviceRecord(0x0F84)).Ok);
    for (int i = 1024; i < 1088; ++i)
        ASSERT_EQ(plain.Image.ImageWords[i], 0x0000) << i;
}

TEST(HexFile, DeviceRecordDecidesTheEntry) {
    Session s;
    s.Image.ImageChipCode = 0x0508;
    SelectChip(s, 0x0508);
    // No device record: the device selected before stays.
    ASSERT_TRUE(ParseHexText(s, HexRecord(0x0000, {0x01, 0x02})).Ok);
    EXPECT_FALSE(s.DeviceCodeLoaded);
    EXPECT_EQ(ChipList[s.Chip.Index].ChipName, "508");
    // An unknown device code selects "52".
    ASSERT_TRUE(ParseHexText(s, DeviceRecord(0x1234)).Ok);
    EXPECT_TRUE(s.DeviceCodeLoaded);
    EXPECT_EQ(s.Chip.Index, 0u);
    EXPECT_EQ(s.Image.ImageChipCode, 0x0052);
}

TEST(HexFile, SavesRecordsInOrderWithMasks) {
    Session s;
    SelectChip(s, 0x0052);
    s.Image.ImageChipCode = 0x0052;
    s.Image.ImageWords[0] = 0xFABC;
    s.Image.ImageIds = {0x01FF, 0x0080, 0x0001, 0x0002};
    std::string text = FormatHexText(s);
    std::vector<std::string> records;
    for (std::size_t pos = 0, next; (next = text.find("\r\n", pos)) != std::string::npos;
         pos = next + 2)
        records.push_back(text.substr(pos, next - pos));
    ASSERT_EQ(records.size(), 48u + 4u); // 384 words, IDs, fuses, device, end
    EXPECT_EQ(records[0].substr(0, 13), ":10000000BC0A");
    EXPECT_EQ(records[47].substr(0, 9), ":1002F000");
    EXPECT_EQ(records[48].substr(0, 25), ":084000007F00000001000200");
    EXPECT_EQ(records[49], ":02400E000B00A5");
    EXPECT_EQ(records[50], ":02FFFE005200AF");
    EXPECT_EQ(records[51], ":00000001FF");
}

TEST(HexFile, SaveAndLoadKeepWhatTheMasksLeave) {
    struct Case {
        const char* Device;
        uint16_t Word, KeptWord;
    };
    for (Case c : {Case{"54", 0xFABC, 0x0ABC}, Case{"f84", 0xFABC, 0x3ABC}}) {
        SCOPED_TRACE(c.Device);
        SimBench bench;
        bench.Select(c.Device);
        Session& s = bench.S;
        s.Image.ImageWords[5] = c.Word;
        s.Image.ImageIds = {0x12FF, 0x0041, 0xFFFF, 0x0000};
        s.Image.ImageFuses = 0xFFF0;
        if (s.Chip.Has(DataEeprom))
            s.Image.ImageWords[1024 + 3] = 0x1234;
        Session back;
        ASSERT_TRUE(ParseHexText(back, FormatHexText(s)).Ok);
        EXPECT_EQ(back.Chip.Index, s.Chip.Index);
        EXPECT_EQ(back.Image.ImageWords[5], c.KeptWord);
        EXPECT_EQ(back.Image.ImageWords[6], s.Chip.WordMask());
        EXPECT_EQ(back.Image.ImageIds[0], 0x007F);
        EXPECT_EQ(back.Image.ImageIds[1], 0x0041);
        EXPECT_EQ(back.Image.ImageFuses,
                  NormaliseFuses(0xFFF0 & s.Chip.ChipFuseMask, ProtectStyle(s.Chip.ChipFlags)));
        if (s.Chip.Has(DataEeprom)) {
            EXPECT_EQ(back.Image.ImageWords[1024 + 3], 0x0034);
        }
    }
}

TEST(HexFile, ReadsAndWritesFilesWithoutRegardToCase) {
    ScratchDir dir;
    Session s;
    SelectChip(s, 0x0054);
    s.Image.ImageChipCode = 0x0054;
    s.Image.ImageWords[0] = 0x0123;
    s.SetFileName(dir.File("prog.hex"));
    ASSERT_TRUE(WriteHexFile(s).Ok);

    Session again;
    again.SetFileName(dir.File("PROG.HEX"));
    ASSERT_TRUE(ReadHexFile(again).Ok);
    EXPECT_EQ(again.Image.ImageWords[0], 0x0123);
    // Saving under the upper-case name replaces the file that is there.
    again.Image.ImageWords[0] = 0x0456;
    ASSERT_TRUE(WriteHexFile(again).Ok);
    EXPECT_TRUE(dir.Read("prog.hex").starts_with(":10000000560400"));
    EXPECT_FALSE(std::filesystem::exists(dir.File("PROG.HEX")));
}

TEST(HexFile, FileErrorsGiveTheirMessages) {
    ScratchDir dir;
    Session s;
    s.SetFileName(dir.File("missing.hex"));
    s.Image.ImageWords[0] = 0;
    EXPECT_EQ(ReadHexFile(s).Message, "FILE NOT FOUND!");
    EXPECT_EQ(s.Image.ImageWords[0], 0xFFFF);
    s.SetFileName(dir.File("nodir/x.hex"));
    EXPECT_EQ(ReadHexFile(s).Message, "PATH NOT FOUND!");
    EXPECT_EQ(WriteHexFile(s).Message, "PATH NOT FOUND!");
    std::filesystem::create_directory(dir.File("adir"));
    s.SetFileName(dir.File("adir"));
    EXPECT_EQ(ReadHexFile(s).Message, "ACCESS DENIED!");
    EXPECT_EQ(WriteHexFile(s).Message, "ACCESS DENIED!");
    // Files that are not regular files are refused at once, not read without end.
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
    for (const char* special : {"fifo", "/dev/zero"}) {
        s.SetFileName(special[0] == '/' ? special : dir.File(special));
        EXPECT_EQ(ReadHexFile(s).Message, "ACCESS DENIED!") << special;
    }
}

TEST(HexFile, HostErrorsMapOntoTheMessageTable) {
    const std::pair<int, const char*> cases[] = {
        {ENOENT, "FILE NOT FOUND!"}, {ENOTDIR, "PATH NOT FOUND!"}, {EMFILE, "NO HANDLE!"},
        {EACCES, "ACCESS DENIED!"},  {EROFS, "ACCESS DENIED!"},    {EBADF, "INVALID HANDLE!"},
        {EINVAL, "INVALID ACCESS!"}, {ENOSPC, "DISK FULL!"},       {EIO, "DISK FULL!"},
    };
    for (auto [error, text] : cases)
        EXPECT_EQ(FileErrorMessage(error), text) << error;
}

TEST(HexFile, FailedSaveLeavesTheOldFile) {
    ScratchDir dir;
    dir.Write("keep.hex", "old contents");
    // A file size limit makes the write fail half way, as a full disk would.
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 100;
    setrlimit(RLIMIT_FSIZE, &small);
    Outcome failed = ReplaceFile(dir.File("keep.hex"), std::string(1000, 'x'));
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);

    EXPECT_FALSE(failed.Ok);
    EXPECT_EQ(failed.Message, "DISK FULL!");
    EXPECT_EQ(dir.Read("keep.hex"), "old contents");
    std::size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.File(".")))
        entries += e.exists() ? 1 : 0;
    EXPECT_EQ(entries, 1u) << "a temporary file was left behind";
}

// What a save finds at the file name: the file written is the one the name stands for, and a
// read-only file is left alone.
TEST(HexFile, SaveWritesThroughLinksAndRefusesReadOnlyFiles) {
    struct Case {
        const char* Name;
        std::function<void(const ScratchDir&)> Prepare;
        const char* Written; // the file that holds the new text afterwards, or "" for none
        const char* Message; // empty on success
    };
    const Case cases[] = {
        {"absent", [](const ScratchDir&) {}, "p.hex", ""},
        {"existing", [](const ScratchDir& d) { d.Write("p.hex", "old"); }, "p.hex", ""},
        {"link to a file",
         [](const ScratchDir& d) {
             d.Write("real.hex", "old");
             std::filesystem::create_symlink("real.hex", d.File("p.hex"));
         },
         "real.hex", ""},
        {"dangling link",
         [](const ScratchDir& d) { std::filesystem::create_symlink("new.hex", d.File("p.hex")); },
         "new.hex", ""},
        {"chain ending in nothing",
         [](const ScratchDir& d) {
             std::filesystem::create_symlink("mid.hex", d.File("p.hex"));
             std::filesystem::create_symlink(d.File("end.hex"), d.File("mid.hex"));
         },
         "end.hex", ""},
        {"read-only file",
         [](const ScratchDir& d) {
             d.Write("p.hex", "old");
             chmod(d.File("p.hex").c_str(), 0444);
         },
         "", "ACCESS DENIED!"},
        {"link loop",
         [](const ScratchDir& d) {
             std::filesystem::create_symlink("q.hex", d.File("p.hex"));
             std::filesystem::create_symlink("p.hex", d.File("q.hex"));
         },
         "", "PATH NOT FOUND!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ScratchDir dir;
        c.Prepare(dir);
        Outcome saved = ReplaceFile(dir.File("p.hex"), "new");
        EXPECT_EQ(saved.Message, c.Message);
        if (*c.Written != '\0') {
            EXPECT_EQ(dir.Read(c.Written), "new");
        } else if (std::error_code ignored;
                   std::filesystem::is_regular_file(dir.File("p.hex"), ignored)) {
            EXPECT_EQ(dir.Read("p.hex"), "old");
        }
        // A link at the name stays a link.
        if (std::string(c.Name).find("link") != std::string::npos ||
            std::string(c.Name).find("chain") != std::string::npos) {
            EXPECT_TRUE(std::filesystem::is_symlink(dir.File("p.hex")));
        }
    }
}

// The process's address space now, in bytes (VmSize of /proc/self/status).
rlim_t AddressSpaceInUse() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmSize:") {
            rlim_t kilobytes = 0;
            status >> kilobytes;
            return kilobytes << 10;
        }
        status.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return 0;
}

// A file far larger than the memory the process may use is read through the file buffer.
// The cap is 128 MB above the address space the process already holds, so that it means the
// same with a sanitizer's shadow memory mapped.
TEST(HexFile, AHugeFileIsReadInTheFileBuffer) {
    ScratchDir dir;
    const std::string path = dir.File("huge.hex");
    {
        // 256 MB of NUL characters (a sparse file), then a device record.
        std::ofstream out(path, std::ios::binary);
        out.seekp((256 << 20) - 1);
        out << '\0' << HexRecord(0xFFFE, {0x84, 0x00}) << ":00000001FF\r\n";
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlim_t cap = AddressSpaceInUse() + (rlim_t{128} << 20);
        const rlimit memory{cap, cap};
        if (cap == (rlim_t{128} << 20) || setrlimit(RLIMIT_AS, &memory) != 0)
            _exit(2);
        Session s;
        s.SetFileName(path);
        Outcome read = ReadHexFile(s);
        _exit(read.Ok && s.Image.ImageChipCode == 0x0084 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A record that straddles two file buffers is read whole.
TEST(HexFile, ARecordSplitAcrossFileBuffersIsRead) {
    ScratchDir dir;
    // Pad so that the device record straddles the first file buffer's end.
    std::string text(FileBufferBytes - 5, ' ');
    text += HexRecord(0xFFFE, {0x84, 0x00}) + ":00000001FF\r\n";
    dir.Write("split.hex", text);
    Session s;
    s.SetFileName(dir.File("split.hex"));
    ASSERT_TRUE(ReadHexFile(s).Ok);
    EXPECT_EQ(s.Image.ImageChipCode, 0x0084);
}

} // namespace
} // namespace devprog::test
