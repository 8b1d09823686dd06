// The host's parallel port through Linux ppdev (/dev/parportN): the port is claimed on open,
// its data register put back as it was and the port released on close.
#pragma once

#include <memory>
#include <string>

#include "devprog/parallel_port.h"

namespace devprog {

class PpdevPort : public ParallelPort {
public:
    // The claimed port, or nullptr (with the reason in `error`) when it cannot be opened.
    static std::unique_ptr<PpdevPort> Open(const std::string& device, std::string& error);
    ~PpdevPort() override;
    PpdevPort(const PpdevPort&) = delete;
    PpdevPort& operator=(const PpdevPort&) = delete;

    void WriteData(uint8_t value) override;
    uint8_t ReadStatus() override;

private:
    PpdevPort(int fd, uint8_t savedData) : fd_(fd), savedData_(savedData) {}
    int fd_;
    uint8_t savedData_;
};

} // namespace devprog
