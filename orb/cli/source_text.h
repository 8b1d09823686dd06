// The program's source as orb-cli shows it: the lines of the source file, read once when
// the program is loaded, each with its blanks and tabs run together into one space. It is
// the source editor the core asks for line texts (stop messages, the trace list), and the
// port that finds it; it never writes the file, which is the source as it stands.
#pragma once

#include <string>
#include <vector>

#include "orb/core/source_editor_port.h"

namespace orb::cli {

class SourceText : public SourceEditor, public SourceEditorPort {
public:
    SourceEditor* Editor() override { return this; }
    // Reads path; false (and no lines) when it cannot be read.
    bool Load(const std::string& path);
    void Clear();
    // The file's name without its directory; empty when nothing is loaded.
    const std::string& FileName() const { return fileName_; }

    app::Result WriteSource(const std::string& path) override;
    int LineCount() const override { return static_cast<int>(lines_.size()); }
    std::string LineText(int line) const override;
    void GoToLine(int, bool, bool) override {}
    std::string SelectedText() const override { return {}; }
    void ApplyFontAndTab() override {}
    void RefreshTabs() override {}
    void AfterBuild() override {}

private:
    std::string fileName_;
    std::vector<std::string> lines_;
};

// The source file that goes with a COD file: the same name with a source extension
// (.asm, .src, .c in either case) in the same folder; empty when there is none.
std::string CompanionSource(const std::string& codPath);

} // namespace orb::cli
