#include "orb/cli/interrupts.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace orb::cli {

namespace {

int pipeEnds[2] = {-1, -1};
volatile sig_atomic_t interruptCount = 0;
// The link and its directory as plain text for the handler; empty when none.
std::array<char, 4096> linkPath{};
std::array<char, 4096> linkDir{};

// Ends the process at once, from a signal handler: the simulator ends with it (it gets
// SIGTERM when its starter ends); its link directory is removed here.
[[noreturn]] void QuitNow(const char* text, std::size_t length, int status) {
    (void)!write(STDERR_FILENO, text, length);
    if (linkPath[0] != '\0') {
        unlink(linkPath.data());
        rmdir(linkDir.data());
    }
    _exit(status);
}

void OnTerminate(int signal) {
    static constexpr char text[] = "orb-cli: terminated\n";
    QuitNow(text, sizeof text - 1, 128 + signal);
}

void OnInterrupt(int) {
    const int saved = errno;
    if (interruptCount > 0) {
        static constexpr char text[] = "\norb-cli: interrupted again, quitting\n";
        QuitNow(text, sizeof text - 1, InterruptExitStatus);
    }
    interruptCount = interruptCount + 1;
    const char byte = 1;
    (void)!write(pipeEnds[1], &byte, 1);
    errno = saved;
}

} // namespace

void Interrupts::Install() {
    if (pipeEnds[0] < 0 && pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        pipeEnds[0] = pipeEnds[1] = -1;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a terminal read returns, and the prompt is new
    sigaction(SIGINT, &action, nullptr);
    // A CI job's time limit or a closed terminal: the run ends as by a second Ctrl+C.
    struct sigaction terminate {};
    terminate.sa_handler = OnTerminate;
    sigemptyset(&terminate.sa_mask);
    sigaction(SIGTERM, &terminate, nullptr);
    sigaction(SIGHUP, &terminate, nullptr);
}

int Interrupts::Descriptor() {
    return pipeEnds[0];
}

bool Interrupts::Take() {
    bool any = false;
    char buffer[64];
    while (pipeEnds[0] >= 0 && read(pipeEnds[0], buffer, sizeof buffer) > 0)
        any = true;
    return any;
}

void Interrupts::Rearm() {
    Take();
    interruptCount = 0;
}

void Interrupts::SetLinkToRemove(const std::string& path) {
    // Written while no interrupt can be half handled: the handler only reads these when a
    // second interrupt ends the process.
    linkPath.fill('\0');
    linkDir.fill('\0');
    if (path.empty() || path.size() >= linkPath.size())
        return;
    std::memcpy(linkPath.data(), path.data(), path.size());
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0)
        std::memcpy(linkDir.data(), path.data(), slash);
}

} // namespace orb::cli
