#include "devprog/port_setup.h"

#include <sys/stat.h>
#include <utility>

#include "devprog/ppdev_port.h"
#include "devprog/simulated_chipwriter.h"

namespace devprog {

std::vector<std::string> PortEntries(const char* setting) {
    if (setting == nullptr)
        return {"/dev/parport0", "/dev/parport1", "/dev/parport2"};
    std::vector<std::string> entries;
    std::string text(setting);
    std::size_t pos = 0;
    for (;;) {
        std::size_t comma = text.find(',', pos);
        entries.push_back(text.substr(pos, comma - pos));
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    return entries;
}

PortOpener MakePortOpener(const Clock& clock, std::function<void(const std::string&)> report) {
    return [&clock,
            report = std::move(report)](const std::string& entry) -> std::unique_ptr<ParallelPort> {
        std::string error;
        if (entry.starts_with("sim:")) {
            auto sim = SimulatedChipwriter::Open(entry.substr(4), clock, error);
            if (!sim)
                report(error);
            return sim;
        }
        auto port = PpdevPort::Open(entry, error);
        struct stat st {};
        if (!port && stat(entry.c_str(), &st) == 0)
            report(error);
        return port;
    };
}

} // namespace devprog
