// A source editor for tests of the build and the error list: it records the lines it was
// moved to and the builds it was told about.
#pragma once

#include <string>
#include <vector>

#include "orb/core/source_editor_port.h"

namespace orb::testing {

class FakeSourceEditor : public SourceEditor {
public:
    app::Result WriteSource(const std::string&) override { return {}; }
    int LineCount() const override { return 0; }
    std::string LineText(int) const override { return {}; }
    void GoToLine(int line, bool select, bool takeFocus) override {
        Lines.push_back(line);
        Selected = select;
        Focused = takeFocus;
    }
    std::string SelectedText() const override { return {}; }
    void ApplyFontAndTab() override {}
    void RefreshTabs() override {}
    void AfterBuild() override { ++AfterBuilds; }

    std::vector<int> Lines; // each line moved to
    bool Selected = false;  // the last move selected its line
    bool Focused = false;   // the last move gave the editor the focus
    int AfterBuilds = 0;
};

} // namespace orb::testing
