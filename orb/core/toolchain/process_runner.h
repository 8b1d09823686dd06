// Starting an external build tool and watching it end: the program is started with an
// argument vector (never through a shell) in a given working directory; the caller asks
// whether it still runs and, once it has ended, how it ended.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "orb/core/app/result.h"

namespace orb::toolchain {

class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;

    // Starts program (a path) with args as its arguments (argv[1] onwards) in workingDir.
    // A failure says why; nothing runs then.
    virtual app::Result Start(const std::string& program, const std::vector<std::string>& args,
                              const std::string& workingDir) = 0;
    // True while the started program has not ended; never blocks.
    virtual bool Running() = 0;
    // The exit status once the program has ended (-1 when it was ended by a signal or
    // nothing was started).
    virtual int ExitStatus() const = 0;
    // The end of what the program wrote on its standard error (its reason when it wrote
    // no error file), without trailing blank lines; empty when it wrote nothing there.
    virtual std::string ErrorOutput() const = 0;
    // Ends the started program and every process it started in turn: asked to end, then
    // killed after a short grace period. Returns once the program is gone; nothing when
    // none runs.
    virtual void Stop() = 0;
};

// app::SpawnProcess and waitpid. Standard input is /dev/null; standard error is kept in
// memory for ErrorOutput. The program leads a process group of its own, which Stop
// signals; it is stopped too when the runner is destroyed, or when ORB ends otherwise.
std::unique_ptr<ProcessRunner> MakePosixProcessRunner();

} // namespace orb::toolchain
