// The emulator layer over the link fixture's recording port, fake clock, recording UI and
// temporary ORB.INI.
#pragma once

#include "orb/core/emulator/emulator.h"
#include "tests/link/link_fixture.h"

namespace orb::testing {

class EmulatorTest : public LinkTest {
protected:
    emulator::Emulator emu{link, *ws, ui, store};
};

} // namespace orb::testing
