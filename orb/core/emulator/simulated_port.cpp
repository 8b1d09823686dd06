#include "orb/core/emulator/simulated_port.h"

#include <cctype>
#include <chrono>

#include "orb/core/app/settings_store.h"
#include "orb/core/app/text.h"
#include "orb/core/app/workspace.h"

namespace orb::emulator {

namespace {

using namespace std::chrono_literals;

// How long a line that hung up waits for its simulator's end to be known: the terminal
// closes as the process exits, a moment before it can be reaped.
constexpr auto EndWait = 1s;

constexpr std::string_view OptionsPrefix = "sim:";

bool IsBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// A word as app::SplitWords reads it back: in single quotes when it is empty or holds a blank
// or a quote, a single quote inside given as '"'"'.
std::string Quoted(const std::string& word) {
    bool plain = !word.empty();
    for (const char c : word)
        plain = plain && !IsBlank(c) && c != '\'' && c != '"';
    if (plain)
        return word;
    std::string text = "'";
    for (const char c : word)
        text += c == '\'' ? std::string("'\"'\"'") : std::string(1, c);
    return text + "'";
}

} // namespace

bool IsSimulatedPortPath(std::string_view path) {
    return app::EqualsNoCase(path, SimulatedPortPath) ||
           (path.size() >= OptionsPrefix.size() &&
            app::EqualsNoCase(path.substr(0, OptionsPrefix.size()), OptionsPrefix));
}

std::optional<std::vector<std::string>> SimulatedPortOptions(std::string_view path) {
    if (!IsSimulatedPortPath(path))
        return std::nullopt;
    const std::string_view options = path.substr(std::min(path.size(), OptionsPrefix.size()));
    if (app::UnbalancedQuote(options) != std::string_view::npos)
        return std::nullopt;
    return app::SplitWords({{options}});
}

std::string SimulatedPortPathWith(const std::vector<std::string>& options) {
    if (options.empty())
        return std::string(SimulatedPortPath);
    std::string path(OptionsPrefix);
    for (std::size_t i = 0; i < options.size(); ++i)
        path += (i == 0 ? "" : " ") + Quoted(options[i]);
    return path;
}

app::Result SetPortSimulated(app::SettingsStore& store, int comPort, bool simulated) {
    const std::string number = std::to_string(comPort);
    const std::string pathKey = "COMDEV" + number;
    const std::string realKey = "COMREAL" + number;
    const std::string current = store.ReadLongText(pathKey);
    const bool own = current != app::MissingText && !current.empty();
    if (simulated) {
        if (own && IsSimulatedPortPath(current))
            return app::Result::Success();
        if (own) {
            if (app::Result kept = store.WriteText(realKey, current); !kept)
                return kept;
        }
        return store.WriteText(pathKey, SimulatedPortPath);
    }
    if (!own || !IsSimulatedPortPath(current))
        return app::Result::Success();
    const std::string real = store.ReadLongText(realKey);
    // An empty COMDEVn reads as the port's default path.
    return store.WriteText(pathKey, real == app::MissingText ? std::string() : real);
}

std::string RealPortPath(const app::SettingsStore& store, int comPort) {
    const std::string kept = store.ReadLongText("COMREAL" + std::to_string(comPort));
    return kept == app::MissingText || kept.empty() ? app::DefaultComDevicePath(comPort) : kept;
}

std::string SimulatorEndedText(std::string_view endText) {
    return "The simulated emulator has ended (" + std::string(endText) + ").";
}

SimulatedEmulatorPort::SimulatedEmulatorPort(const app::Workspace& ws, link::Clock& clock,
                                             std::unique_ptr<link::SerialPort> line)
    : ws_(ws), clock_(clock), line_(std::move(line)) {}

SimulatedEmulatorPort::~SimulatedEmulatorPort() {
    // The line first, so that the simulator is not ended under an open terminal.
    Close();
}

link::PortStatus SimulatedEmulatorPort::Launch(const std::vector<std::string>& options,
                                               std::uint8_t productId, std::string_view device) {
    const std::string_view model = ModelForProductId(productId);
    if (model.empty())
        return {link::PortProblem::Failed, "no emulator model chosen for the simulated emulator"};
    const std::vector<std::string> args = ArgumentsFor(model, device, options);
    if (simulator_.Running() && simulator_.Model() == model && simulator_.Arguments() == args)
        return {};
    const std::string program = FindSimulator();
    if (program.empty())
        return {link::PortProblem::Missing,
                std::string(SimulatorProgram) + " not found next to ORB or on PATH"};
    if (const app::Result launched = simulator_.Launch(program, model, args); !launched)
        return {link::PortProblem::Failed, launched.Message};
    return {};
}

std::vector<std::string>
SimulatedEmulatorPort::ArgumentsFor(std::string_view model, std::string_view device,
                                    const std::vector<std::string>& options) const {
    std::vector<std::string> args = SimulatorDeviceArgs(ws_, model, device, options);
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

bool SimulatedEmulatorPort::PeerOutdated() {
    if (!Simulated() || !simulator_.Running())
        return false;
    const std::string_view model = ModelForProductId(ws_.Config.ProductId);
    return simulator_.Model() != model ||
           simulator_.Arguments() != ArgumentsFor(model, ws_.Config.DeviceName, options_);
}

void SimulatedEmulatorPort::Prepare(const std::string& path, std::uint8_t productId,
                                    std::string_view device) {
    if (const auto options = SimulatedPortOptions(path))
        (void)Launch(*options, productId, device); // a failure is reported by Open
}

link::PortStatus SimulatedEmulatorPort::Open(const std::string& path) {
    simulated_ = false;
    if (!IsSimulatedPortPath(path)) {
        // A real line now: the simulator has no port left to serve.
        simulator_.Stop();
        return line_->Open(path);
    }
    if (line_->IsOpen())
        return {link::PortProblem::Failed, "a port is already open"};
    const auto options = SimulatedPortOptions(path);
    if (!options)
        return {link::PortProblem::Failed, "the simulator options hold an unbalanced quote"};
    if (const link::PortStatus launched =
            Launch(*options, ws_.Config.ProductId, ws_.Config.DeviceName);
        !launched.Ok())
        return launched;
    if (const app::Result ready = simulator_.WaitForLink(clock_); !ready)
        return {link::PortProblem::Failed, ready.Message};
    const link::PortStatus opened = line_->Open(simulator_.LinkPath());
    simulated_ = opened.Ok();
    options_ = *options;
    return opened;
}

void SimulatedEmulatorPort::Close() {
    line_->Close();
    simulated_ = false;
}

std::string SimulatedEmulatorPort::EndReason() {
    if (!simulated_)
        return line_->EndReason();
    if (!simulator_.Running() || (line_->HungUp() && simulator_.WaitForEnd(EndWait)))
        return SimulatorEndedText(simulator_.EndText());
    return {};
}

} // namespace orb::emulator
