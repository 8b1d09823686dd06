// One workspace for all inputs of a fuzz run, with the parts the readers write put back to
// their start values before each input (a new workspace per input costs most of the time).
#pragma once

#include <memory>

#include "orb/core/app/workspace.h"

namespace orb::fuzz {

inline app::Workspace& FreshWorkspace() {
    static const auto ws = std::make_unique<app::Workspace>();
    ws->ProgramImage.fill({});
    ws->SymbolTable.fill({});
    ws->LabelTable.fill({});
    ws->Config = {};
    return *ws;
}

} // namespace orb::fuzz
