// Starting another program: always with an argument vector (never through a shell),
// standard input from /dev/null, and the reason reported to the caller when the program
// cannot be started at all. Waiting for it is the caller's (waitpid on the id returned).
#pragma once

#include <string>
#include <vector>

namespace orb::app {

struct SpawnOptions {
    std::string WorkingDir;       // empty: the caller's
    std::string OutputPath;       // not empty: standard output and error go to this new file
    int ErrorFd = -1;             // 0 or more: standard error goes to this open file
    bool SearchPath = false;      // a program name without a slash is looked up on PATH
    bool EndWithParent = false;   // the program gets SIGTERM when its starter ends, even killed
    bool NewProcessGroup = false; // the program leads a process group of its own (its id)
};

// The started process's id; -1 with the errno value in `error` when it could not be
// started (program, working directory or output file unusable).
int SpawnProcess(const std::string& program, const std::vector<std::string>& args,
                 const SpawnOptions& options, int& error);

} // namespace orb::app
