#include "devprog/ppdev_port.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace devprog {

std::unique_ptr<PpdevPort> PpdevPort::Open(const std::string& device, std::string& error) {
    int fd = open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        error = device + ": " + std::strerror(errno);
        return nullptr;
    }
    if (ioctl(fd, PPCLAIM) != 0) {
        error = device + ": cannot claim the port: " + std::strerror(errno);
        close(fd);
        return nullptr;
    }
    int mode = IEEE1284_MODE_COMPAT;
    ioctl(fd, PPSETMODE, &mode);
    // Data lines driven by the port, not read from the cable.
    int forward = 0;
    ioctl(fd, PPDATADIR, &forward);
    unsigned char saved = 0xFF;
    ioctl(fd, PPRDATA, &saved);
    return std::unique_ptr<PpdevPort>(new PpdevPort(fd, saved));
}

PpdevPort::~PpdevPort() {
    ioctl(fd_, PPWDATA, &savedData_);
    ioctl(fd_, PPRELEASE);
    close(fd_);
}

void PpdevPort::WriteData(uint8_t value) {
    unsigned char v = value;
    ioctl(fd_, PPWDATA, &v);
}

uint8_t PpdevPort::ReadStatus() {
    unsigned char v = 0;
    if (ioctl(fd_, PPRSTATUS, &v) != 0)
        return 0; // a port that fails to read acknowledges nothing
    return v;
}

} // namespace devprog
