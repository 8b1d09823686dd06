/*
 * Turns the text of a stimulus file into a list of events ordered by cycle. LoadStimulusFile reads
 * the whole file and passes it to ParseStimulus, which drops comments, splits each line into words
 * and matches them against the known forms. The small parsers it uses accept a word only if all of
 * it fits. The first faulty line ends the work: the result then holds a message with the file name
 * and line number, and no events.
 */
#include "sim/stimulus.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

#include "orb/core/app/text.h"

namespace sim {

// Accepts the text only if every character is used, so signs, blanks, trailing letters and numbers
// too large for 64 bits fail. In base 16 a prefix is allowed: "0x1F" gives 31, while "0x" alone
// fails. After a failure value may hold a partial number and must not be used.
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
    // The range check also turns away "inf" and "nan", which from_chars accepts as numbers.
    return !text.empty() && error == std::errc() && ptr == end && volts >= 0.0 && volts <= 100.0;
}

// Takes R, a port letter from A to E and a bit from 0 to 7, in either case: "rb3" gives port 1,
// bit 3. The outputs are written only on success.
bool ParsePinName(const std::string& text, std::uint8_t& port, std::uint8_t& bit) {
    // The cast matters because toupper is undefined for negative char values.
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

namespace {

// The fields of an i2c-write line (the address byte with R/W clear, then the data) or of an
// i2c-read line (optionally such bytes, then the address byte with R/W set and the count);
// what is wrong with them, or empty.
std::string ParseI2c(const std::vector<std::string>& fields, bool write, I2cTransaction& out) {
    // The first two fields are the cycle and the keyword, and a read keeps its last two for
    // address and count. For "100 i2c-read 50 10 51 3" end is 4, so 50 and 10 are written before
    // the read. The minimum keeps the subtraction from wrapping on short lines, which are refused
    // just below.
    const std::size_t end =
        write ? fields.size() : fields.size() - std::min<std::size_t>(fields.size(), 2);
    if (fields.size() < (write ? 3u : 4u)) {
        return write ? "\"i2c-write\" wants the address byte and the bytes to write, as in "
                       "\"i2c-write 50 01 02\""
                     : "\"i2c-read\" wants the address byte and a count, as in \"i2c-read 51 3\"";
    }
    for (std::size_t i = 2; i < end; ++i) {
        std::uint64_t value = 0;
        if (!ParseUnsigned(fields[i], 16, value) || value > 0xFF) {
            return "\"" + fields[i] + "\" is not a hexadecimal byte";
        }
        out.Written.push_back(static_cast<std::uint8_t>(value));
    }
    // Bit 0 of the address byte is the direction: 50 writes, 51 reads. A plain read has nothing in
    // Written and skips this check.
    if (!out.Written.empty() && (out.Written.front() & 1)) {
        return "the address byte " + fields[2] + " of a write has R/W set (bit 0)";
    }
    if (write) {
        return {};
    }
    std::uint64_t address = 0;
    std::uint64_t count = 0;
    const std::string& addressText = fields[fields.size() - 2];
    if (!ParseUnsigned(addressText, 16, address) || address > 0xFF || !(address & 1)) {
        return "\"" + addressText + "\" is not the address byte of a read (hexadecimal, R/W set)";
    }
    // The count is decimal, unlike the bytes: "10" reads ten of them.
    if (!ParseUnsigned(fields.back(), 10, count) || count < 1 || count > 256) {
        return "\"" + fields.back() + "\" is not a count of bytes to read (1 to 256)";
    }
    out.ReadAddress = static_cast<std::uint8_t>(address);
    out.ReadCount = static_cast<unsigned>(count);
    return {};
}

} // namespace

StimulusParse ParseStimulus(const std::string& text, const std::string& fileName) {
    StimulusParse result;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    // Captures number by reference, so the message names the line being parsed at that moment.
    // Events from earlier lines are dropped, so a faulty file is never half applied.
    auto fail = [&](const std::string& why) {
        result.Ok = false;
        result.Message = fileName + " line " + std::to_string(number) + ": " + why;
        result.Events.clear();
        return result;
    };
    while (std::getline(lines, line)) {
        // Blank and comment lines count too, which keeps the number in step with an editor's.
        ++number;
        if (const std::size_t hash = line.find('#'); hash != std::string::npos) {
            line.erase(hash);
        }
        // Splitting on white space also removes the carriage return of files with Windows line
        // ends.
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
        // Points into fields[1] and stays valid because fields is not changed after this. A line
        // with only a cycle gives an empty word, which matches no form and ends in the error
        // below.
        const std::string_view what = fields.size() > 1 ? std::string_view(fields[1]) : "";
        std::uint64_t value = 0;
        const bool serial = orb::app::EqualsNoCase(what, "serial");
        // A keyword without any values falls through to the general error at the end of the chain.
        if ((serial || orb::app::EqualsNoCase(what, "spi")) && fields.size() > 2) {
            // One event per byte: characters queue for the receiver, SPI bytes are eight
            // cycles (a transfer at the fastest clock) apart.
            for (std::size_t i = 2; i < fields.size(); ++i) {
                std::string digits = fields[i];
                // A trailing "!" marks a serial character without its stop bit: "41!" is 41 with a
                // framing error. A lone "!" is kept and then fails as a number, as does the mark
                // on an SPI byte.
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
                // "100 spi A5 5A 01" gives events at cycles 100, 108 and 116, whereas serial
                // characters all keep the cycle of their line.
                byte.Cycle += serial ? 0 : 8 * (i - 2);
                result.Events.push_back(byte);
            }
            continue;
        }
        const bool i2cWrite = orb::app::EqualsNoCase(what, "i2c-write");
        if (i2cWrite || orb::app::EqualsNoCase(what, "i2c-read")) {
            if (std::string why = ParseI2c(fields, i2cWrite, event.I2c); !why.empty()) {
                return fail(why);
            }
            event.Type = StimulusEvent::Kind::I2c;
            result.Events.push_back(event);
            continue;
        }
        // Each form checks its field count and values within its condition, so a known keyword
        // with a bad argument reaches the same error as an unknown one.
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
                        "\"CYCLE psp-write 42\", \"CYCLE psp-read\", \"CYCLE i2c-write 50 01\" "
                        "or \"CYCLE i2c-read 51 3\"");
        }
        result.Events.push_back(event);
    }
    // Lines may stand in any order in the file, but the server takes events from the front and
    // would be held up by a later cycle before an earlier one. The sort must be stable: the
    // characters of one serial line share a cycle and have to stay in sequence.
    std::stable_sort(
        result.Events.begin(), result.Events.end(),
        [](const StimulusEvent& a, const StimulusEvent& b) { return a.Cycle < b.Cycle; });
    return result;
}

// An unreadable file is reported through the same result type as a faulty line, without a line
// number. An empty one gives empty text and so no events.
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
