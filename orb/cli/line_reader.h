// Where orb-cli's commands come from: a script file or standard input read line by line,
// or the terminal with line editing and history (libedit; the history is kept in
// $XDG_STATE_HOME/orb/orb-cli_history, default ~/.local/state).
#pragma once

#include <istream>
#include <memory>
#include <optional>
#include <string>

namespace orb::cli {

class LineReader {
public:
    virtual ~LineReader() = default;
    // The next line without its line end; nothing at the end of the input.
    virtual std::optional<std::string> Next() = 0;
    // The number of the line last returned (1-based).
    int LineNumber() const { return line_; }

protected:
    int line_ = 0;
};

std::unique_ptr<LineReader> MakeStreamReader(std::istream& in);
// The terminal on standard input; prompt shown before each line. Ctrl+C discards the line
// being typed; Ctrl+D ends the input.
std::unique_ptr<LineReader> MakeTerminalReader(std::string prompt);

} // namespace orb::cli
