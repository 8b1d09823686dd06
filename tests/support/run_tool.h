// Runs an external tool from a test with an argument vector (no shell), its standard
// output and error written to files. Returns the exit status, or -1 when it could not
// be started or did not exit normally. And looks whether a process has ended.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace orb::testing {

// Starts argv[0] with argv (no shell), its standard output and error written to files.
// Returns the child's pid, or -1 when it could not be started.
inline pid_t SpawnTool(const std::vector<std::string>& argv, const std::string& stdoutPath,
                       const std::string& stderrPath = "/dev/null",
                       const std::string& workingDir = "") {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (!workingDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

inline int RunTool(const std::vector<std::string>& argv, const std::string& stdoutPath,
                   const std::string& stderrPath = "/dev/null",
                   const std::string& workingDir = "") {
    const pid_t pid = SpawnTool(argv, stdoutPath, stderrPath, workingDir);
    if (pid < 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// True once the process has ended: gone, or a zombie that nobody has reaped yet.
inline bool ProcessEnded(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const std::size_t paren = text.rfind(')');
    return !stat || paren == std::string::npos || text.substr(paren + 2, 1) == "Z";
}

// Looks for up to ten seconds whether the condition holds; its last answer.
inline bool WaitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 2000 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return condition();
}

} // namespace orb::testing
