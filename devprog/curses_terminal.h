// The terminal for the screen mode: ncurses (wide characters) shows the 60 x 25 window centred,
// its code page 437 characters as Unicode and its attribute bytes as colour pairs, and turns
// keys into the PC key codes the screen expects. A terminal below 60 x 25 gets a message.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "devprog/screen.h"
#include "devprog/terminal.h"

namespace devprog {

class CursesTerminal : public Terminal {
public:
    // Takes over the terminal; nullptr (with the reason in `error`) when there is none.
    static std::unique_ptr<CursesTerminal> Start(std::string& error);
    ~CursesTerminal() override;
    CursesTerminal(const CursesTerminal&) = delete;
    CursesTerminal& operator=(const CursesTerminal&) = delete;

    void Present(const Screen& screen) override;
    int ReadKey() override;
    void DropPendingKeys() override;

private:
    CursesTerminal() = default;
    void Draw();
    int CursesAttributes(uint8_t attribute);

    const Screen* shown_ = nullptr;
    bool utf8_ = false;
    std::map<uint8_t, int> attributes_;
    short nextPair_ = 1;
};

} // namespace devprog
