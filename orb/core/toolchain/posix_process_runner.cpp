#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "orb/core/app/spawn.h"
#include "orb/core/toolchain/process_runner.h"

namespace orb::toolchain {

namespace {

// How much of the end of the tool's standard error ErrorOutput gives.
constexpr std::size_t ErrorOutputChars = 1000;
// How long Stop lets the tool end on its own (removing its scratch files) before it is
// killed, and how often it looks meanwhile.
constexpr auto StopGrace = std::chrono::milliseconds(2000);
constexpr auto StopLook = std::chrono::milliseconds(10);

class PosixProcessRunner : public ProcessRunner {
public:
    ~PosixProcessRunner() override {
        Stop();
        CloseErrorFile();
    }

    app::Result Start(const std::string& program, const std::vector<std::string>& args,
                      const std::string& workingDir) override {
        if (Running())
            return app::Result::Failure("a tool is still running");
        pid_ = -1;
        status_ = -1;
        CloseErrorFile();
        // A file in memory: nothing is left on disk, whatever happens to ORB.
        errorFd_ = memfd_create("tool-stderr", MFD_CLOEXEC);
        app::SpawnOptions options;
        options.WorkingDir = workingDir; // the program is a path, never looked up here
        options.ErrorFd = errorFd_;
        options.NewProcessGroup = true;
        options.EndWithParent = true;
        int error = 0;
        const int pid = app::SpawnProcess(program, args, options, error);
        if (pid < 0)
            return app::Result::Failure("cannot start " + program + ": " + std::strerror(error));
        pid_ = pid;
        return app::Result::Success();
    }

    bool Running() override {
        if (pid_ <= 0)
            return false;
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == 0)
            return true;
        // Ended (or no longer ours to wait for).
        status_ = done == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
        return false;
    }

    int ExitStatus() const override { return status_; }

    void Stop() override {
        if (pid_ <= 0)
            return;
        // The group's id is the tool's: it cannot be taken by another process while the
        // tool is not yet reaped, so the group is signalled before the tool is waited for.
        kill(-pid_, SIGTERM);
        siginfo_t info{};
        const auto deadline = std::chrono::steady_clock::now() + StopGrace;
        while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(StopLook);
        kill(-pid_, SIGKILL); // whatever of the group is left, the tool's own tools too
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        status_ = -1;
    }

    std::string ErrorOutput() const override {
        if (errorFd_ < 0)
            return {};
        const off_t size = lseek(errorFd_, 0, SEEK_END);
        const off_t from = std::max<off_t>(0, size - static_cast<off_t>(ErrorOutputChars));
        std::string text(static_cast<std::size_t>(std::max<off_t>(0, size - from)), '\0');
        const ssize_t got = pread(errorFd_, text.data(), text.size(), from);
        text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        // Whole lines only, when the text was cut.
        if (from > 0 && text.find('\n') != std::string::npos)
            text.erase(0, text.find('\n') + 1);
        text.erase(text.find_last_not_of(" \t\r\n") + 1);
        return text;
    }

private:
    void CloseErrorFile() {
        if (errorFd_ >= 0)
            close(errorFd_);
        errorFd_ = -1;
    }

    pid_t pid_ = -1;
    int status_ = -1;
    int errorFd_ = -1;
};

} // namespace

std::unique_ptr<ProcessRunner> MakePosixProcessRunner() {
    return std::make_unique<PosixProcessRunner>();
}

} // namespace orb::toolchain
