/*
 * Runs the interactive window as one loop: draw what may have changed, present it, wait for a key,
 * act on it. Dispatch turns a key into cursor movement, an edit mode, a fuse change or a device
 * operation. The handlers change the shared Session, from which the next DrawDynamic redraws the
 * fields. The ID and file name editors and the message prompts wait for keys themselves, all
 * through NextKey, where the end of input sets quit_; that ends the editors and then the main
 * loop. Chip reads land in session_.Readback and are compared with, or copied into,
 * session_.Image.
 */
#include "devprog/programmer_screen.h"

#include <algorithm>
#include <cstdio>

#include "devprog/chip_image.h"
#include "devprog/chip_list.h"
#include "devprog/hex_file.h"
#include "devprog/hex_text.h"

namespace devprog {

namespace {

// Stands for no fill start while Fill mode is off. DrawMemory compares fillStart_ with the index
// of each word it draws, so this must not be an index in use. The initialiser of fillStart_ in the
// header repeats the value.
constexpr uint16_t NoFill = 0x1000;
// The name occupies columns 33 to 55, between the edit marks at 32 and 56; a longer name scrolls.
constexpr int FieldWidth = 23;
// Indexed by Mode minus one, so the order must follow Hex, Ascii, Fill. Each column lies two to
// the left of its label in DrawStatic.
constexpr int ModeMarkCols[] = {7, 22, 39};
constexpr uint8_t MarkRight = 0x10;
constexpr uint8_t MarkLeft = 0x11;
constexpr uint8_t BusyMark = 0x04;
constexpr uint8_t DownMark = 0x1F;
constexpr const char* NotFoundText = "ERROR: CHIPWRITER not found on any parallel port";

int Upper(int key) {
    return (key >= 'a' && key <= 'z') ? key - 'a' + 'A' : key;
}

// A fuse field as DrawFuses prints it: the choices in display order, the index of the active one,
// and the number of blanks that follow, so that a short list also covers what a longer one left
// behind for another device.
struct FuseField {
    std::vector<const char*> Choices;
    int Current = 0;
    int Pad = 0;
};

// Pad brings the three lists to one width, each choice counted with its trailing blank: 15 + 0, 11
// + 4 and 7 + 8 cells.
FuseField CodeProtect(uint16_t fuses, uint16_t flags) {
    const int pair = (fuses >> 4) & 3;
    const bool off = flags & Core14 ? (fuses & 0x10) : (fuses & 0x08);
    switch (ProtectStyle(flags)) {
    case 4:
    case 7:
        // The list runs against the bit value: pair 3 gives index 0 (OFF), pair 0 gives index 3
        // (ON).
        return {{"OFF", "1/2", "3/4", "ON"}, 3 - pair, 0};
    case 6:
        // Both middle patterns, 01 and 10, show as 1/2.
        return {{"OFF", "1/2", "ON"}, pair == 3 ? 0 : pair == 0 ? 2 : 1, 4};
    default:
        return {{"OFF", "ON"}, off ? 0 : 1, 8};
    }
}

// The fuse bits are inverted to get the index, so 11 selects the first entry and 00 the last; the
// two-entry list uses bit 0 alone. All lists fill 14 cells: 7 + 7, 14 + 0 and 12 + 2.
FuseField Oscillator(uint16_t fuses, uint16_t flags) {
    if (flags & OscIrcHs)
        return {{"IRC", "HS"}, (~fuses) & 1, 7};
    int current = (~fuses) & 3;
    if (flags & Serial12)
        return {{"XRC", "IRC", "XT", "LP"}, current, 0};
    return {{"RC", "HS", "XT", "LP"}, current, 2};
}

} // namespace

// The three references are kept, so their objects must outlive this one. The two display options
// are read once here; changing session.Opts later does not alter the attributes.
ProgrammerScreen::ProgrammerScreen(Session& session, ProgrammerLink& link, Terminal& terminal)
    : session_(session), link_(link), terminal_(terminal),
      screen_(session.Opts.MonoColours, session.Opts.ProgramOnly) {}

void ProgrammerScreen::Run() {
    DrawStatic();
    ClearImage(session_);
    if (session_.FileNameGiven) {
        // The command-line file loads as after Enter in the LOAD field.
        DrawDynamic();
        LoadOrSave(20, true);
    }
    while (!quit_) {
        DrawDynamic();
        int key = NextKey();
        // NextKey may have met the end of input, and that code must not be dispatched as a key.
        if (!quit_)
            Dispatch(key);
    }
}

// Presents the window before blocking, which is how drawing done by the handlers becomes visible.
// Code that starts a long operation without asking for a key has to call Present itself.
int ProgrammerScreen::NextKey() {
    terminal_.Present(screen_);
    int key = terminal_.ReadKey();
    if (key == Key::InputEnded)
        quit_ = true;
    return key;
}

void ProgrammerScreen::Wait(int row) {
    screen_.Put(row, 24, "Hit any key", Colour::Normal);
    // Keys typed during the preceding operation would otherwise dismiss the message before it is
    // read.
    terminal_.DropPendingKeys();
    NextKey();
}

void ProgrammerScreen::Dispatch(int key) {
    // Tested before Upper and before the movement keys, so lower case survives and a space is
    // entered as text. The character becomes the literal of a RETLW instruction: 'A' (41 hex) is
    // stored as 3441 with Core14 and as 0841 without.
    if (mode_ == Mode::Ascii && key >= 0x20 && key <= 0x7F) {
        uint16_t retlw = session_.Chip.Has(Core14) ? 0x3400 : 0x0800;
        session_.Image.ImageWords[session_.MemoryCursor] = static_cast<uint16_t>(retlw | key);
        Move(1);
        return;
    }
    key = Upper(key);
    // H, A and F are stopped here, so no edit mode can start in program-only operation.
    if (session_.Opts.ProgramOnly && key != 'P' && key != Key::Esc && key != Key::Enter &&
        !MemoryKey(key))
        return;
    // Movement comes ahead of the mode handling and so works inside Hex and Fill too; in Fill mode
    // it is how the other end of the range is chosen.
    if (MemoryKey(key)) {
        switch (key) {
        case Key::Up:
            return Move(-8);
        case Key::Down:
            return Move(8);
        case Key::Left:
        case Key::Backspace:
            return Move(-1);
        case Key::Right:
        case ' ':
            return Move(1);
        case Key::PgUp:
            return Move(-64);
        case Key::PgDn:
            return Move(64);
        case Key::Home:
            // Relies on Move stopping at the first word, as End does on its stopping at the last.
            return Move(-4096);
        default:
            return Move(4096);
        }
    }
    if (mode_ != Mode::None) {
        // Hex digits are taken first, and Fill mode swallows them. D is therefore no device
        // command during an edit, while Ctrl-D still is.
        if (HexValue(key) >= 0) {
            if (mode_ == Mode::Hex)
                HexDigit(HexValue(key));
        } else if (key == Key::CtrlD) {
            StepDevice(-1);
        } else if (key == Key::Enter) {
            // Fill has to run before LeaveMode, which resets fillStart_.
            if (mode_ == Mode::Fill)
                Fill();
            LeaveMode();
        } else if (key == Key::Esc) {
            LeaveMode();
        }
        return;
    }
    switch (key) {
    case Key::Esc:
        quit_ = true;
        break;
    case 'D':
        StepDevice(1);
        break;
    case Key::CtrlD:
        StepDevice(-1);
        break;
    case 'H':
        EnterMode(Mode::Hex);
        break;
    case 'A':
        EnterMode(Mode::Ascii);
        break;
    case 'F':
        EnterMode(Mode::Fill);
        break;
    case 'C':
    case 'O':
    case 'W':
    case 'T':
    case 'M':
    case 'B':
        FuseKey(key);
        break;
    case 'I':
        EditIds();
        break;
    case 'P':
        Program();
        break;
    case 'V':
        Verify();
        break;
    case 'R':
        Read();
        break;
    case 'E':
        CheckErasure();
        break;
    case 'L':
        EditFileName(true);
        break;
    case 'S':
        EditFileName(false);
        break;
    default:
        break;
    }
}

bool ProgrammerScreen::MemoryKey(int key) {
    switch (key) {
    case Key::Up:
    case Key::Down:
    case Key::Left:
    case Key::Backspace:
    case Key::Right:
    case ' ':
    case Key::PgUp:
    case Key::PgDn:
    case Key::Home:
    case Key::End:
        return true;
    default:
        return false;
    }
}

// Walks word by word so that the 64-word view follows the cursor in whole rows of 8. With top 8
// and cursor 70, Move(8) passes 72, which is top + 64, so top becomes 16 and the cursor ends at
// 78. At either end of the device the walk stops early.
void ProgrammerScreen::Move(int delta) {
    uint16_t& cursor = session_.MemoryCursor;
    uint16_t& top = session_.MemoryTop;
    const uint16_t last = static_cast<uint16_t>(session_.Chip.Limit() - 1);
    for (int step = 0; step < std::abs(delta); ++step) {
        if (delta < 0) {
            if (cursor == 0)
                break;
            --cursor;
            if (cursor < top)
                top = static_cast<uint16_t>(top - 8);
        } else {
            if (cursor >= last)
                break;
            ++cursor;
            if (cursor >= top + 64)
                top = static_cast<uint16_t>(top + 8);
        }
    }
    // Even a move blocked at the last word restarts the digit count, so the next hex digit counts
    // as the first of a word.
    hexDigits_ = 0;
}

// Must not be called with Mode::None, as the mark column is looked up at mode - 1.
void ProgrammerScreen::EnterMode(Mode mode) {
    mode_ = mode;
    screen_.PutChar(17, ModeMarkCols[static_cast<int>(mode) - 1], MarkRight, Colour::Mark);
    if (mode == Mode::Fill)
        fillStart_ = session_.MemoryCursor;
}

void ProgrammerScreen::LeaveMode() {
    for (int col : ModeMarkCols)
        screen_.PutChar(17, col, ' ', Colour::Normal);
    fillStart_ = NoFill;
    mode_ = Mode::None;
}

// Digits enter from the right and push the older ones up. On a Core14 program word, 3FFF becomes
// FFF3, FF34, F344 and 3441 as 3, 4, 4, 1 are typed, and the fourth digit moves the cursor on.
// Words from ChipWords upwards are data bytes and take two digits.
void ProgrammerScreen::HexDigit(int digit) {
    uint16_t& word = session_.Image.ImageWords[session_.MemoryCursor];
    word = static_cast<uint16_t>((word << 4) | digit);
    int needed = session_.MemoryCursor >= session_.Chip.ChipWords ? 2
                 : session_.Chip.Has(Core14)                      ? 4
                                                                  : 3;
    if (++hexDigits_ >= needed)
        Move(1);
}

void ProgrammerScreen::Fill() {
    auto& words = session_.Image.ImageWords;
    uint16_t from = std::min(fillStart_, session_.MemoryCursor);
    uint16_t to = std::max(fillStart_, session_.MemoryCursor);
    // The word at the lower end is copied upwards, whichever end was marked first: with ends 10
    // and 14, word 10 goes to 11 through 14. Equal ends give an empty range. The source is passed
    // by reference and stays intact because the range begins one past it.
    std::fill(words.begin() + from + 1, words.begin() + to + 1, words[from]);
}

void ProgrammerScreen::StepDevice(int delta) {
    const int count = static_cast<int>(ChipCount);
    // Adding count keeps the dividend from going negative: stepping by -1 from index 0 gives count
    // - 1, the last device, where a plain % would give -1.
    const auto index =
        static_cast<std::size_t>((static_cast<int>(session_.Chip.Index) + count + delta) % count);
    session_.Image.ImageChipCode = ChipList[index].ChipCode;
    SelectChip(session_, session_.Image.ImageChipCode);
}

void ProgrammerScreen::FuseKey(int key) {
    const CurrentChip& chip = session_.Chip;
    uint16_t& fuses = session_.Image.ImageFuses;
    auto invert = [&fuses](uint16_t bits) { fuses = static_cast<uint16_t>(fuses ^ bits); };
    // Two bits stepping 11, 10, 01, 00: the low one inverted, the high one when the low one
    // became 1.
    auto step = [&](uint16_t low, uint16_t high) {
        // From 00 the low bit becomes 1 and takes the high one with it, so the cycle returns to
        // 11.
        invert(low);
        if (fuses & low)
            invert(high);
    };
    switch (key) {
    case 'C':
        if (chip.Has(Core14))
            step(0x10, 0x20);
        else
            invert(0x08);
        NormaliseFuses(session_);
        break;
    case 'O':
        // Bit 1 is a TRIM bit on the calibration area, where no oscillator field is shown.
        if (!chip.Has(CalibrationArea))
            step(0x01, 0x02);
        break;
    case 'W':
        if (chip.Has(HasWatchdog))
            invert(0x04);
        break;
    case 'T':
        // The two TRIM bits are not neighbours but bits 1 and 6; DrawFuses puts the same two
        // together for display.
        if (chip.Has(CalibrationArea))
            step(0x02, 0x40);
        else if (chip.Has(Core14))
            invert(0x08);
        break;
    case 'M':
        if (chip.Has(Serial12))
            invert(0x10);
        break;
    case 'B':
        if (chip.Has(HasBrownout))
            invert(0x40);
        break;
    default:
        break;
    }
}

void ProgrammerScreen::DrawIdChars(int col, int selected) {
    auto chars = IdCharacters(session_.Chip, session_.Image.ImageIds);
    for (int i = 0; i < 4; ++i)
        screen_.PutChar(6, col + i, chars[static_cast<std::size_t>(i)],
                        i == selected ? Colour::Selected : Colour::Normal);
}

// Edits ImageIds in place so that each character shows at once; Esc therefore needs the saved
// copy. Enter and the end of input both keep the changes. With a calibration area, TRIM takes the
// place of the ID field, and there is nothing to edit.
void ProgrammerScreen::EditIds() {
    if (session_.Chip.Has(CalibrationArea))
        return;
    auto& ids = session_.Image.ImageIds;
    const auto saved = ids;
    int index = 0;
    for (;;) {
        screen_.PutChar(6, 42, MarkRight, Colour::Mark);
        DrawIdChars(43, index);
        screen_.PutChar(6, 47, MarkLeft, Colour::Mark);
        int key = NextKey();
        if (quit_ || key == Key::Enter)
            break;
        if (key == Key::Esc) {
            ids = saved;
            break;
        }
        int value = -1;
        // Core14 devices take any printable character, the others one hex digit. For other keys
        // value stays -1 and the position does not advance.
        if (!session_.Chip.Has(Core14))
            value = HexValue(key);
        else if (key >= 0x20 && key <= 0x7F)
            value = key;
        if (value < 0)
            continue;
        uint16_t& id = ids[static_cast<std::size_t>(index)];
        // Only the low byte is replaced: 3F41 with key 'B' (42 hex) becomes 3F42.
        id = static_cast<uint16_t>((id & 0xFF00) | value);
        index = (index + 1) % 4;
    }
    screen_.PutChar(6, 42, ' ', Colour::Normal);
    DrawIdChars(43, -1);
    screen_.PutChar(6, 47, ' ', Colour::Normal);
}

// Edits in place the blank-padded name that LOAD and SAVE share. Enter starts the transfer, Esc
// puts the old name back, and the end of input leaves at once without a transfer.
void ProgrammerScreen::EditFileName(bool load) {
    const int row = load ? 20 : 21;
    auto& name = session_.HexFileName;
    const auto saved = name;
    const int last = static_cast<int>(FileNameField) - 1;
    int cursor = 0;
    int keys = 0;
    // Leaves just the extension with the cursor in front of it, so typing A and B gives AB.OBJ.
    auto reset = [&name, &cursor]() {
        name.fill(' ');
        std::copy_n(".OBJ", 4, name.begin());
        cursor = 0;
    };
    auto textEnd = [&name]() {
        auto space = std::find(name.begin(), name.end(), ' ');
        return static_cast<int>(space - name.begin());
    };
    // Closes the gap and refills the end with a blank, since the field has a fixed length.
    auto remove = [&name](int at) {
        std::copy(name.begin() + at + 1, name.end(), name.begin() + at);
        name.back() = ' ';
    };
    bool accepted = false;
    for (;;) {
        // Keeps the cursor within the visible cells: at cursor 30 with scroll 0, the scroll
        // becomes 30 - 22 = 8 and cells 8 to 30 show. As the cursor never passes last, the window
        // stays inside the array.
        if (cursor < fileScroll_)
            fileScroll_ = cursor;
        if (cursor > fileScroll_ + FieldWidth - 1)
            fileScroll_ = cursor - (FieldWidth - 1);
        screen_.PutChar(row, 32, MarkRight, Colour::Mark);
        for (int i = 0; i < FieldWidth; ++i)
            screen_.PutChar(row, 33 + i, static_cast<uint8_t>(name[fileScroll_ + i]),
                            fileScroll_ + i == cursor ? Colour::Selected : Colour::Normal);
        screen_.PutChar(row, 56, MarkLeft, Colour::Mark);
        int key = NextKey();
        if (quit_)
            return;
        key = Upper(key);
        if (key >= 0x21 && key <= 0x7E) {
            // A character typed as the very first key replaces the old name instead of being
            // inserted into it.
            if (keys == 0)
                reset();
            // Right can carry the cursor beyond the text. Pulling it back to the first blank keeps
            // gaps out of the name; the shift that follows drops the last cell of the field.
            cursor = std::min(cursor, textEnd());
            std::copy_backward(name.begin() + cursor, name.end() - 1, name.end());
            name[static_cast<std::size_t>(cursor)] = static_cast<char>(key);
            cursor = std::min(cursor + 1, last);
        } else if (key == Key::Backspace) {
            if (cursor > 0)
                remove(--cursor);
        } else if (key == Key::Del) {
            remove(cursor);
        } else if (key == Key::Left) {
            cursor = std::max(cursor - 1, 0);
        } else if (key == Key::Right) {
            cursor = std::min(cursor + 1, last);
        } else if (key == Key::End) {
            cursor = std::min(textEnd(), last);
        } else if (key == Key::Home) {
            reset();
        } else if (key == Key::Enter) {
            accepted = true;
            break;
        } else if (key == Key::Esc) {
            name = saved;
            break;
        }
        // Other keys count as well, so pressing Left first keeps the present name for editing.
        ++keys;
    }
    // Removes the marks along with the text. The other row is redrawn because both share
    // fileScroll_; this one is filled again by LoadOrSave or the next DrawDynamic.
    screen_.Blank(row, 32, 25);
    DrawFileField(load ? 21 : 20);
    if (accepted)
        LoadOrSave(row, load);
}

void ProgrammerScreen::LoadOrSave(int row, bool load) {
    // The literals are split because a hex escape takes every hex digit that follows: joined up,
    // the B of BUSY would become part of \x07.
    screen_.Put(row, 33,
                "\x07"
                "BUSY"
                "\x07",
                Colour::Strong);
    // The transfer runs before the next NextKey, so BUSY would not appear without this.
    terminal_.Present(screen_);
    Outcome done = load ? ReadHexFile(session_) : WriteHexFile(session_);
    if (!done.Ok) {
        screen_.Put(row, 33, done.Message, Colour::Error);
        terminal_.DropPendingKeys();
        NextKey();
    }
    screen_.Blank(row, 33, FieldWidth);
}

void ProgrammerScreen::ClearMessageArea() {
    for (int row = 8; row <= 15; ++row)
        screen_.Blank(row, 1, 58);
}

// Uses the rows of the memory view, which the next DrawDynamic draws again.
void ProgrammerScreen::Message(int col, const std::string& text, Colour colour) {
    ClearMessageArea();
    screen_.Put(11, col, text, colour);
}

void ProgrammerScreen::NotFound() {
    Message(7, NotFoundText, Colour::Error);
    Wait();
}

// Shows the busy mark at the given cell during the read. On false the user has already seen and
// dismissed the error, so callers simply return.
bool ProgrammerScreen::ReadWithMark(int row, int col) {
    screen_.PutChar(row, col, BusyMark, Colour::Mark);
    terminal_.Present(screen_);
    OpStatus status = ReadChip(session_, link_);
    screen_.PutChar(row, col, ' ', Colour::Normal);
    if (status != OpStatus::Done)
        NotFound();
    return status == OpStatus::Done;
}

// Runs in a fixed order: erasure check, memories, read back and compare, fuses. Each stage reports
// its own error and ends the command, so fuses are written only to a device whose memories
// compared equal. That matters because a code-protected PIC no longer gives its program back for
// comparison. Devices with data EEPROM skip the erasure check, as does the NoEraseCheck option.
void ProgrammerScreen::Program() {
    const CurrentChip& chip = session_.Chip;
    if (!chip.Has(DataEeprom) && !session_.Opts.NoEraseCheck) {
        if (!ReadWithMark(21, 15))
            return;
        if (!ErasedPercent(session_).Erased) {
            Message(16, "ERROR: Device is not erased", Colour::Error);
            return Wait();
        }
    }
    // Wraps both programming steps in the busy mark. NotFound is reported here, so the callers
    // only have to return on it.
    auto programWithMark = [this](auto operation) {
        screen_.PutChar(19, 11, BusyMark, Colour::Mark);
        terminal_.Present(screen_);
        ProgramOutcome outcome = operation(session_, link_);
        screen_.PutChar(19, 11, ' ', Colour::Normal);
        if (outcome.Status == OpStatus::NotFound)
            NotFound();
        return outcome;
    };
    ProgramOutcome memories = programWithMark(ProgramMemories);
    if (memories.Status == OpStatus::NotFound)
        return;
    if (memories.Status == OpStatus::Failure) {
        // The columns passed below centre each text in the 60-cell window: 30 + 2 characters start
        // at 14, 30 + 7 at 11 and 30 + 3 at 13.
        const std::string failure = "ERROR: Programming failure at ";
        const FailLocation& at = memories.Location;
        if (at.Where == FailLocation::Area::Ids)
            Message(14, failure + "ID", Colour::Error);
        else if (at.Where == FailLocation::Area::DataByte)
            Message(11, failure + "DATA " + HexText(at.Index, 2), Colour::Error);
        else
            Message(13, failure + HexText(at.Index, 3), Colour::Error);
        return Wait();
    }
    if (!ReadWithMark(20, 10))
        return;
    auto differences = CompareImage(session_, false);
    if (!differences.empty())
        return ShowDifferences(differences, "Program Error");
    ProgramOutcome fuses = programWithMark(ProgramFuses);
    if (fuses.Status == OpStatus::NotFound)
        return;
    if (fuses.Status == OpStatus::Failure) {
        Message(12, "ERROR: Programming failure at fuses", Colour::Error);
        return Wait();
    }
    // Counts only devices that got through both programming steps; DrawDynamic shows the number in
    // program-only operation.
    ++programmed_;
    Message(21, "DEVICE PROGRAMMED", Colour::Strong);
    Wait();
}

void ProgrammerScreen::Verify() {
    if (!ReadWithMark(20, 10))
        return;
    ClearMessageArea();
    auto differences = CompareImage(session_, true);
    if (!differences.empty())
        return ShowDifferences(differences, "Verify Error ");
    Message(22, "DEVICE VERIFIED", Colour::Strong);
    Wait();
}

void ProgrammerScreen::Read() {
    if (!ReadWithMark(19, 32))
        return;
    const ReadbackImage& rb = session_.Readback;
    ChipImage& image = session_.Image;
    image.ImageIds = rb.Ids;
    image.ImageFuses = rb.Fuses;
    // Copies just the words the current device has; image words from Limit() on keep their
    // contents.
    std::copy_n(rb.Words.begin(), session_.Chip.Limit(), image.ImageWords.begin());
    NormaliseFuses(session_);
}

void ProgrammerScreen::CheckErasure() {
    // DrawDynamic hides the ERASE CHECK label for the same devices.
    if (session_.Chip.Has(DataEeprom))
        return;
    if (!ReadWithMark(21, 15))
        return;
    EraseCheck result = ErasedPercent(session_);
    if (result.Erased)
        Message(23, "DEVICE ERASED", Colour::Strong);
    else
        Message(16, "ERROR: Device is " + std::to_string(result.Percent) + "% erased",
                Colour::Error);
    Wait();
}

void ProgrammerScreen::DifferenceHeading(const char* heading) {
    ClearMessageArea();
    screen_.PutChar(9, 12, DownMark, Colour::Title);
    screen_.Put(9, 13, heading, Colour::Error);
    screen_.PutChar(9, 31, DownMark, Colour::Title);
    screen_.Put(9, 32, "Expected  ", Colour::Error);
    screen_.PutChar(9, 42, DownMark, Colour::Title);
    screen_.Put(9, 43, "Found", Colour::Error);
}

// Builds the line at full width and overwrites parts of it with text of equal length, so it stays
// 38 characters long. The offsets are window columns less 12, which puts the values under the
// headings at 31 and 42.
std::string ProgrammerScreen::DifferenceLine(const Difference& d) const {
    const CurrentChip& chip = session_.Chip;
    std::string line(38, ' '); // columns 12 to 49
    std::string label, expected, found;
    switch (d.What) {
    case Difference::Kind::Fuses:
        label = "FUSES";
        expected = HexText(d.Expected, 4);
        found = HexText(d.Found, 4);
        break;
    case Difference::Kind::Ids: {
        label = "ID";
        auto imageIds = IdCharacters(chip, session_.Image.ImageIds);
        auto readIds = IdCharacters(chip, session_.Readback.Ids);
        expected.assign(imageIds.begin(), imageIds.end());
        found.assign(readIds.begin(), readIds.end());
        break;
    }
    case Difference::Kind::ProgramWord:
        label = HexText(d.Index, 3) + "-";
        expected = HexText(d.Expected, chip.Has(Core14) ? 4 : 3);
        found = HexText(d.Found, chip.Has(Core14) ? 4 : 3);
        break;
    case Difference::Kind::DataByte:
        label = "DATA " + HexText(d.Index, 2) + "-";
        expected = HexText(d.Expected, 2);
        found = HexText(d.Found, 2);
        break;
    }
    line.replace(0, label.size(), label);
    line.replace(31 - 12, expected.size(), expected);
    line.replace(42 - 12, found.size(), found);
    return line;
}

// Shows four differences a page, in rows 10 to 13. After a full page any key but Enter ends the
// list, the end of input included.
void ProgrammerScreen::ShowDifferences(const std::vector<Difference>& list, const char* heading) {
    DifferenceHeading(heading);
    int row = 10;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0 && i % 4 == 0) {
            screen_.Put(15, 19, "\x11\xC4\xD9", Colour::Strong);
            screen_.Put(15, 22, " MORE (else exit)", Colour::Normal);
            terminal_.DropPendingKeys();
            if (NextKey() != Key::Enter)
                return;
            DifferenceHeading(heading);
            row = 10;
        }
        screen_.Put(row++, 12, DifferenceLine(list[i]), Colour::Strong);
    }
    for (int r = row; r <= 15; ++r)
        screen_.Blank(r, 1, 58);
    // At most four lines precede the prompt, so it lands in row 15 at the latest, still above the
    // rule in row 16.
    Wait(row + 1);
}

void ProgrammerScreen::DrawStatic() {
    std::string inner(58, ' ');
    screen_.Put(0, 0, "\xDB" + std::string(58, '\xDF') + "\xDB", Colour::Frame);
    for (int row = 1; row <= 23; ++row)
        screen_.Put(row, 0, "\xDB" + inner + "\xDB", Colour::Frame);
    screen_.Put(24, 0, "\xDB" + std::string(58, '\xDC') + "\xDB", Colour::Frame);
    // The rules go over the blank rows drawn above, so this loop has to come second.
    for (int row : {7, 16, 18, 22})
        screen_.Put(row, 1, std::string(58, '\xC4'), Colour::Frame);
    screen_.Put(23, 3, "Corvane PIC Programmer      Version 4.7", Colour::Title);

    struct Label {
        int Row, Col;
        const char* Hot;
        const char* Rest;
        Colour HotColour;
    };
    // PROGRAM and ESC use Strong because Screen shows HotKey as normal text in program-only
    // operation, where these two keys still work.
    static const Label labels[] = {
        {1, 3, "^D", "EVICE:", Colour::HotKey},
        {17, 9, "H", "EX ENTRY", Colour::HotKey},
        {17, 24, "A", "SCII ENTRY", Colour::HotKey},
        {17, 41, "F", "ILL (\x11\xC4\xD9)", Colour::HotKey},
        {19, 3, "P", "ROGRAM", Colour::Strong},
        {20, 3, "V", "ERIFY", Colour::HotKey},
        {19, 27, "R", "EAD", Colour::HotKey},
        {20, 27, "L", "OAD:", Colour::HotKey},
        {21, 27, "S", "AVE:", Colour::HotKey},
        {19, 49, "ESC", " EXIT", Colour::Strong},
    };
    for (const Label& l : labels) {
        screen_.Put(l.Row, l.Col, l.Hot, l.HotColour);
        screen_.Put(l.Row, l.Col + static_cast<int>(std::string_view(l.Hot).size()), l.Rest,
                    Colour::Normal);
    }
}

void ProgrammerScreen::DrawDynamic() {
    const CurrentChip& chip = session_.Chip;
    // Row r lists devices rowStarts[r] up to, but not including, rowStarts[r + 1]. The bounds are
    // fixed, so a change to ChipList needs a change here.
    static constexpr std::size_t rowStarts[] = {0, 8, 16, 24, 31, 39};
    for (int r = 0; r < 5; ++r) {
        int col = 3;
        for (std::size_t i = rowStarts[r]; i < rowStarts[r + 1]; ++i) {
            std::string_view name = ChipList[i].ChipName;
            screen_.Put(2 + r, col, name, i == chip.Index ? Colour::Selected : Colour::Normal);
            screen_.Put(2 + r, col + static_cast<int>(name.size()), " ", Colour::Normal);
            col += static_cast<int>(name.size()) + 1;
        }
    }
    screen_.Put(1, 13, "needs adapter", chip.Has(NeedsAdapter) ? Colour::Error : Colour::Hidden);
    DrawFuses();
    DrawMemory();
    if (chip.Has(DataEeprom)) {
        screen_.Blank(21, 3, 11);
    } else {
        screen_.Put(21, 3, "E", Colour::HotKey);
        screen_.Put(21, 4, "RASE CHECK", Colour::Normal);
    }
    DrawFileField(20);
    DrawFileField(21);
    if (session_.Opts.ProgramOnly) {
        char count[8];
        // Comes after DrawFuses, whose TRIM field ends with a blank in column 52, the first cell
        // of this number. A 16-bit count needs at most five digits.
        std::snprintf(count, sizeof count, "%5u", static_cast<unsigned>(programmed_));
        screen_.Put(6, 52, count, Colour::Mark);
    }
}

void ProgrammerScreen::DrawFileField(int row) {
    std::string_view name(session_.HexFileName.data(), FileNameField);
    screen_.Put(row, 33, name.substr(static_cast<std::size_t>(fileScroll_), FieldWidth),
                Colour::Normal);
}

void ProgrammerScreen::DrawFuses() {
    const CurrentChip& chip = session_.Chip;
    const uint16_t fuses = session_.Image.ImageFuses;
    const bool calibration = chip.Has(CalibrationArea);
    // A label (its first letter the hot key) and the choices, the current one selected.
    auto field = [this](int row, int col, std::string_view label, const FuseField& f) {
        // Leading blanks only align the label; the hot key is the first letter after them, as in "
        // MCLR: ".
        std::size_t hot = label.find_first_not_of(' ');
        screen_.Put(row, col, label.substr(0, hot), Colour::Normal);
        screen_.Put(row, col + static_cast<int>(hot), label.substr(hot, 1), Colour::HotKey);
        screen_.Put(row, col + static_cast<int>(hot) + 1, label.substr(hot + 1), Colour::Normal);
        col += static_cast<int>(label.size());
        for (std::size_t i = 0; i < f.Choices.size(); ++i) {
            std::string_view choice = f.Choices[i];
            screen_.Put(row, col, choice,
                        static_cast<int>(i) == f.Current ? Colour::Selected : Colour::Normal);
            screen_.Put(row, col + static_cast<int>(choice.size()), " ", Colour::Normal);
            col += static_cast<int>(choice.size()) + 1;
        }
        screen_.Blank(row, col, f.Pad);
    };
    auto onOff = [](bool on) { return FuseField{{"ON", "OFF"}, on ? 0 : 1, 0}; };

    if (calibration) {
        screen_.Blank(1, 29, 28);
        // Wide enough for the longest oscillator list.
        screen_.Blank(2, 31, 26);
    } else {
        field(1, 29, "CODE PROTECT: ", CodeProtect(fuses, chip.ChipFlags));
        field(2, 31, "OSCILLATOR: ", Oscillator(fuses, chip.ChipFlags));
    }
    if (chip.Has(HasWatchdog))
        field(3, 33, "WATCHDOG: ", onOff(fuses & 0x04));
    else
        screen_.Blank(3, 33, 16);
    if (chip.Has(Core14) && !calibration) {
        const bool firstChoice = fuses & 0x08;
        // The same bit has opposite meanings on the two kinds of device, so the order of the
        // choices is swapped and the index rule stays.
        if (chip.Has(TimerActiveLow))
            field(4, 36, "TIMER: ", {{"OFF", "ON"}, firstChoice ? 0 : 1, 0});
        else
            field(4, 36, "TIMER: ", {{"ON", "OFF"}, firstChoice ? 0 : 1, 0});
    } else if (chip.Has(Serial12)) {
        field(4, 36, " MCLR: ", onOff(fuses & 0x10));
    } else {
        screen_.Blank(4, 36, 13);
    }
    if (chip.Has(HasBrownout))
        field(5, 33, "BROWNOUT: ", onOff(fuses & 0x40));
    else
        screen_.Blank(5, 33, 16);
    if (calibration) {
        // Bit 6 moves to bit 1 and bit 1 to bit 0. With bit 6 set and bit 1 clear the value is 2,
        // and index 3 - 2 = 1 selects "2".
        int value = ((fuses >> 5) & 2) | ((fuses >> 1) & 1);
        field(6, 39, "TRIM: ", {{"3", "2", "1", "0"}, 3 - value, 0});
    } else {
        field(6, 39, "ID: ", {{}, 0, 0});
        DrawIdChars(43, -1);
        screen_.Blank(6, 47, 5);
    }
}

// Redraws rows 8 to 15 in full, which also wipes any message or difference list left there.
void ProgrammerScreen::DrawMemory() {
    const CurrentChip& chip = session_.Chip;
    const auto& words = session_.Image.ImageWords;
    const bool core14 = chip.Has(Core14);
    for (int r = 0; r < 8; ++r) {
        const int row = 8 + r;
        const unsigned first = session_.MemoryTop + 8u * static_cast<unsigned>(r);
        screen_.Blank(row, 1, 58);
        if (first >= chip.Limit())
            continue; // past the device: nothing to show
        // Data bytes follow the program words in the same array, and their addresses show only the
        // low byte of the index.
        const bool data = first >= chip.ChipWords;
        std::string address =
            data ? "      DATA " + HexText(first & 0xFF, 2)
                 : HexText(first + (chip.Has(CalibrationArea) ? CalibrationBase : 0), 3);
        screen_.Put(row, 3, address + "-", Colour::Normal);
        int col = 3 + static_cast<int>(address.size()) + 1;
        std::string chars;
        std::vector<Colour> colours;
        for (unsigned k = 0; k < 8; ++k) {
            const unsigned i = first + k;
            const uint16_t w = words[i];
            Colour colour = i == session_.MemoryCursor ? Colour::Selected
                            : i == fillStart_          ? Colour::Strong
                                                       : Colour::Normal;
            std::string value = data     ? HexText(w & 0xFF, 2)
                                : core14 ? HexText(w & 0x3FFF, 4)
                                         : HexText(w & 0x0FFF, 3);
            // One blank before four digits or two before three: a program word takes 5 cells
            // either way, so the text column starts at the same place.
            col += core14 ? 1 : 2;
            screen_.Put(row, col, value, colour);
            col += static_cast<int>(value.size());
            // Only data bytes and RETLW words, the form ASCII entry stores, show as characters:
            // 3441 gives A. Other words, and low bytes 00 and FF, show as a dot.
            const bool retlw = core14 ? ((w >> 8) & 0x3F) == 0x34 : ((w >> 8) & 0x0F) == 8;
            uint8_t low = w & 0xFF;
            chars += (data || retlw) && low != 0x00 && low != 0xFF ? static_cast<char>(low) : '.';
            colours.push_back(colour);
        }
        col += 2;
        for (std::size_t k = 0; k < chars.size(); ++k)
            screen_.Put(row, col + static_cast<int>(k), chars.substr(k, 1), colours[k]);
    }
}

} // namespace devprog
