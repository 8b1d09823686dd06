#include "sim/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace sim {

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Decimal, or hexadecimal with 0x.
bool ParseNumber(const std::string& text, std::uint64_t& value) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    return ParseUnsigned(text, hex ? 16 : 10, value);
}

// "4000000", "4MHz", "32.768kHz", "4M", "20 MHz".
bool ParseFrequency(const std::string& text, double& hz) {
    std::string lower = Lower(text);
    lower.erase(std::remove(lower.begin(), lower.end(), ' '), lower.end());
    double scale = 1.0;
    for (auto [suffix, factor] :
         {std::pair{"mhz", 1e6}, {"khz", 1e3}, {"hz", 1.0}, {"m", 1e6}, {"k", 1e3}}) {
        const std::string s = suffix;
        if (lower.size() > s.size() && lower.compare(lower.size() - s.size(), s.size(), s) == 0) {
            lower.erase(lower.size() - s.size());
            scale = factor;
            break;
        }
    }
    double value = 0;
    const char* end = lower.data() + lower.size();
    const auto [ptr, error] = std::from_chars(lower.data(), end, value);
    if (lower.empty() || error != std::errc() || ptr != end || value <= 0) {
        return false;
    }
    hz = value * scale;
    return hz >= 1000.0 && hz <= 100e6;
}

bool ParseModel(const std::string& text, ModelId& model) {
    const std::string lower = Lower(text);
    if (lower == "5x" || lower == "37" || lower == "0x25") {
        model = ModelId::FiveX;
    } else if (lower == "xx" || lower == "85" || lower == "0x55") {
        model = ModelId::XX;
    } else if (lower == "halvard" || lower == "69" || lower == "0x45") {
        model = ModelId::Halvard;
    } else {
        return false;
    }
    return true;
}

// CODE[:AMOUNT][@N]
bool ParseFault(const std::string& text, bool needsAmount, Fault& fault) {
    std::string body = text;
    if (const std::size_t at = body.find('@'); at != std::string::npos) {
        std::uint64_t occurrence = 0;
        if (!ParseNumber(body.substr(at + 1), occurrence) || occurrence == 0 ||
            occurrence > 1'000'000) {
            return false;
        }
        fault.Occurrence = static_cast<unsigned>(occurrence);
        body.erase(at);
    }
    std::uint64_t code = 0;
    const std::size_t colon = body.find(':');
    if (!ParseNumber(body.substr(0, colon), code) || code > 0xFF) {
        return false;
    }
    fault.Code = static_cast<std::uint8_t>(code);
    if (needsAmount != (colon != std::string::npos)) {
        return false;
    }
    if (needsAmount) {
        std::uint64_t amount = 0;
        if (!ParseNumber(body.substr(colon + 1), amount) || amount > 600'000) {
            return false;
        }
        fault.Amount = static_cast<unsigned>(amount);
    }
    return true;
}

} // namespace

std::string UsageText() {
    return "usage: tarnwick-sim [options]\n"
           "  --model 5X|XX|HALVARD     emulator model (default XX)\n"
           "  --firmware M.N            firmware digits reported by identify\n"
           "  --family-pod N            Halvard family POD 0-3 (3 = not installed)\n"
           "  --member-pod N            Halvard member POD 0-15 (15 = not installed)\n"
           "  --no-trace                Halvard without trace hardware\n"
           "  --trace-suppressed        Halvard status reports trace suppressed\n"
           "  --device NAME             device at power-up, as in DEVICE.TBL (54, 84, ...)\n"
           "  --freq HZ                 target oscillator (default 4MHz)\n"
           "  --probes HEX              levels of the 8 trace probe inputs\n"
           "  --probe N=PIN             trace probe N (0-7) records the level of PIN (RC2)\n"
           "  --ext-break-at CYCLE      external break when the target reaches CYCLE\n"
           "  --stimulus FILE           scheduled probes, pins, voltages, serial and SPI bytes,\n"
           "                            I2C transactions, parallel port strobes and breaks\n"
           "  --usart PATH              symlink PATH to a pseudo-terminal wired to the USART\n"
           "  --spi PATH                symlink PATH to a pseudo-terminal wired to the SPI\n"
           "  --slave-clock HZ          the outside master's clock for the terminals' bytes in\n"
           "                            the slave modes and the I2C master's SCL (default\n"
           "                            100kHz)\n"
           "  --vdd VOLTS               the target's supply (default 5)\n"
           "  --t1osc HZ                the crystal on the T1 oscillator (default 32.768kHz)\n"
           "  --hold-reset              the target's reset line is held\n"
           "  --realtime                run at the oscillator's speed, not flat out\n"
           "  --line-rate BAUD          pace output like a serial line of BAUD\n"
           "  --link PATH               symlink PATH to the new pseudo-terminal\n"
           "  --tty DEVICE              serve DEVICE instead of a pseudo-terminal\n"
           "  --log FILE                one line per command received\n"
           "  --no-reply CODE[@N]       never answer command CODE (or its Nth time)\n"
           "  --short-reply CODE:BYTES[@N]  send only BYTES bytes of the answer\n"
           "  --delay-reply CODE:MS[@N] answer MS milliseconds late\n"
           "  --garbage CODE:COUNT[@N]  send COUNT garbage bytes after the answer\n"
           "  --stop-after BYTES        go silent after sending BYTES bytes\n";
}

OptionsParse ParseOptions(const std::vector<std::string>& written) {
    // "--option=value" is "--option value".
    std::vector<std::string> args;
    for (const std::string& arg : written) {
        const std::size_t equals = arg.find('=');
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            args.push_back(arg.substr(0, equals));
            args.push_back(arg.substr(equals + 1));
        } else {
            args.push_back(arg);
        }
    }
    OptionsParse result;
    ServerOptions& options = result.Options;
    std::optional<ModelId> model;
    std::optional<std::pair<std::uint8_t, std::uint8_t>> firmware;
    EmulatorConfig given; // fields set by options other than the model
    bool traceHardware = true;
    bool traceSuppressed = false;
    bool holdReset = false;
    std::optional<double> freq;
    std::optional<double> crystal;
    std::optional<double> slaveClock;
    std::optional<double> vdd;
    std::uint8_t probes = 0;
    std::vector<ProbeWire> wires;

    auto fail = [&](const std::string& message) {
        result.Ok = false;
        result.Message = message;
        return result;
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string text;
        std::uint64_t number = 0;
        if (option == "--help" || option == "-h") {
            options.Help = true;
        } else if (option == "--no-trace") {
            traceHardware = false;
        } else if (option == "--trace-suppressed") {
            traceSuppressed = true;
        } else if (option == "--hold-reset") {
            holdReset = true;
        } else if (option == "--realtime") {
            options.Realtime = true;
        } else if (!value(text)) {
            return fail(option.rfind("--", 0) == 0 && option != "--"
                            ? option + " needs a value (see --help)"
                            : "unknown option " + option);
        } else if (option == "--model") {
            ModelId id;
            if (!ParseModel(text, id)) {
                return fail("unknown model " + text + " (5X, XX or HALVARD)");
            }
            model = id;
        } else if (option == "--firmware") {
            if (text.size() != 3 || !std::isdigit(static_cast<unsigned char>(text[0])) ||
                text[1] != '.' || !std::isdigit(static_cast<unsigned char>(text[2]))) {
                return fail("--firmware wants two digits as in 1.3, not " + text);
            }
            firmware = std::pair{static_cast<std::uint8_t>(text[0] - '0'),
                                 static_cast<std::uint8_t>(text[2] - '0')};
        } else if (option == "--family-pod" || option == "--member-pod") {
            const std::uint64_t limit = option == "--family-pod" ? 3 : 15;
            if (!ParseNumber(text, number) || number > limit) {
                return fail(option + " wants 0 to " + std::to_string(limit) + ", not " + text);
            }
            (option == "--family-pod" ? given.FamilyPod : given.MemberPod) =
                static_cast<std::uint8_t>(number);
        } else if (option == "--device") {
            given.Device = text;
        } else if (option == "--freq" || option == "--t1osc" || option == "--slave-clock") {
            double hz = 0;
            if (!ParseFrequency(text, hz)) {
                return fail(option + " wants a frequency from 1 kHz to 100 MHz, not " + text);
            }
            (option == "--freq" ? freq : option == "--t1osc" ? crystal : slaveClock) = hz;
        } else if (option == "--vdd") {
            double volts = 0;
            if (!ParseVolts(text, volts) || volts < 2.0 || volts > 6.5) {
                return fail("--vdd wants a supply from 2 to 6.5 volts, not " + text);
            }
            vdd = volts;
        } else if (option == "--usart") {
            options.UsartLinkPath = text;
        } else if (option == "--spi") {
            options.SpiLinkPath = text;
        } else if (option == "--probes") {
            std::string hex = text.rfind("0x", 0) == 0 ? text : "0x" + text;
            if (!ParseNumber(hex, number) || number > 0xFF) {
                return fail("--probes wants a hexadecimal byte, not " + text);
            }
            probes = static_cast<std::uint8_t>(number);
        } else if (option == "--probe") {
            const std::size_t equals = text.find('=');
            ProbeWire wire;
            if (equals != 1 || text[0] < '0' || text[0] > '7' ||
                !ParsePinName(text.substr(2), wire.Port, wire.Bit)) {
                return fail("--probe wants a probe 0-7 and a pin, as in 0=RC2, not " + text);
            }
            wire.Probe = static_cast<std::uint8_t>(text[0] - '0');
            // A probe wired again takes the new pin.
            std::erase_if(wires, [&](const ProbeWire& w) { return w.Probe == wire.Probe; });
            wires.push_back(wire);
        } else if (option == "--ext-break-at") {
            if (!ParseNumber(text, number)) {
                return fail("--ext-break-at wants a cycle number, not " + text);
            }
            StimulusEvent event;
            event.Cycle = number;
            event.Type = StimulusEvent::Kind::Break;
            options.Stimulus.push_back(event);
        } else if (option == "--stimulus") {
            StimulusParse stimulus = LoadStimulusFile(text);
            if (!stimulus.Ok) {
                return fail(stimulus.Message);
            }
            options.Stimulus.insert(options.Stimulus.end(), stimulus.Events.begin(),
                                    stimulus.Events.end());
        } else if (option == "--line-rate") {
            if (!ParseNumber(text, number) || number < 300 || number > 4'000'000) {
                return fail("--line-rate wants a rate from 300 to 4000000 baud, not " + text);
            }
            options.LineRate = static_cast<unsigned>(number);
        } else if (option == "--link") {
            options.LinkPath = text;
        } else if (option == "--tty") {
            options.TtyPath = text;
        } else if (option == "--log") {
            options.LogPath = text;
        } else if (option == "--no-reply" || option == "--short-reply" ||
                   option == "--delay-reply" || option == "--garbage") {
            Fault fault;
            fault.Type = option == "--no-reply"      ? Fault::Kind::NoReply
                         : option == "--short-reply" ? Fault::Kind::ShortReply
                         : option == "--delay-reply" ? Fault::Kind::DelayReply
                                                     : Fault::Kind::Garbage;
            if (!ParseFault(text, fault.Type != Fault::Kind::NoReply, fault)) {
                return fail(option + ": cannot read " + text + " (see --help)");
            }
            options.Faults.push_back(fault);
        } else if (option == "--stop-after") {
            if (!ParseNumber(text, number)) {
                return fail("--stop-after wants a byte count, not " + text);
            }
            options.StopAfterBytes = number;
        } else {
            return fail("unknown option " + option);
        }
    }
    if (!options.LinkPath.empty() && !options.TtyPath.empty()) {
        return fail("--link and --tty exclude each other");
    }
    const std::pair<const char*, const std::string*> links[] = {{"--link", &options.LinkPath},
                                                                {"--usart", &options.UsartLinkPath},
                                                                {"--spi", &options.SpiLinkPath}};
    for (std::size_t a = 0; a < std::size(links); ++a) {
        for (std::size_t b = a + 1; b < std::size(links); ++b) {
            if (!links[a].second->empty() && *links[a].second == *links[b].second) {
                return fail(std::string(links[b].first) + " and " + links[a].first +
                            " need two paths");
            }
        }
    }

    options.Emulator = DefaultConfig(model.value_or(ModelId::XX));
    if (firmware) {
        options.Emulator.FirmwareMajor = firmware->first;
        options.Emulator.FirmwareMinor = firmware->second;
    }
    options.Emulator.FamilyPod = given.FamilyPod;
    options.Emulator.MemberPod = given.MemberPod;
    options.Emulator.Device = given.Device;
    options.Emulator.TraceHardware = traceHardware;
    options.Emulator.TraceSuppressed = traceSuppressed;
    options.Emulator.HoldReset = holdReset;
    options.Emulator.Probes = probes;
    options.Emulator.ProbeWires = wires;
    if (freq) {
        options.Emulator.Timing.OscillatorHz = *freq;
    }
    if (crystal) {
        options.Emulator.Timing.Timer1CrystalHz = *crystal;
    }
    if (slaveClock) {
        options.Emulator.Timing.SlaveClockHz = *slaveClock;
    }
    if (vdd) {
        options.Emulator.Timing.Vdd = *vdd;
    }
    std::stable_sort(
        options.Stimulus.begin(), options.Stimulus.end(),
        [](const StimulusEvent& a, const StimulusEvent& b) { return a.Cycle < b.Cycle; });
    return result;
}

} // namespace sim
