#include "orb/core/app/device_table.h"

#include <charconv>
#include <fstream>
#include <optional>

#include "orb/core/app/regular_file.h"
#include "orb/core/app/text.h"
#include "orb/core/app/workspace.h"
#include "orb/core/ui_port.h"

namespace orb::app {

namespace {

constexpr std::size_t NumberLineCount = 11;
constexpr std::size_t ListedNumberLines = 10; // the device list needs up to the member code
constexpr std::size_t FamilyLine = 6;
constexpr std::size_t MemberLine = 7;
constexpr std::size_t WatchdogLine = 10;
constexpr std::size_t MaxRegisterName = 10;
constexpr std::string_view OscSectionMark = "(OSC)";
constexpr std::string_view End5xMark = "*END5X*";
constexpr std::string_view EndXxMark = "*ENDXX*";
constexpr int HalvardCodeOffsets[] = {0, 3, 6};
constexpr int HalvardFlagOffset = 9;

bool Contains(std::string_view line, std::string_view what) {
    return line.find(what) != std::string_view::npos;
}

// Reads the table line by line, counting lines and dropping the CR of CR LF endings.
class TableReader {
public:
    explicit TableReader(const std::string& path) { OpenRegularFile(path, in_, true); }
    bool IsOpen() const { return in_.is_open(); }
    bool Next(std::string& line) {
        if (!std::getline(in_, line))
            return false;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        ++number_;
        return true;
    }
    int LineNumber() const { return number_; }

private:
    std::ifstream in_;
    int number_ = 0;
};

TableResult Unreadable(const std::string& path) {
    return {TableStatus::Unreadable, path, 0, "Cannot read " + path};
}

TableResult Damaged(const std::string& path, int line, std::string_view what) {
    return {TableStatus::Damaged, path, line,
            path + " is damaged at line " + std::to_string(line) + ": " + std::string(what)};
}

// The number at the start of a number line (decimal, or hexadecimal after "$"); the rest
// of the line is ignored. Nothing when the line does not start with a number; values too
// large for any field come back as one above 65535.
std::optional<std::uint32_t> LeadingNumber(std::string_view line) {
    line = Trim(line);
    int base = 10;
    if (!line.empty() && line.front() == '$') {
        base = 16;
        line.remove_prefix(1);
    }
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), value, base);
    if (end == line.data())
        return std::nullopt;
    if (ec == std::errc::result_out_of_range || value > 0xFFFFFFFFu)
        return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(value);
}

// Reads count number lines after a device header into numbers; a damaged result on a
// missing line, a line without a number or a value too large for its field.
TableResult ReadNumberLines(TableReader& reader, const std::string& path, std::size_t count,
                            std::uint32_t* numbers) {
    std::string line;
    for (std::size_t i = 0; i < count; ++i) {
        if (!reader.Next(line))
            return Damaged(path, reader.LineNumber() + 1, "the device entry ends early");
        auto value = LeadingNumber(line);
        if (!value)
            return Damaged(path, reader.LineNumber(), "a number is expected");
        std::uint32_t max = i == WatchdogLine ? 0xFF : 0xFFFF;
        if (*value > max)
            return Damaged(path, reader.LineNumber(),
                           "number out of range (0 to " + std::to_string(max) + ")");
        numbers[i] = *value;
    }
    return {TableStatus::Ok, path, 0, {}};
}

SpecialRegister ParseRegisterLine(std::string line) {
    SpecialRegister reg;
    reg.Name = std::string(Trim(SplitField(line, ',')).substr(0, MaxRegisterName));
    reg.Address = ParseHex(SplitField(line, ',')).Value;
    std::string reset = SplitField(line, ',');
    reg.ResetValue = Trim(reset) == "XX" ? UndefinedResetValue : ParseHex(reset).Value;
    std::uint16_t display = ParseHex(line).Value;
    reg.DisplayCode = display <= 0xFF ? static_cast<std::uint8_t>(display) : 0;
    return reg;
}

// The codes of a Halvard frequency line: fixed positions after its first comma.
void ParseOscillatorLine(std::string_view line, OscillatorInfo& osc) {
    std::size_t comma = line.find(',');
    auto hexAt = [&](std::size_t offset, std::size_t length) -> std::uint8_t {
        if (comma == std::string_view::npos)
            return 0;
        std::size_t at = comma + 1 + offset;
        return at < line.size() ? static_cast<std::uint8_t>(ParseHex(line.substr(at, length)).Value)
                                : 0;
    };
    for (std::size_t i = 0; i < osc.OscCodes.size(); ++i)
        osc.OscCodes[i] = hexAt(HalvardCodeOffsets[i], 2);
    osc.OscFlag = hexAt(HalvardFlagOffset, 1);
}

// "32.768 kHz" -> 32768, "20 MHz" -> 20000000; a text without a space, or whose number does
// not read, leaves frequencyHz unchanged.
void ApplyFrequencyText(std::string_view freq, double& frequencyHz) {
    std::size_t space = freq.find(' ');
    if (space == std::string_view::npos)
        return;
    double value = 0;
    auto [end, ec] = std::from_chars(freq.data(), freq.data() + space, value);
    if (ec != std::errc() || end != freq.data() + space)
        return;
    frequencyHz = value * (Contains(freq, "MHz") ? 1e6 : 1e3);
}

} // namespace

std::string SplitField(std::string& source, char delim) {
    std::size_t at = source.find(delim);
    if (at == std::string::npos) {
        std::string all = std::move(source);
        source.clear();
        return all;
    }
    std::string field = source.substr(0, at);
    source.erase(0, at + 1);
    return field;
}

HexValue ParseHex(std::string_view text) {
    std::size_t first = text.find_first_not_of(' ');
    std::size_t last = text.find_last_not_of(' ');
    if (first == std::string_view::npos)
        return {0, true};
    text = text.substr(first, last - first + 1);
    if (text.size() > 4)
        return {0, true};
    std::uint16_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return {0, true};
        value = static_cast<std::uint16_t>(value * 16 + digit);
    }
    return {value, false};
}

std::string DeviceTablePath(std::string_view programDir) {
    std::string path(programDir);
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + std::string(DeviceTableFileName);
}

DeviceLoadResult LoadDeviceInfo(std::string_view programDir, std::string_view device,
                                std::string_view freq, DeviceInfo& info, OscillatorInfo& osc) {
    const std::string path = DeviceTablePath(programDir);
    DeviceLoadResult result;
    TableReader reader(path);
    if (!reader.IsOpen()) {
        static_cast<TableResult&>(result) = Unreadable(path);
        return result;
    }
    result.File = path;

    // Work on copies so that a damaged table changes nothing.
    DeviceInfo newInfo = info;
    OscillatorInfo newOsc = osc;
    const std::string header = "[PIC16C" + std::string(device) + "]";
    std::string line;
    while (reader.Next(line)) {
        if (Contains(line, header)) {
            result.DeviceFound = true;
            break;
        }
    }

    bool oscSection = false;
    if (result.DeviceFound) {
        std::uint32_t n[NumberLineCount] = {};
        TableResult numbers = ReadNumberLines(reader, path, NumberLineCount, n);
        if (!numbers.Ok()) {
            static_cast<TableResult&>(result) = numbers;
            return result;
        }
        newInfo.ProgramTop = static_cast<std::uint16_t>(n[0]);
        newInfo.RamStart = static_cast<std::uint16_t>(n[1]);
        newInfo.RamEnd = static_cast<std::uint16_t>(n[2]);
        newInfo.Ram1Start = static_cast<std::uint16_t>(n[3]);
        newInfo.Ram1End = static_cast<std::uint16_t>(n[4]);
        newInfo.EepromSize = static_cast<std::uint16_t>(n[5]);
        newInfo.Family = CoreFamilyOfNumber(n[FamilyLine]);
        newInfo.FamilyCode = static_cast<std::uint16_t>(n[FamilyLine]);
        newInfo.MemberCode = static_cast<std::uint16_t>(n[7]);
        newInfo.TypeLow = static_cast<std::uint16_t>(n[8]);
        newInfo.TypeHigh = static_cast<std::uint16_t>(n[9]);
        newInfo.WatchdogOption = static_cast<std::uint8_t>(n[10]);

        newInfo.Registers = {};
        std::size_t count = 0;
        bool ended = false;
        while (reader.Next(line)) {
            if (Contains(line, "[") || Contains(line, "OSC")) {
                ended = true;
                break;
            }
            if (Trim(line).empty())
                continue;
            if (count == MaxSpecialRegisters)
                return {Damaged(path, reader.LineNumber(),
                                "more than " + std::to_string(MaxSpecialRegisters) + " registers"),
                        true};
            newInfo.Registers[count++] = ParseRegisterLine(line);
        }
        // The line that ended the register list may itself open the oscillator section.
        oscSection = ended && Contains(line, OscSectionMark);
        while (!oscSection && reader.Next(line))
            oscSection = Contains(line, OscSectionMark);
    }

    if (oscSection) {
        while (reader.Next(line)) {
            if (Contains(line, freq)) {
                ParseOscillatorLine(line, newOsc);
                break;
            }
        }
    }
    ApplyFrequencyText(freq, newOsc.FrequencyHz);

    info = newInfo;
    osc = newOsc;
    return result;
}

void ApplyDeviceEffects(Workspace& ws) {
    ws.Commands[Command::ViewEeprom].Visible = ws.Device.EepromSize > 0;
    if (ws.Device.WatchdogOption == 0)
        ws.Config.Wdt = false;
}

void ApplyDeviceEffects(Workspace& ws, UiPort& ui) {
    ApplyDeviceEffects(ws);
    ui.CommandsChanged();
}

DeviceLoadResult LoadDeviceInfo(Workspace& ws) {
    DeviceLoadResult result = LoadDeviceInfo(ws.ProgramDir, ws.Config.DeviceName, ws.Config.Freq,
                                             ws.Device, ws.Oscillator);
    ApplyDeviceEffects(ws);
    return result;
}

DeviceLoadResult LoadDeviceInfo(Workspace& ws, UiPort& ui) {
    DeviceLoadResult result = LoadDeviceInfo(ws);
    ui.CommandsChanged();
    return result;
}

bool EmulatorRunsDevice(const DeviceListQuery& emulator, std::uint32_t familyCode,
                        std::uint32_t memberCode) {
    if (emulator.ProductId == ProductHalvard)
        return familyCode == emulator.FamilyPod && memberCode == emulator.MemberPod;
    if (emulator.ProductId == Product5X || emulator.ProductId == ProductXX)
        return CoreFamilyOfNumber(familyCode) == emulator.CoreFamily;
    return false;
}

DeviceList ListDevices(const std::string& tablePath, const DeviceListQuery& query) {
    DeviceList list;
    TableReader reader(tablePath);
    if (!reader.IsOpen()) {
        list.Result = Unreadable(tablePath);
        return list;
    }
    list.Result.File = tablePath;

    std::string line;
    bool oscSection = false;
    while (reader.Next(line)) {
        if (Contains(line, OscSectionMark)) {
            oscSection = true;
            break;
        }
        std::size_t close = line.find(']');
        if (close == std::string::npos)
            continue;
        // "[PIC16C54]": the name starts in column 8, the display text in column 2.
        std::string name = close > 7 ? line.substr(7, close - 7) : std::string();
        std::string display = close > 1 ? line.substr(1, close - 1) : std::string();
        if (name == query.Device)
            list.DeviceSelection = static_cast<int>(list.Devices.size());

        std::uint32_t n[ListedNumberLines] = {};
        TableResult numbers = ReadNumberLines(reader, tablePath, ListedNumberLines, n);
        if (!numbers.Ok())
            return {{}, {}, -1, -1, numbers};
        if (EmulatorRunsDevice(query, n[FamilyLine], n[MemberLine]))
            list.Devices.push_back(std::move(display));
    }

    if (query.ProductId == ProductHalvard && oscSection) {
        while (reader.Next(line)) {
            // "*ENDXX*" ends the list of a 14-bit emulator; a 12-bit one reads on past it.
            // Neither marker is ever offered as a frequency.
            if (Contains(line, EndXxMark)) {
                if (query.CoreFamily != CoreFamilyKind::Baseline12)
                    break;
                continue;
            }
            if (Contains(line, End5xMark))
                continue;
            if (list.FrequencySelection < 0 && Contains(line, query.Freq))
                list.FrequencySelection = static_cast<int>(list.Frequencies.size());
            std::size_t comma = line.find(',');
            list.Frequencies.push_back(comma == std::string::npos ? std::string()
                                                                  : line.substr(0, comma));
        }
    }

    if (list.DeviceSelection >= static_cast<int>(list.Devices.size()))
        list.DeviceSelection = -1;
    return list;
}

} // namespace orb::app
