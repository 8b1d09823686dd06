// Starting programs: the argument vector as given, the working directory and output file,
// the reason when a program cannot start, and a program that ends with its starter.
#include "orb/core/app/spawn.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/temp_dir.h"

namespace orb::testing {
namespace {

int WaitFor(int pid) {
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SpawnProcess, ArgumentsWorkingDirectoryAndOutputAsGiven) {
    TempDir dir;
    app::SpawnOptions options;
    options.WorkingDir = dir.Path().string();
    options.OutputPath = dir.File("out.txt");
    options.SearchPath = true;
    int error = -1;
    // No shell between: the quotes and the semicolon reach the program as they stand.
    const int pid = app::SpawnProcess(
        "sh", {"-c", "pwd; echo \"$1\"; cat; echo oops >&2; exit 4", "sh", "a 'b'; c"}, options,
        error);
    ASSERT_GT(pid, 0) << error;
    EXPECT_EQ(WaitFor(pid), 4);
    EXPECT_EQ(ReadFile(dir.File("out.txt")), dir.Path().string() + "\na 'b'; c\noops\n");
}

TEST(SpawnProcess, WhatCannotStartSaysWhy) {
    TempDir dir;
    struct Case {
        const char* Name;
        std::string Program;
        app::SpawnOptions Options;
        int Error;
    };
    app::SpawnOptions badDir;
    badDir.WorkingDir = dir.File("absent");
    app::SpawnOptions badOutput;
    badOutput.OutputPath = dir.File("absent/out.txt");
    app::SpawnOptions searched;
    searched.SearchPath = true;
    const Case cases[] = {
        {"missing program", dir.File("nothing"), {}, ENOENT},
        {"not executable", dir.Write("plain", "#!/bin/sh\n"), {}, EACCES},
        {"name not looked up", "sh", {}, ENOENT},
        {"not on PATH", "orb-no-such-tool", searched, ENOENT},
        {"missing directory", "/bin/sh", badDir, ENOENT},
        {"unwritable output", "/bin/sh", badOutput, ENOENT},
    };
    for (const Case& c : cases) {
        int error = 0;
        EXPECT_EQ(app::SpawnProcess(c.Program, {"-c", "exit 0"}, c.Options, error), -1) << c.Name;
        EXPECT_EQ(error, c.Error) << c.Name;
    }
}

TEST(SpawnProcess, AProgramEndsWithItsStarterEvenWhenTheStarterIsKilled) {
    // This process adopts the orphaned program, so that it can see how the program ended.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t starter = fork();
    ASSERT_GE(starter, 0);
    if (starter == 0) {
        app::SpawnOptions options;
        options.EndWithParent = true;
        int error = 0;
        const int pid = app::SpawnProcess("/bin/sleep", {"30"}, options, error);
        (void)!write(pipeFds[1], &pid, sizeof pid);
        pause(); // until killed
        _exit(0);
    }
    close(pipeFds[1]);
    int program = -1;
    ASSERT_EQ(read(pipeFds[0], &program, sizeof program), static_cast<ssize_t>(sizeof program));
    close(pipeFds[0]);
    ASSERT_GT(program, 0);
    kill(starter, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(starter, &status, 0), starter);
    ASSERT_EQ(waitpid(program, &status, 0), program);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

} // namespace
} // namespace orb::testing
