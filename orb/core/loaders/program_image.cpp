#include "orb/core/loaders/program_image.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "orb/core/app/device_table.h"
#include "orb/core/app/regular_file.h"
#include "orb/core/app/settings_report.h"
#include "orb/core/loaders/text_file.h"

namespace orb::loaders {

namespace {

// A field or record that does not read; what() is the message. Raised inside the reader
// only: ReadHexRecords turns it into its result.
class HexError : public std::runtime_error {
public:
    explicit HexError(std::string_view message) : std::runtime_error(std::string(message)) {}
};

constexpr std::size_t MaxHexLine = 80;
constexpr unsigned LastDataWord12 = 0x0FFC;   // below the 12-bit configuration word
constexpr unsigned LastDataWord14 = 0x1FFF;   // below the 14-bit ID locations
constexpr unsigned ConfigWord12 = 0x0FFF;     // byte address 0x1FFE
constexpr unsigned ConfigWord14 = 0x2007;     // byte address 0x400E
constexpr unsigned DeviceRecordWord = 0x7FFF; // byte address 0xFFFE, KOTA OBJ files
constexpr unsigned WordMask12 = 0x0FFF;
constexpr unsigned WordMask14 = 0x3FFF;

// The current device's core, when a device is loaded: it decides which addresses hold
// program words and which the configuration word, and how wide an instruction is.
enum class Core { Unknown, Bits12, Bits14 };

Core CoreOf(const app::DeviceInfo& device) {
    if (device.ProgramTop == 0)
        return Core::Unknown;
    return device.Family == app::CoreFamilyKind::MidRange14 ? Core::Bits14 : Core::Bits12;
}

// The hexadecimal field of `width` characters at 1-based `column`. A field cut short by the
// end of the line has run out of digits and is malformed like any other bad field.
std::uint16_t HexField(std::string_view line, std::size_t column, std::size_t width) {
    if (line.size() < column - 1 + width)
        throw HexError(ErrorInHexFile);
    const app::HexValue v = app::ParseHex(line.substr(column - 1, width));
    if (v.Error)
        throw HexError(ErrorInHexFile);
    return v.Value;
}

// Data byte `index` (from 0) of a record whose byte count is `count`.
std::uint8_t DataByte(std::string_view line, unsigned count, unsigned index) {
    if (index >= count)
        throw HexError(ErrorInHexFile);
    return static_cast<std::uint8_t>(HexField(line, 10 + 2 * index, 2));
}

// The device record holds the device name's decimal digits as hex digits, high byte second.
std::string DeviceNameOf(std::uint8_t first, std::uint8_t second) {
    char digits[5];
    std::snprintf(digits, sizeof digits, "%02X%02X", second, first);
    unsigned value = 0;
    for (const char* p = digits; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            throw HexError(ErrorInHexFile);
        value = value * 10 + static_cast<unsigned>(*p - '0');
    }
    return std::to_string(value);
}

std::optional<std::uint8_t> ReadRecords(std::istream& in, app::Workspace& ws) {
    const Core core = CoreOf(ws.Device);
    // 0x0FFD-0x0FFF are program memory on the 4K-word parts of the 14-bit core.
    const unsigned lastDataWord = core == Core::Bits14 ? LastDataWord14 : LastDataWord12;
    std::optional<std::uint8_t> config;
    std::string line;
    while (ReadLine(in, line, MaxHexLine)) {
        if (line.size() < 9 || line[0] != ':' || line.compare(7, 2, "00") != 0)
            continue; // only data records count; the end record does not stop the reading
        const unsigned count = HexField(line, 2, 2);
        const unsigned byteAddress = HexField(line, 4, 4);
        // Words start at even byte addresses; an odd one is a word address (INHX16).
        if (byteAddress % 2 != 0)
            throw HexError(ErrorNotInhx8m);
        const unsigned word = byteAddress / 2u;
        if (word <= lastDataWord) {
            if (count % 2 != 0)
                throw HexError(ErrorInHexFile);
            for (unsigned i = 0; i < count / 2; ++i) {
                const unsigned low = DataByte(line, count, 2 * i);
                const unsigned high = DataByte(line, count, 2 * i + 1);
                const unsigned value = low | high << 8;
                // Wider than the core's instructions: high byte first, as INHX16 has it.
                if ((core == Core::Bits12 && value > WordMask12) ||
                    (core == Core::Bits14 && value > WordMask14))
                    throw HexError(ErrorNotInhx8m);
                ws.ProgramImage.at(word + i).Instruction = static_cast<std::uint16_t>(value);
            }
        } else if ((word == ConfigWord12 && core != Core::Bits14) ||
                   (word == ConfigWord14 && core != Core::Bits12)) {
            config = DataByte(line, count, 0);
        } else if (word == DeviceRecordWord) {
            ws.Config.DeviceName = DeviceNameOf(DataByte(line, count, 0), DataByte(line, count, 1));
        }
        // Any other place (ID locations, data EEPROM, ...) is not part of the image.
    }
    return config;
}

} // namespace

std::string ProgramFileName(const app::Workspace& ws) {
    const bool obj = ws.OtherFileKind == app::OtherFile::Obj ||
                     (ws.OtherFileKind == app::OtherFile::None && ws.Config.SourceType == 0);
    return SiblingFile(ws.SourceFileName, obj ? ".OBJ" : ".HEX");
}

app::ResultOf<std::optional<std::uint8_t>> ReadHexRecords(std::istream& in, app::Workspace& ws) {
    try {
        return app::ResultOf<std::optional<std::uint8_t>>::Success(ReadRecords(in, ws));
    } catch (const HexError& error) {
        return app::ResultOf<std::optional<std::uint8_t>>::Failure(error.what());
    }
}

app::Result LoadHexFile(app::Workspace& ws, app::SettingsStore& settings, UiPort& ui) {
    for (app::ProgramWord& entry : ws.ProgramImage) {
        entry.Instruction = app::NoInstruction;
        entry.Breakpoint = 0;
    }
    const std::string path = ProgramFileName(ws);
    std::ifstream in;
    if (!OpenRegularFile(path, in)) {
        const std::string problem = app::FileProblem(path);
        return app::Result::Failure(problem.empty() ? path + ": cannot be read!" : problem);
    }
    const auto read = ReadHexRecords(in, ws);
    if (!read) {
        if (read.Message == ErrorNotInhx8m) {
            // The status line cannot hold what to do about it.
            ui.Beep(BeepKind::Warning);
            ui.MessageBox(path + ": " + read.Message, {}, MessageIcon::Error, MessageButtons::Ok);
        }
        return app::Result::Failure(path + ": " + read.Message);
    }
    if (in.bad())
        return app::Result::Failure(path + ": cannot be read!");
    const std::optional<std::uint8_t> config = *read.Value;
    if (!config) {
        ui.SetStatus(FuseSettingsNotFound, StatusColour::Normal);
        return app::Result::Success();
    }
    app::Result written;
    if (ws.Config.SourceType == 0)
        written = settings.WriteText("DEVICE", ws.Config.DeviceName);
    if (ws.Device.WatchdogOption == app::WatchdogAtBit3) {
        // Oscillator in bits 0-2 (LP, XT, HS, then four RC choices), watchdog in bit 3.
        ws.Config.Osc = static_cast<std::uint8_t>(std::min(*config & 7, 3));
        ws.Config.Wdt = (*config >> 3 & 1) != 0;
    } else {
        ws.Config.Osc = *config & 3;
        ws.Config.Wdt = (*config >> 2 & 1) != 0;
    }
    written = app::FirstFailure(written, settings.WriteText("OSC", std::to_string(ws.Config.Osc)));
    written = app::FirstFailure(written, settings.WriteText("WDT", ws.Config.Wdt ? "1" : "0"));
    // The values are in force for this session either way.
    app::ReportSettingsWrite(ui, written);
    return app::Result::Success();
}

} // namespace orb::loaders
