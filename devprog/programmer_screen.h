// The screen mode: the 60 x 25 window with the device list, the fuse fields, the memory
// editor, the ID and file name editors and the commands PROGRAM, VERIFY, READ, ERASE CHECK,
// LOAD and SAVE, every one a key. Runs until Esc outside an edit mode or the end of input.
#pragma once

#include <string>
#include <vector>

#include "devprog/operations.h"
#include "devprog/programmer_link.h"
#include "devprog/screen.h"
#include "devprog/session.h"
#include "devprog/terminal.h"

namespace devprog {

class ProgrammerScreen {
public:
    ProgrammerScreen(Session& session, ProgrammerLink& link, Terminal& terminal);

    // Draws the window, clears the image, loads the command-line file and reads keys.
    void Run();
    uint16_t ProgrammedCount() const { return programmed_; }

private:
    enum class Mode { None, Hex, Ascii, Fill };

    int NextKey();
    void Wait(int row = 13);
    void Dispatch(int key);
    bool MemoryKey(int key);
    void Move(int delta);
    void EnterMode(Mode mode);
    void LeaveMode();
    void HexDigit(int digit);
    void Fill();
    void StepDevice(int delta);
    void FuseKey(int key);
    void EditIds();
    void EditFileName(bool load);
    // LOAD or SAVE of the named file, "BUSY" in the field's row meanwhile and a failure's
    // message there until a key.
    void LoadOrSave(int row, bool load);

    void Program();
    void Verify();
    void Read();
    void CheckErasure();
    bool ReadWithMark(int row, int col);
    void NotFound();
    void Message(int col, const std::string& text, Colour colour);
    void ShowDifferences(const std::vector<Difference>& list, const char* heading);
    void DifferenceHeading(const char* heading);
    std::string DifferenceLine(const Difference& d) const;
    void ClearMessageArea();

    void DrawStatic();
    void DrawDynamic();
    void DrawFuses();
    void DrawMemory();
    void DrawFileField(int row);
    void DrawIdChars(int col, int selected);

    Session& session_;
    ProgrammerLink& link_;
    Terminal& terminal_;
    Screen screen_;
    bool quit_ = false;
    Mode mode_ = Mode::None;
    int hexDigits_ = 0;
    uint16_t fillStart_ = 0x1000;
    int fileScroll_ = 0;
    uint16_t programmed_ = 0;
};

} // namespace devprog
