#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "orb/core/build/process_runner.h"

extern char** environ;

namespace orb::build {

namespace {

class PosixProcessRunner : public ProcessRunner {
public:
    app::Result Start(const std::string& program, const std::vector<std::string>& args,
                      const std::string& workingDir) override {
        if (Running())
            return app::Result::Failure("a tool is still running");
        pid_ = -1;
        status_ = -1;
        std::vector<std::string> argvText;
        argvText.reserve(args.size() + 1);
        argvText.push_back(program);
        argvText.insert(argvText.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : argvText)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (!workingDir.empty())
            posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
        pid_t pid = -1;
        // posix_spawn (not posix_spawnp): the program is a path, never looked up here.
        const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            return app::Result::Failure("cannot start " + program + ": " + std::strerror(rc));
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

} // namespace orb::build
