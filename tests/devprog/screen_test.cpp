/*
 * Plays scripted keys to the programmer screen and checks the text and colours it draws, the
 * session it leaves behind and the simulated chip. ScriptedTerminal stores the window at each key
 * read, so frame k of a fresh bench shows the result of the first k keys, and the last frame that
 * of the whole script. When the script is used up, the terminal reports the end of input and the
 * screen's Run returns. Session, link and simulator live in the bench, so a second Run carries on
 * from the state the first one left.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <deque>
#include <optional>

#include "devprog/programmer_screen.h"
#include "test_support.h"

namespace devprog::test {
namespace {

// Plays keys to the screen and keeps the window as it stood at each key read.
class ScriptedTerminal : public Terminal {
public:
    // Keeps a copy, since the caller goes on drawing into its own screen.
    void Present(const Screen& screen) override { shown_ = screen; }
    int ReadKey() override {
        // Needs a Present before the first key read, because shown_ is empty until then. The frame
        // is stored even when no key is left, so a script of n keys gives n + 1 frames.
        AtKey.push_back(*shown_);
        if (Keys.empty())
            return Key::InputEnded;
        // Takes the mark off, so the screen sees a plain key code.
        int key = Keys.front() & ~Ahead;
        Keys.pop_front();
        return key;
    }
    // Keys marked with Ahead were typed while an operation ran: they wait in the terminal
    // until read, or until dropped.
    void DropPendingKeys() override {
        // Counts calls, not dropped keys, so a wait for a key shows up even when nothing was typed
        // ahead.
        ++Drops;
        // Stops at the first unmarked key: that one stands for a key pressed after the prompt
        // appeared, and it must survive.
        while (!Keys.empty() && (Keys.front() & Ahead))
            Keys.pop_front();
    }
    // A flag bit that must stay clear of the key codes, as ReadKey masks it out of whatever it
    // returns.
    static constexpr int Ahead = 0x100000;

    std::deque<int> Keys;
    std::vector<Screen> AtKey;
    int Drops = 0;

private:
    std::optional<Screen> shown_;
};

struct ScreenBench : SimBench {
    ScriptedTerminal Term;

    explicit ScreenBench(SimChip chip = {}, SimSwitches switches = {})
        : SimBench(std::move(chip), std::move(switches)) {}

    // Runs the screen with the keys; returns the window as the last key was read.
    const Screen& Run(std::initializer_list<int> keys) {
        // The new keys go behind those already queued with Add. The returned reference points into
        // AtKey, so a later Run on the same bench or a clear of AtKey makes it invalid.
        Add(keys);
        ProgrammerScreen screen(S, Link, Term);
        screen.Run();
        Count = screen.ProgrammedCount();
        return Term.AtKey.back();
    }
    void Add(std::initializer_list<int> keys) { Term.Keys.insert(Term.Keys.end(), keys); }
    // Presses D once per list position, which is right only while the session stands on the first
    // entry, "52". The name must be in the chip list, since the lookup result is used unchecked.
    void Device(std::string_view name) {
        for (std::size_t i = 0; i < *FindChipByName(name); ++i)
            Term.Keys.push_back('d');
    }
    // Starts on a device with the given fuses, loaded from a file as on the command line.
    void Load(std::string_view device, uint16_t fuses) {
        uint16_t code = ChipList[*FindChipByName(device)].ChipCode;
        // Byte address 0x400E is word address 0x2007, where the fuses are; the second record makes
        // the load select the device.
        Dir.Write("start.hex", WordRecord(0x400E, fuses) + DeviceRecord(code));
        S.SetFileName(Dir.File("start.hex"));
        S.FileNameGiven = true;
    }
    void Type(std::string_view text) {
        Term.Keys.insert(Term.Keys.end(), text.begin(), text.end());
    }
    uint16_t Count = 0;
    ScratchDir Dir;
};

std::string At(const Screen& screen, int row, int col, int count) {
    return screen.Text(row).substr(static_cast<std::size_t>(col), static_cast<std::size_t>(count));
}

TEST(Screen, DrawsTheFrameListsAndFields) {
    ScreenBench bench;
    const Screen& s = bench.Run({});
    // The window is 60 columns wide: the border takes columns 0 and 59 and leaves 58 between them.
    EXPECT_EQ(s.Text(0), "\xDB" + std::string(58, '\xDF') + "\xDB");
    EXPECT_EQ(s.Text(24), "\xDB" + std::string(58, '\xDC') + "\xDB");
    EXPECT_EQ(At(s, 7, 1, 58), std::string(58, '\xC4'));
    EXPECT_EQ(At(s, 23, 3, 39), "Corvane PIC Programmer      Version 4.7");
    EXPECT_EQ(s.At(23, 3).Attr, 0x7B);
    EXPECT_EQ(At(s, 1, 3, 8), "^DEVICE:");
    EXPECT_EQ(At(s, 2, 3, 27), "52 54 54a 55 56 57 58 58a  ");
    EXPECT_EQ(At(s, 6, 3, 33), "621 622 710 711 923 924 14k 14kc ");
    // In an attribute the low digit is the text colour and the high digit the background. 0x3F
    // marks the current choice throughout these tests, and 0x78 is normal text.
    EXPECT_EQ(s.At(2, 3).Attr, 0x3F); // "52", the current entry
    EXPECT_EQ(s.At(2, 6).Attr, 0x78);
    EXPECT_EQ(At(s, 1, 29, 29), "CODE PROTECT: OFF ON         ");
    EXPECT_EQ(At(s, 2, 31, 26), "OSCILLATOR: RC HS XT LP   ");
    EXPECT_EQ(At(s, 6, 39, 13), "ID: FFFF     ");
    // Text colour and background are both 7, so the words are in the window but cannot be seen.
    EXPECT_EQ(s.At(1, 13).Attr, 0x77); // "needs adapter" hidden for "52"
    EXPECT_EQ(At(s, 8, 3, 54), "000-  FFF  FFF  FFF  FFF  FFF  FFF  FFF  FFF  ........");
    // Column 9 is the first word: the line starts in column 3 and "000-  " takes six characters.
    EXPECT_EQ(s.At(8, 9).Attr, 0x3F); // the memory cursor
    EXPECT_EQ(At(s, 17, 41, 10), "FILL (\x11\xC4\xD9)");
    EXPECT_EQ(At(s, 19, 49, 8), "ESC EXIT");
    EXPECT_EQ(s.At(19, 3).Attr, 0x7F);
    EXPECT_EQ(s.At(20, 3).Attr, 0x7F);
    EXPECT_EQ(At(s, 21, 3, 11), "ERASE CHECK");
}

TEST(Screen, MonochromeAndProgramOnlyColours) {
    ScreenBench mono;
    mono.S.Opts.MonoColours = true;
    const Screen& m = mono.Run({});
    EXPECT_EQ(m.At(0, 0).Attr, 0x07);
    // Without colours the current entry is plain reverse video, 0x07 with its digits swapped, and
    // the hidden text below is black on black.
    EXPECT_EQ(m.At(2, 3).Attr, 0x70);
    EXPECT_EQ(m.At(1, 13).Attr, 0x00);

    ScreenBench only;
    only.S.Opts.ProgramOnly = true;
    only.Add({'v', 'r', 'l', 's', 'd', 'h'});
    const Screen& o = only.Run({});
    EXPECT_EQ(o.At(19, 3).Attr, 0x7F);  // P
    EXPECT_EQ(o.At(19, 49).Attr, 0x7F); // ESC
    EXPECT_EQ(o.At(20, 3).Attr, 0x78);  // V looks like normal text
    EXPECT_EQ(o.At(1, 4).Attr, 0x78);
    EXPECT_EQ(At(o, 6, 52, 5), "    0");
    // None of the keys did anything: still "52", no mode mark, no message.
    EXPECT_EQ(o.At(2, 3).Attr, 0x3F);
    EXPECT_EQ(o.At(17, 7).Char, ' ');
    EXPECT_EQ(only.Sim.Wire().size(), 0u);
}

bool SameScreen(const Screen& a, const Screen& b) {
    for (int row = 0; row < Screen::Rows; ++row)
        for (int col = 0; col < Screen::Cols; ++col)
            if (!(a.At(row, col) == b.At(row, col)))
                return false;
    return true;
}

// Keys that must do nothing where they stand: neither the screen nor the wire changes.
TEST(Screen, IgnoredKeysChangeNothing) {
    struct Case {
        const char* Name;
        bool ProgramOnly;
        const char* Device;
        int Key;
    };
    std::vector<Case> cases = {{"E on f84", false, "f84", 'e'}, {"E on 84", false, "84", 'E'}};
    // P is left out of the list because programming is what /O still allows.
    for (char key : std::string("dabcefhilmorstvw"))
        cases.push_back({"a key in /O", true, "54", key});
    cases.push_back({"Ctrl-D in /O", true, "54", 0x04});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " " + static_cast<char>(c.Key));
        ScreenBench baseline;
        baseline.S.Opts.ProgramOnly = c.ProgramOnly;
        baseline.Load(c.Device, 0x3FFF);
        // Held by value, as it is compared after the second bench has run.
        const Screen before = baseline.Run({});

        ScreenBench bench;
        bench.S.Opts.ProgramOnly = c.ProgramOnly;
        bench.Load(c.Device, 0x3FFF);
        // Each bench has its own scratch directory, so without this the two file names would
        // differ on the screen. The baseline bench is still alive here, so its file exists when
        // the second bench loads it.
        bench.S.SetFileName(baseline.Dir.File("start.hex")); // the same name on the screen
        bench.Sim.RecordWire(true);
        const Screen after = bench.Run({c.Key});
        EXPECT_TRUE(SameScreen(before, after));
        EXPECT_TRUE(bench.Sim.Wire().empty());
        EXPECT_EQ(bench.Term.Drops, baseline.Term.Drops); // no "Hit any key" either
    }
}

// Keys typed while an operation ran are dropped at "Hit any key": the key that ends the wait
// is one pressed after it appeared.
TEST(Screen, KeysTypedAheadAreDroppedAtHitAnyKey) {
    ScreenBench bench;
    // If the two marked keys were not dropped, the first would end the wait and the second would
    // already move to "54", so the last "d" would go on to "54a".
    bench.Add({'e', ScriptedTerminal::Ahead | 'd', ScriptedTerminal::Ahead | 'd', ' ', 'd'});
    bench.Run({});
    auto& frames = bench.Term.AtKey;
    EXPECT_EQ(At(frames[1], 13, 24, 11), "Hit any key");
    // The space ended the wait and the last "d" moved from "52" to "54".
    EXPECT_EQ(ChipList[bench.S.Chip.Index].ChipName, "54");
}

// Data EEPROM words show and take two digits: the low byte, whatever hex entry left above it.
TEST(Screen, DataEepromWordsHaveTwoDigits) {
    ScreenBench bench;
    bench.Device("f84");
    bench.Add({Key::End});
    // End stands on 1087, the last EEPROM byte; seven steps back give 1080, which is 1024 + 56 or
    // byte 0x38, the start of the last line.
    for (int i = 0; i < 7; ++i)
        bench.Add({Key::Left});
    // Two digits complete an EEPROM byte, so "1a" fills 1080, "5b" fills 1081 and the cursor ends
    // on 1082. With three digits per word, as in program memory, the b would land elsewhere.
    bench.Add({'h', '1', 'a', '5', 'b', Key::Esc});
    const Screen& s = bench.Run({});
    EXPECT_EQ(bench.S.MemoryCursor, 1082);
    // Masked, because the digits may leave other bits set above the low byte.
    EXPECT_EQ(bench.S.Image.ImageWords[1080] & 0x00FF, 0x001A);
    EXPECT_EQ(bench.S.Image.ImageWords[1081] & 0x00FF, 0x005B);
    EXPECT_EQ(At(s, 15, 3, 38), "      DATA 38- 1A 5B FF FF FF FF FF FF");
}

TEST(Screen, HexEntryFillsWordsDigitByDigit) {
    ScreenBench bench;
    bench.Add({'h'});
    // On a 12-bit part three digits complete a word and move the cursor on, so 123 goes into word
    // 0 and 45 is left for word 1.
    bench.Type("12345");
    bench.Add({Key::Esc});
    const Screen& s = bench.Run({});
    EXPECT_EQ(bench.S.Image.ImageWords[0] & 0x0FFF, 0x0123);
    EXPECT_EQ(bench.S.Image.ImageWords[1] & 0x00FF, 0x0045);
    EXPECT_EQ(bench.S.MemoryCursor, 1);
    // Digits come in from the right and push the old ones left: word 1 goes from FFF to FF4 to
    // F45, which is why its F is still there.
    EXPECT_EQ(At(s, 8, 3, 14), "000-  123  F45");
    EXPECT_EQ(s.At(17, 7).Char, ' '); // the mode mark went with Esc
}

TEST(Screen, AsciiEntryStoresRetlwAndFillCopiesTheLowerWord) {
    ScreenBench bench;
    // After two characters the cursor is on word 2. The fill starts there and three steps right
    // make the range 2 to 5, so it copies word 2, which is blank, and not the text before it.
    bench.Add({'a', 'H', 'i', Key::Enter, 'f', Key::Right, Key::Right, Key::Right, Key::Enter});
    const Screen& s = bench.Run({});
    // A character is stored as 0x0800 plus its code, which is a RETLW on 12-bit parts: 'H' is 0x48
    // and gives 0x0848.
    EXPECT_EQ(bench.S.Image.ImageWords[0], 0x0848);
    EXPECT_EQ(bench.S.Image.ImageWords[1], 0x0869);
    for (int i = 2; i <= 5; ++i)
        EXPECT_EQ(bench.S.Image.ImageWords[i], 0xFFFF) << i;
    EXPECT_EQ(At(s, 8, 49, 8), "Hi......");
}

TEST(Screen, FillFromTheCursorOverARange) {
    ScreenBench bench;
    // Hex entry leaves the cursor on word 1; Left takes it back to word 0, so the range is 0 to 2
    // and its lower end holds 0x123.
    bench.Add({'h', '1', '2', '3', Key::Esc, Key::Left, 'f', Key::Right, Key::Right});
    bench.Add({Key::Enter});
    bench.Run({});
    for (int i = 0; i <= 2; ++i)
        EXPECT_EQ(bench.S.Image.ImageWords[i] & 0x0FFF, 0x0123) << i;
    EXPECT_EQ(bench.S.Image.ImageWords[3], 0xFFFF);
}

TEST(Screen, HomeAndEndOnF84) {
    ScreenBench bench;
    bench.Device("f84");
    bench.Add({Key::End});
    bench.Run({});
    // The 64 EEPROM bytes follow the 1024 program words, so the last position is 1024 + 63.
    EXPECT_EQ(bench.S.MemoryCursor, 1087);
    const Screen& end = bench.Term.AtKey.back();
    EXPECT_EQ(At(end, 15, 3, 48), "      DATA 38- FF FF FF FF FF FF FF FF  ........");
    EXPECT_EQ(end.Text(21).substr(3, 11), std::string(11, ' ')); // no ERASE CHECK

    bench.Term.AtKey.clear();
    // A new screen on the same session: the cursor still stands on 1087, so Home has some way to
    // go.
    bench.Add({Key::Home});
    bench.Run({});
    EXPECT_EQ(bench.S.MemoryCursor, 0);
}

TEST(Screen, CalibrationAreaShowsTrim) {
    ScreenBench bench;
    bench.Add({Key::CtrlD}); // from "52" back to the last entry, "14kc"
    const Screen& s = bench.Run({});
    // The 14kc's memory view starts at its calibration area, 0xFC0, and not at 0.
    EXPECT_EQ(At(s, 8, 3, 4), "FC0-");
    EXPECT_EQ(At(s, 1, 29, 28), std::string(28, ' '));
    EXPECT_EQ(At(s, 2, 31, 26), std::string(26, ' '));
    EXPECT_EQ(At(s, 3, 33, 16), std::string(16, ' '));
    EXPECT_EQ(At(s, 6, 39, 14), "TRIM: 3 2 1 0 ");

    std::vector<int> trims;
    ScreenBench steps;
    steps.Add({Key::CtrlD, 't', 't', 't', 't'});
    steps.Run({});
    // Starts at frame 1, the first with the 14kc selected; frame 0 still shows "52".
    for (std::size_t k = 1; k < steps.Term.AtKey.size(); ++k)
        for (int choice = 0; choice < 4; ++choice)
            if (steps.Term.AtKey[k].At(6, 45 + 2 * choice).Attr == 0x3F)
                trims.push_back(3 - choice);
    // Four presses give five states, and the last one shows the step from 0 round to 3.
    EXPECT_EQ(trims, (std::vector<int>{3, 2, 1, 0, 3}));
    ScreenBench end;
    end.Add({Key::CtrlD, Key::PgDn});
    end.Run({});
    EXPECT_EQ(At(end.Term.AtKey.back(), 15, 3, 4), "FF8-");
}

// The code-protect choice shown after each C key.
std::vector<std::string> ProtectSteps(std::string_view device, int presses) {
    ScreenBench bench;
    bench.Device(device);
    for (int i = 0; i < presses; ++i)
        bench.Add({'c'});
    bench.Run({});
    std::vector<std::string> shown;
    // The last presses + 1 frames are the state before the first C and the one after each press;
    // earlier frames belong to the D keys that selected the device.
    for (std::size_t k = bench.Term.AtKey.size() - static_cast<std::size_t>(presses) - 1;
         k < bench.Term.AtKey.size(); ++k) {
        const Screen& s = bench.Term.AtKey[k];
        std::string choice;
        // The choices start in column 43, behind "CODE PROTECT: ". Collecting the highlighted
        // characters gives the text of the current choice.
        for (int col = 43; col < 58; ++col)
            if (s.At(1, col).Attr == 0x3F)
                choice += static_cast<char>(s.At(1, col).Char);
        shown.push_back(choice);
    }
    return shown;
}

TEST(Screen, CodeProtectSteps) {
    using Steps = std::vector<std::string>;
    EXPECT_EQ(ProtectSteps("556", 3), (Steps{"OFF", "1/2", "ON", "OFF"}));
    EXPECT_EQ(ProtectSteps("62a", 4), (Steps{"OFF", "1/2", "3/4", "ON", "OFF"}));
    EXPECT_EQ(ProtectSteps("54", 2), (Steps{"OFF", "ON", "OFF"}));
    EXPECT_EQ(ProtectSteps("f84", 2), (Steps{"OFF", "ON", "OFF"}));
}

TEST(Screen, FuseKeysOnlyActWhereTheFieldExists) {
    ScreenBench on54;
    on54.Load("54", 0x0FFF);
    on54.Add({'t', 'm', 'b', 'o', 'w'});
    on54.Run({});
    // O steps the oscillator from RC to HS by clearing bit 0, and W clears bit 2. T, M and B have
    // no field on the 54 and must leave the fuses alone, so 0x0FFA remains.
    EXPECT_EQ(on54.S.Image.ImageFuses, 0x0FFF ^ 0x0001 ^ 0x0004);

    ScreenBench on508;
    on508.Load("508", 0x0FFF);
    on508.Add({'m'});
    const Screen& s = on508.Run({});
    EXPECT_EQ(on508.S.Image.ImageFuses, 0x0FFF ^ 0x0010);
    EXPECT_EQ(At(s, 4, 36, 14), " MCLR: ON OFF ");
    EXPECT_EQ(s.At(4, 46).Attr, 0x3F); // OFF
    EXPECT_EQ(At(s, 2, 31, 26), "OSCILLATOR: XRC IRC XT LP ");

    ScreenBench on62a;
    on62a.Load("62a", 0x3FFF);
    on62a.Add({'t', 'b', 'o'});
    const Screen& t = on62a.Run({});
    EXPECT_EQ(At(t, 4, 36, 14), "TIMER: OFF ON ");
    EXPECT_EQ(t.At(4, 47).Attr, 0x3F); // bit 3 now 0: the timer is on
    EXPECT_EQ(At(t, 5, 33, 17), "BROWNOUT: ON OFF ");
    EXPECT_EQ(t.At(5, 46).Attr, 0x3F);
    EXPECT_EQ(t.At(2, 46).Attr, 0x3F); // oscillator HS
    EXPECT_EQ(t.At(1, 13).Attr, 0x7E); // needs adapter
}

TEST(Screen, DeviceChangePullsTheCursorBack) {
    ScreenBench bench;
    bench.Device("63");
    bench.Add({Key::End, 'd'}); // to "64" with 2048 words
    const Screen& s = bench.Run({});
    EXPECT_EQ(bench.S.MemoryCursor, 2047);
    // Eight lines of eight words are shown, so the last possible top is 2048 - 64 = 1984. The
    // bottom line then starts at 1984 + 56 = 2040, or 7F8.
    EXPECT_EQ(bench.S.MemoryTop, 1984);
    EXPECT_EQ(At(s, 15, 3, 4), "7F8-");
    EXPECT_EQ(bench.S.Image.ImageChipCode, 0x0064);
}

TEST(Screen, IdEntryTakesDigitsOrCharacters) {
    ScreenBench twelve;
    // On a 12-bit part an ID takes a hex digit, so the x is ignored and the 5 is the last one
    // stored.
    twelve.Add({'i', 'a', '5', 'x', Key::Enter});
    const Screen& s = twelve.Run({});
    EXPECT_EQ(twelve.S.Image.ImageIds[0], 0xFF0A);
    EXPECT_EQ(twelve.S.Image.ImageIds[1], 0xFF05);
    EXPECT_EQ(At(s, 6, 39, 13), "ID: A5FF     ");

    ScreenBench fourteen;
    fourteen.Device("62a");
    fourteen.Add({'i', 'o', 'k', Key::Esc});
    fourteen.Run({});
    EXPECT_EQ(fourteen.S.Image.ImageIds[0], 0xFFFF); // Esc puts the IDs back
    // The frame before the last one is the window as Esc was read, with the edit still showing;
    // the last frame already has the old IDs back.
    const Screen& editing = fourteen.Term.AtKey[fourteen.Term.AtKey.size() - 2];
    EXPECT_EQ(editing.At(6, 42).Char, 0x10);
    EXPECT_EQ(At(editing, 6, 43, 2), "ok");
    EXPECT_EQ(editing.At(6, 45).Attr, 0x3F);
}

TEST(Screen, FileNameEditorLoadsAndSaves) {
    ScratchDir dir;
    ScreenBench bench;
    bench.Device("54");
    bench.Add({'h', '1', '2', '3', Key::Esc, 's'});
    // Typed without an extension; the name saved under ends in .OBJ.
    bench.Type(dir.File("foo"));
    bench.Add({Key::Enter});
    bench.Run({});
    std::string upper = dir.File("FOO.OBJ");
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(bench.S.FileName(), upper); // the editor takes keys in upper case
    // A record of 16 bytes at address 0. Words are stored low byte first and cut to 12 bits, so
    // 0x0123 becomes 2301 and the blank word after it FF0F.
    EXPECT_TRUE(dir.Read("FOO.OBJ").starts_with(":100000002301FF0F"));

    // Typing FOO as the first keys of an edit gives FOO.OBJ.
    ScreenBench typed;
    typed.Add({'l', 'f', 'o', 'o'});
    const Screen& s = typed.Run({});
    // The literal is split because a hex escape takes in every hex digit that follows, and the F
    // of FOO is one.
    EXPECT_EQ(At(s, 20, 32, 25), "\x10"
                                 "FOO.OBJ                \x11");
    // The name begins in column 33, so after three letters the cursor stands on the dot.
    EXPECT_EQ(s.At(20, 36).Attr, 0x3F);

    ScreenBench missing;
    missing.Add({'l'});
    missing.Type(dir.File("none"));
    missing.Add({Key::Enter});
    const Screen& m = missing.Run({});
    EXPECT_EQ(At(m, 20, 33, 15), "FILE NOT FOUND!");
    EXPECT_EQ(m.At(20, 33).Attr, 0x7E);
}

TEST(Screen, FileNameEditingKeys) {
    ScreenBench bench;
    bench.S.SetFileName("ABC.HEX");
    // Q typed at the start of the name replaces it with Q.OBJ. Left goes back onto the Q and Del
    // leaves .OBJ; three steps right reach the J, Backspace takes the B and Z goes in its place,
    // which gives .OZJ.
    bench.Add({'l', Key::End, 'X', Key::Home, 'Q', Key::Left, Key::Del, Key::Right, Key::Right,
               Key::Right, Key::Backspace, 'Z', Key::Esc});
    bench.Run({});
    EXPECT_EQ(bench.S.FileName(), "ABC.HEX"); // Esc puts the name back
    const Screen& before = bench.Term.AtKey[bench.Term.AtKey.size() - 2];
    EXPECT_EQ(At(before, 20, 33, 8), ".OZJ    ");
}

TEST(Screen, CommandLineFileLoadsAtStart) {
    ScratchDir dir;
    // Bytes 41 08 make word 0x0841, shown as 841 and as the character 'A'. The second record holds
    // 0x0508, which selects the 508.
    dir.Write("p.hex", HexRecord(0x0000, {0x41, 0x08}) + HexRecord(0xFFFE, {0x08, 0x05}));
    ScreenBench bench;
    bench.S.SetFileName(dir.File("p.hex"));
    bench.S.FileNameGiven = true;
    const Screen& s = bench.Run({});
    EXPECT_EQ(ChipList[bench.S.Chip.Index].ChipName, "508");
    EXPECT_EQ(At(s, 8, 3, 10), "000-  841 ");
    EXPECT_EQ(s.At(8, 49).Char, 'A');
}

TEST(Screen, ProgramsVerifiesAndChecksErasure) {
    ScreenBench bench;
    // The keys fall so that frames 1, 8, 10, 12 and 14 are the ones read right after E, P, V, E
    // and P; the space after each of them ends its "Hit any key".
    bench.Add({'e', ' ', 'h', '1', '2', '3', Key::Esc, 'p', ' ', 'v', ' ', 'e', ' ', 'p', ' '});
    bench.Run({});
    auto& frames = bench.Term.AtKey;
    EXPECT_EQ(At(frames[1], 11, 23, 13), "DEVICE ERASED");
    EXPECT_EQ(At(frames[1], 13, 24, 11), "Hit any key");
    EXPECT_EQ(At(frames[8], 11, 21, 17), "DEVICE PROGRAMMED");
    EXPECT_EQ(frames[8].At(11, 21).Attr, 0x7F);
    EXPECT_EQ(At(frames[10], 11, 22, 15), "DEVICE VERIFIED");
    // 0x123 has four ones, so eight bits out of the whole part are clear, which must not read as
    // 100%.
    EXPECT_EQ(At(frames[12], 11, 16, 27), "ERROR: Device is 99% erased");
    EXPECT_EQ(frames[12].At(11, 16).Attr, 0x7E);
    EXPECT_EQ(At(frames[14], 11, 16, 27), "ERROR: Device is not erased");
    // The second P was refused because the device was no longer erased, so it is not counted.
    EXPECT_EQ(bench.Count, 1);
}

TEST(Screen, ReportsProgrammerFaults) {
    SimSwitches absent;
    absent.Absent = true;
    ScreenBench none({}, absent);
    none.Add({'r'});
    const Screen& n = none.Run({});
    EXPECT_EQ(At(n, 11, 7, 48), "ERROR: CHIPWRITER not found on any parallel port");

    SimSwitches fail;
    // The nine digits typed below fill words 0 to 2. Word 2 must not be blank, because a skipped
    // word cannot fail.
    fail.FailAt = 0x0002;
    ScreenBench failing({}, fail);
    failing.Add({'h', '1', '2', '3', '4', '5', '6', '7', '8', '9', Key::Esc, 'p'});
    const Screen& f = failing.Run({});
    EXPECT_EQ(At(f, 11, 13, 33), "ERROR: Programming failure at 002");
}

TEST(Screen, ReadCopiesTheDeviceIntoTheImage) {
    ScreenBench bench;
    bench.Add({'h', '7', '7', '7', Key::Esc, 'p', ' '});
    bench.Run({});
    // The second bench gets its own copy of the programmed chip, along with a blank image, so 777
    // can reach that image only by reading the device.
    ScreenBench reader(bench.Sim.Chip());
    reader.Add({'r'});
    const Screen& s = reader.Run({});
    EXPECT_EQ(reader.S.Image.ImageWords[0], 0x0777);
    EXPECT_EQ(At(s, 8, 3, 9), "000-  777");
}

TEST(Screen, ProgramStopsBeforeTheFusesWhenTheDeviceDiffers) {
    SimChip used = ChipOf("52");
    // Bits the blank image wants set are already clear here. Blank words are skipped, so the
    // programming itself succeeds and the mismatch appears in the comparison after it, as FFF
    // expected and C25 found.
    used.Program[0] = 0xFC25;
    ScreenBench bench(used);
    // Otherwise the erase check would refuse the used part before anything is programmed.
    bench.S.Opts.NoEraseCheck = true;
    // O clears an oscillator bit, so the image's fuses are no longer blank. Without it the
    // configuration word would read 0xFFFF whether or not it had been programmed.
    bench.Add({'o', 'p'});
    const Screen& s = bench.Run({});
    EXPECT_EQ(At(s, 9, 13, 13), "Program Error");
    EXPECT_EQ(At(s, 10, 12, 38), "000-               FFF        C25     ");
    EXPECT_EQ(At(s, 12, 24, 11), "Hit any key");
    EXPECT_EQ(bench.Sim.Chip().Config[7], 0xFFFF); // the fuses were not programmed
    EXPECT_EQ(bench.Count, 0);
}

TEST(Screen, NineDifferencesOnThreePages) {
    ScreenBench bench;
    // Nine words the blank chip does not hold; VERIFY lists them four to a page.
    bench.Add({'h'});
    // 27 digits at three to a word make nine words of zero, which fill pages of four, four and
    // one.
    bench.Type("000000000000000000000000000");
    bench.Add({Key::Esc, 'v', Key::Enter, Key::Enter, ' '});
    bench.Run({});
    auto& frames = bench.Term.AtKey;
    // Four frames are left from the first page on: the three pages and the window after the final
    // space.
    const std::size_t first = frames.size() - 4;
    const Screen& page1 = frames[first];
    EXPECT_EQ(page1.At(9, 12).Char, 0x1F);
    EXPECT_EQ(At(page1, 9, 13, 13), "Verify Error ");
    // Split for the same reason as the file name field: E and F are hex digits and would be read
    // as part of the escape.
    EXPECT_EQ(At(page1, 9, 31, 17), "\x1F"
                                    "Expected  \x1F"
                                    "Found");
    EXPECT_EQ(At(page1, 10, 12, 38), "000-               000        FFF     ");
    EXPECT_EQ(At(page1, 13, 12, 4), "003-");
    EXPECT_EQ(At(page1, 15, 19, 20), "\x11\xC4\xD9 MORE (else exit)");
    EXPECT_EQ(At(frames[first + 1], 10, 12, 4), "004-");
    const Screen& page3 = frames[first + 2];
    EXPECT_EQ(At(page3, 10, 12, 4), "008-");
    // The last page asks for any key in place of MORE, directly below its single entry.
    EXPECT_EQ(At(page3, 12, 24, 11), "Hit any key");
    EXPECT_EQ(At(page3, 15, 19, 20), std::string(20, ' '));

    // Esc at the first MORE prompt goes straight back, without "Hit any key".
    ScreenBench abandon;
    abandon.Add({'h'});
    abandon.Type("000000000000000000000000000");
    abandon.Add({Key::Esc, 'v', Key::Esc});
    abandon.Run({});
    // Memory is back in the window on the very next key read, so Esc left the list without a
    // second prompt.
    const Screen& after = abandon.Term.AtKey.back();
    EXPECT_EQ(At(after, 8, 3, 4), "000-");
}

} // namespace
} // namespace devprog::test
