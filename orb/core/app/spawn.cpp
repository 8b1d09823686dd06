#include "orb/core/app/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace orb::app {

namespace {

// In the child: hands errno to the starter through the report pipe and ends.
[[noreturn]] void FailChild(int report) {
    const int error = errno;
    (void)!write(report, &error, sizeof error);
    _exit(127);
}

} // namespace

int SpawnProcess(const std::string& program, const std::vector<std::string>& args,
                 const SpawnOptions& options, int& error) {
    std::vector<std::string> text{program};
    text.insert(text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : text)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const char* dir = options.WorkingDir.empty() ? nullptr : options.WorkingDir.c_str();
    const char* output = options.OutputPath.empty() ? nullptr : options.OutputPath.c_str();

    // The pipe closes on a successful exec; before that the child writes why it failed.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        error = errno;
        return -1;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        error = errno;
        close(report[0]);
        close(report[1]);
        return -1;
    }
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        close(report[0]);
        if (options.EndWithParent) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent)
                _exit(127); // the starter ended before the signal was armed
        }
        if (options.NewProcessGroup && setpgid(0, 0) != 0)
            FailChild(report[1]);
        const int null = open("/dev/null", O_RDONLY);
        if (null < 0 || dup2(null, STDIN_FILENO) < 0)
            FailChild(report[1]);
        if (output) {
            const int out = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(out, STDERR_FILENO) < 0)
                FailChild(report[1]);
        }
        if (options.ErrorFd >= 0 && dup2(options.ErrorFd, STDERR_FILENO) < 0)
            FailChild(report[1]);
        if (dir && chdir(dir) != 0)
            FailChild(report[1]);
        if (options.SearchPath)
            execvp(argv[0], argv.data());
        else
            execv(argv[0], argv.data());
        FailChild(report[1]);
    }
    close(report[1]);
    int childError = 0;
    ssize_t got;
    do
        got = read(report[0], &childError, sizeof childError);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got == static_cast<ssize_t>(sizeof childError)) {
        int status = 0;
        waitpid(pid, &status, 0);
        error = childError;
        return -1;
    }
    error = 0;
    return pid;
}

} // namespace orb::app
