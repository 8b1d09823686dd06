// Runs the built tarnwick-sim for a test: started with the given options on a fresh
// pseudo-terminal linked as <temp dir>/tty (or on the tty given with --tty), its command log
// at <temp dir>/commands.log, ready once it serves; stopped and cleaned up on destruction.
// Link the test with the CMake target orb_sim_process (it supplies TARNWICK_SIM_PATH and
// builds the binary).
#pragma once

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace orb::testing {

class SimProcess {
public:
    // args: tarnwick-sim options other than --link and --log, e.g. {"--model", "XX"}. With
    // "--tty" among them the simulator serves that tty and TtyPath() names it.
    explicit SimProcess(const std::vector<std::string>& args = {}) { Start(args); }
    ~SimProcess() { Stop(); }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    static std::string BinaryPath() {
#ifdef TARNWICK_SIM_PATH
        return TARNWICK_SIM_PATH;
#else
        return "tarnwick-sim";
#endif
    }

    // True once the simulator is serving; Error() says why not otherwise.
    bool Ready() const {
        return ready_;
    }
    const std::string& Error() const {
        return error_;
    }
    pid_t Pid() const {
        return pid_;
    }

    // The tty to open (a symlink to the pseudo-terminal) and the command log.
    const std::string& TtyPath() const {
        return ttyPath_;
    }
    const std::string& LogPath() const {
        return logPath_;
    }
    const std::string& Dir() const {
        return dir_;
    }

    // The command log as it stands: one line per command received.
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        std::ifstream file(logPath_);
        for (std::string line; std::getline(file, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // Waits until the log holds at least count lines; false after timeout.
    bool WaitForLogLines(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (LogLines().size() < count) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // What the simulator wrote to stderr so far (its error messages).
    std::string StderrText() const {
        return ReadFile(dir_ + "/stderr.txt");
    }

    // Stops the simulator (SIGTERM, then SIGKILL after two seconds) and removes the directory.
    void Stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            if (!WaitExit(std::chrono::seconds(2))) {
                ::kill(pid_, SIGKILL);
                int status = 0;
                ::waitpid(pid_, &status, 0);
            }
            pid_ = -1;
        }
        if (!dir_.empty()) {
            std::error_code error;
            std::filesystem::remove_all(dir_, error);
            dir_.clear();
        }
        ready_ = false;
    }

private:
    void Start(const std::vector<std::string>& args) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tarnwick-sim-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            error_ = "cannot create a temporary directory";
            return;
        }
        dir_ = pattern;
        ttyPath_ = dir_ + "/tty";
        logPath_ = dir_ + "/commands.log";

        const auto tty = std::find(args.begin(), args.end(), "--tty");
        const bool onTty = tty != args.end() && tty + 1 != args.end();
        if (onTty) {
            ttyPath_ = *(tty + 1);
        }
        std::vector<std::string> argv{BinaryPath(), "--log", logPath_};
        if (!onTty) {
            argv.insert(argv.end(), {"--link", ttyPath_});
        }
        argv.insert(argv.end(), args.begin(), args.end());

        const std::string out = dir_ + "/stdout.txt";
        pid_ = SpawnTool(argv, out, dir_ + "/stderr.txt");
        if (pid_ < 0) {
            error_ = "cannot start " + BinaryPath();
            return;
        }

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            // Serving: the link exists, or (on a given tty) the start-up line is out.
            std::error_code error;
            const bool serving = onTty ? ReadFile(out).find(" on ") != std::string::npos
                                       : std::filesystem::is_symlink(ttyPath_, error);
            if (serving) {
                ready_ = true;
                return;
            }
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                error_ = "tarnwick-sim exited: " + StderrText();
                return;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                error_ = "tarnwick-sim did not create " + ttyPath_;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    bool WaitExit(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            int status = 0;
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_ || done < 0) {
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    bool ready_ = false;
    std::string error_;
    pid_t pid_ = -1;
    std::string dir_;
    std::string ttyPath_;
    std::string logPath_;
};

} // namespace orb::testing
