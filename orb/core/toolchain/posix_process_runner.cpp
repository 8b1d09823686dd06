#include <sys/wait.h>

#include <cstring>

#include "orb/core/app/spawn.h"
#include "orb/core/toolchain/process_runner.h"

namespace orb::toolchain {

namespace {

class PosixProcessRunner : public ProcessRunner {
public:
    app::Result Start(const std::string& program, const std::vector<std::string>& args,
                      const std::string& workingDir) override {
        if (Running())
            return app::Result::Failure("a tool is still running");
        pid_ = -1;
        status_ = -1;
        app::SpawnOptions options;
        options.WorkingDir = workingDir; // the program is a path, never looked up here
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

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

} // namespace

std::unique_ptr<ProcessRunner> MakePosixProcessRunner() {
    return std::make_unique<PosixProcessRunner>();
}

} // namespace orb::toolchain
