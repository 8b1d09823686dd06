#include "sim/stimulus.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

#include "orb/core/app/text.h"

namespace sim {

bool ParseUnsigned(const std::string& text, int base, std::uint64_t& value) {
    std::string digits = text;
    if (base == 16 && digits.size() > 2 && digits[0] == '0' &&
        (digits[1] == 'x' || digits[1] == 'X')) {
        digits = digits.substr(2);
    }
    const char* end = digits.data() + digits.size();
    const auto [ptr, error] = std::from_chars(digits.data(), end, value, base);
    return !digits.empty() && error == std::errc() && ptr == end;
}

bool ParseVolts(const std::string& text, double& volts) {
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, volts);
    return !text.empty() && error == std::errc() && ptr == end && volts >= 0.0 && volts <= 100.0;
}

bool ParsePinName(const std::string& text, std::uint8_t& port, std::uint8_t& bit) {
    if (text.size() != 3 || std::toupper(static_cast<unsigned char>(text[0])) != 'R') {
        return false;
    }
    const int portLetter = std::toupper(static_cast<unsigned char>(text[1]));
    if (portLetter < 'A' || portLetter > 'E' || text[2] < '0' || text[2] > '7') {
        return false;
    }
    port = static_cast<std::uint8_t>(portLetter - 'A');
    bit = static_cast<std::uint8_t>(text[2] - '0');
    return true;
}

StimulusParse ParseStimulus(const std::string& text, const std::string& fileName) {
    StimulusParse result;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& why) {
        result.Ok = false;
        result.Message = fileName + " line " + std::to_string(number) + ": " + why;
        result.Events.clear();
        return result;
    };
    while (std::getline(lines, line)) {
        ++number;
        if (const std::size_t hash = line.find('#'); hash != std::string::npos) {
            line.erase(hash);
        }
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string word; words >> word;) {
            fields.push_back(word);
        }
        if (fields.empty()) {
            continue;
        }
        StimulusEvent event;
        if (!ParseUnsigned(fields[0], 10, event.Cycle)) {
            return fail("\"" + fields[0] + "\" is not a cycle number");
        }
        const std::string_view what = fields.size() > 1 ? std::string_view(fields[1]) : "";
        std::uint64_t value = 0;
        const bool serial = orb::app::EqualsNoCase(what, "serial");
        if ((serial || orb::app::EqualsNoCase(what, "spi")) && fields.size() > 2) {
            // One event per byte: characters queue for the receiver, SPI bytes are eight
            // cycles (a transfer at the fastest clock) apart.
            for (std::size_t i = 2; i < fields.size(); ++i) {
                std::string digits = fields[i];
                const bool missingStop = serial && digits.size() > 1 && digits.back() == '!';
                if (missingStop) {
                    digits.pop_back();
                }
                if (!ParseUnsigned(digits, 16, value) || value > (serial ? 0x1FFu : 0xFFu)) {
                    return fail(
                        "\"" + fields[i] + "\" is not a " +
                        (serial ? "character (hexadecimal, up to 1FF)" : "hexadecimal byte"));
                }
                StimulusEvent byte = event;
                byte.Type = serial ? StimulusEvent::Kind::Serial : StimulusEvent::Kind::Spi;
                byte.Value = static_cast<std::uint16_t>(value);
                byte.FramingError = missingStop;
                byte.Cycle += serial ? 0 : 8 * (i - 2);
                result.Events.push_back(byte);
            }
            continue;
        }
        if (orb::app::EqualsNoCase(what, "analog") && fields.size() == 4 &&
            ParsePinName(fields[2], event.Port, event.Bit) && ParseVolts(fields[3], event.Volts)) {
            event.Type = StimulusEvent::Kind::Analog;
        } else if (orb::app::EqualsNoCase(what, "psp-write") && fields.size() == 3 &&
                   ParseUnsigned(fields[2], 16, value) && value <= 0xFF) {
            event.Type = StimulusEvent::Kind::ParallelWrite;
            event.Value = static_cast<std::uint16_t>(value);
        } else if (orb::app::EqualsNoCase(what, "psp-read") && fields.size() == 2) {
            event.Type = StimulusEvent::Kind::ParallelRead;
        } else if (orb::app::EqualsNoCase(what, "break") && fields.size() == 2) {
            event.Type = StimulusEvent::Kind::Break;
        } else if (orb::app::EqualsNoCase(what, "probes") && fields.size() == 3 &&
                   ParseUnsigned(fields[2], 16, value) && value <= 0xFF) {
            event.Type = StimulusEvent::Kind::Probes;
            event.Value = static_cast<std::uint16_t>(value);
        } else if (orb::app::EqualsNoCase(what, "pin") && fields.size() == 4 &&
                   ParsePinName(fields[2], event.Port, event.Bit) &&
                   (fields[3] == "0" || fields[3] == "1")) {
            event.Type = StimulusEvent::Kind::Pin;
            event.Value = fields[3] == "1" ? 1 : 0;
        } else {
            return fail("expected \"CYCLE break\", \"CYCLE probes HEX\", \"CYCLE pin RB0 1\", "
                        "\"CYCLE analog RA0 2.5\", \"CYCLE serial 41 42\", \"CYCLE spi A5\", "
                        "\"CYCLE psp-write 42\" or \"CYCLE psp-read\"");
        }
        result.Events.push_back(event);
    }
    std::stable_sort(
        result.Events.begin(), result.Events.end(),
        [](const StimulusEvent& a, const StimulusEvent& b) { return a.Cycle < b.Cycle; });
    return result;
}

StimulusParse LoadStimulusFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        StimulusParse result;
        result.Ok = false;
        result.Message = "cannot read stimulus file " + path;
        return result;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return ParseStimulus(text.str(), path);
}

} // namespace sim
