#include "orb/cli/line_reader.h"

#include <histedit.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "orb/cli/interrupts.h"
#include "orb/cli/session.h"
#include "orb/core/app/text.h"

namespace orb::cli {

namespace {

constexpr int HistorySize = 1000;

class StreamReader final : public LineReader {
public:
    explicit StreamReader(std::istream& in) : in_(in) {}
    std::optional<std::string> Next() override {
        std::string line;
        if (!std::getline(in_, line))
            return std::nullopt;
        ++line_;
        return line;
    }

private:
    std::istream& in_;
};

std::string HistoryPath() {
    std::string state = app::EnvText("XDG_STATE_HOME");
    if (state.empty() || state.front() != '/') {
        const std::string home = app::EnvText("HOME");
        if (home.empty())
            return {};
        state = home + "/.local/state";
    }
    return state + "/orb/orb-cli_history";
}

// Completes the command word (the first word of the line) from the command list: as far
// as the commands it may be agree, with a blank after a whole one; where several remain,
// they are listed.
unsigned char Complete(EditLine* el, int) {
    const LineInfo* info = el_line(el);
    const std::string typed(info->buffer, info->cursor);
    if (typed.find_first_of(" \t") != std::string::npos)
        return CC_ERROR;
    std::vector<std::string> matches;
    for (const CommandHelp& c : Session::Commands())
        if (std::string_view(c.Name).rfind(typed, 0) == 0)
            matches.emplace_back(c.Name);
    if (matches.empty())
        return CC_ERROR;
    std::string common = matches.front();
    for (const std::string& match : matches)
        while (match.rfind(common, 0) != 0)
            common.pop_back();
    if (matches.size() == 1)
        common += " ";
    if (common.size() > typed.size()) {
        el_insertstr(el, common.substr(typed.size()).c_str());
        return CC_REDISPLAY;
    }
    std::fputs("\n", stdout);
    for (const std::string& match : matches)
        std::fprintf(stdout, "%s  ", match.c_str());
    std::fputs("\n", stdout);
    return CC_REDISPLAY;
}

class TerminalReader final : public LineReader {
public:
    explicit TerminalReader(std::string prompt) : prompt_(std::move(prompt)) {
        el_ = el_init("orb-cli", stdin, stdout, stderr);
        history_ = history_init();
        HistEvent event;
        history(history_, &event, H_SETSIZE, HistorySize);
        history(history_, &event, H_SETUNIQUE, 1);
        path_ = HistoryPath();
        if (!path_.empty())
            history(history_, &event, H_LOAD, path_.c_str());
        el_set(el_, EL_CLIENTDATA, this);
        el_set(el_, EL_PROMPT, &TerminalReader::Prompt);
        el_set(el_, EL_EDITOR, "emacs");
        // The terminal is restored before a signal is handled, and set again after.
        el_set(el_, EL_SIGNAL, 1);
        el_set(el_, EL_HIST, history, history_);
        el_set(el_, EL_ADDFN, "orb-complete", "complete a command", &Complete);
        el_set(el_, EL_BIND, "^I", "orb-complete", nullptr);
        el_source(el_, nullptr); // the user's ~/.editrc
    }
    ~TerminalReader() override {
        if (!path_.empty()) {
            std::error_code error;
            std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), error);
            HistEvent event;
            history(history_, &event, H_SAVE, path_.c_str());
        }
        history_end(history_);
        el_end(el_);
    }

    std::optional<std::string> Next() override {
        for (;;) {
            int count = 0;
            errno = 0;
            const char* text = el_gets(el_, &count);
            if (text == nullptr && count < 0 && errno == EINTR) {
                // Ctrl+C: the line is dropped and a new prompt is shown; the next Ctrl+C is
                // a first one again.
                std::fputs("\n", stdout);
                el_reset(el_);
                Interrupts::Rearm();
                continue;
            }
            if (text == nullptr || count <= 0) {
                std::fputs("\n", stdout);
                return std::nullopt;
            }
            std::string line(text, static_cast<std::size_t>(count));
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.pop_back();
            if (line.find_first_not_of(" \t") != std::string::npos) {
                HistEvent event;
                history(history_, &event, H_ENTER, line.c_str());
            }
            ++line_;
            return line;
        }
    }

private:
    static char* Prompt(EditLine* el) {
        void* data = nullptr;
        el_get(el, EL_CLIENTDATA, &data);
        return static_cast<TerminalReader*>(data)->prompt_.data();
    }

    std::string prompt_;
    std::string path_;
    EditLine* el_ = nullptr;
    History* history_ = nullptr;
};

} // namespace

std::unique_ptr<LineReader> MakeStreamReader(std::istream& in) {
    return std::make_unique<StreamReader>(in);
}

std::unique_ptr<LineReader> MakeTerminalReader(std::string prompt) {
    return std::make_unique<TerminalReader>(std::move(prompt));
}

} // namespace orb::cli
