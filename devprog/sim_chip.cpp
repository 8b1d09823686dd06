#include "devprog/sim_chip.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "devprog/chip_list.h"
#include "devprog/hex_text.h"
#include "devprog/host_files.h"

namespace devprog {

uint16_t SimChip::WidthMask(uint16_t location) const {
    if (location >= SimDataBase)
        return 0x00FF;
    bool twelveBit = Family == SimFamily::Parallel12 || Family == SimFamily::Serial12;
    return twelveBit ? 0x0FFF : 0x3FFF;
}

uint16_t* SimChip::Cell(uint16_t location) {
    if (location < SimProgramSize)
        return &Program[location];
    if (location >= SimConfigBase && location < SimConfigBase + Config.size())
        return &Config[location - SimConfigBase];
    if (location >= SimDataBase && location < SimDataBase + SimDataSize)
        return &Data[location - SimDataBase];
    return nullptr;
}

void SimChip::SetSerial12Words(uint16_t words) {
    if (Words != 0 || words == 0 || words > SimProgramSize)
        return;
    Words = words;
    if ((Program[words - 1] & 0x0FFF) == 0x0FFF)
        Program[words - 1] = static_cast<uint16_t>(0xF000 | (Calibration & 0x0FFF));
}

bool SimChip::SetDevice(std::string_view name) {
    auto index = FindChipByName(name);
    if (!index)
        return false;
    const ChipEntry& entry = ChipList[*index];
    Device = entry.ChipName;
    Erasable = (entry.ChipFlags & DataEeprom) != 0;
    if (entry.ChipFlags & Core14) {
        Family = SimFamily::Serial14;
    } else if (entry.ChipFlags & Serial12) {
        Family = SimFamily::Serial12;
        SetSerial12Words(entry.ChipWords);
    } else {
        Family = SimFamily::Parallel12;
    }
    return true;
}

void SimSwitches::OverrideWith(const SimSwitches& later) {
    Absent = Absent || later.Absent;
    if (later.FailAt)
        FailAt = later.FailAt;
    if (later.StopAfter)
        StopAfter = later.StopAfter;
    if (later.Device)
        Device = later.Device;
}

namespace {

std::optional<uint32_t> ParseNumber(std::string_view text, int base) {
    uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<uint16_t> ParseHexWord(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    auto v = ParseNumber(text, 16);
    if (!v || *v > 0xFFFF)
        return std::nullopt;
    return static_cast<uint16_t>(*v);
}

const char* FamilyName(SimFamily family) {
    switch (family) {
    case SimFamily::Parallel12:
        return "parallel12";
    case SimFamily::Serial12:
        return "serial12";
    case SimFamily::Serial14:
        return "serial14";
    default:
        return "unknown";
    }
}

// Words written as hexadecimal numbers separated by spaces.
bool ParseWordList(std::string_view text, uint16_t* out, std::size_t max, std::size_t& count) {
    count = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == ' ') {
            ++pos;
            continue;
        }
        std::size_t end = text.find(' ', pos);
        if (end == std::string_view::npos)
            end = text.size();
        auto word = ParseHexWord(text.substr(pos, end - pos));
        if (!word || count >= max)
            return false;
        out[count++] = *word;
        pos = end;
    }
    return true;
}

using Json = nlohmann::ordered_json;

// The largest chip file read: a full part takes some 50 kB.
constexpr std::size_t MaxChipFileBytes = 1 << 20;

class ChipFileReader {
public:
    ChipFileReader(const Json& root, SimChip& chip, SimSwitches& switches)
        : root_(root), chip_(chip), switches_(switches) {}

    Outcome Read() {
        if (!root_.is_object())
            return Outcome::Failure("the file does not hold a JSON object");
        if (!Family() || !Erasable() || !Words() || !Calibration() || !Device() || !Program() ||
            !Fixed("config", chip_.Config.data(), chip_.Config.size()) ||
            !Fixed("data", chip_.Data.data(), chip_.Data.size()) || !Switches())
            return Outcome::Failure(error_);
        return Outcome::Success();
    }

private:
    bool Fail(std::string message) {
        error_ = std::move(message);
        return false;
    }
    // The member of that name when present and not null; ok turns false for another type.
    const Json* Member(const char* key, Json::value_t type, bool& ok) {
        ok = true;
        auto found = root_.find(key);
        if (found == root_.end() || found->is_null())
            return nullptr;
        const bool number = type == Json::value_t::number_float;
        if (number ? !found->is_number() : found->type() != type) {
            ok = Fail(std::string("\"") + key + "\" has the wrong type");
            return nullptr;
        }
        return &*found;
    }
    const std::string* Text(const char* key, bool& ok) {
        const Json* v = Member(key, Json::value_t::string, ok);
        return v ? v->get_ptr<const std::string*>() : nullptr;
    }
    bool Family() {
        bool ok;
        const std::string* v = Text("family", ok);
        if (!v)
            return ok;
        for (SimFamily f :
             {SimFamily::Unknown, SimFamily::Parallel12, SimFamily::Serial12, SimFamily::Serial14})
            if (*v == FamilyName(f)) {
                chip_.Family = f;
                return true;
            }
        return Fail("\"family\" must be unknown, parallel12, serial12 or serial14");
    }
    bool Erasable() {
        bool ok;
        if (const Json* v = Member("erasable", Json::value_t::boolean, ok))
            chip_.Erasable = v->get<bool>();
        return ok;
    }
    bool Words() {
        bool ok;
        if (const Json* v = Member("words", Json::value_t::number_float, ok)) {
            const double words = v->get<double>();
            if (words < 0 || words > SimProgramSize || words != std::floor(words))
                return Fail("\"words\" must be a whole number from 0 to 8192");
            chip_.Words = static_cast<uint16_t>(words);
        }
        return ok;
    }
    bool Calibration() {
        bool ok;
        if (const std::string* v = Text("calibration", ok)) {
            auto word = ParseHexWord(*v);
            if (!word)
                return Fail("\"calibration\" must be a hexadecimal word");
            chip_.Calibration = *word;
        }
        return ok;
    }
    bool Device() {
        bool ok;
        const std::string* v = Text("device", ok);
        if (!v)
            return ok;
        chip_.Device = *v;
        // A device name describes a part whose family the file does not give yet.
        if (chip_.Family == SimFamily::Unknown && !chip_.SetDevice(*v))
            return Fail("\"device\" names no device of the list: " + *v);
        return true;
    }
    bool Program() {
        bool ok;
        const Json* v = Member("program", Json::value_t::object, ok);
        if (!v)
            return ok;
        for (const auto& [key, row] : v->items()) {
            auto address = ParseHexWord(key);
            std::size_t count = 0;
            if (!address || *address >= SimProgramSize || !row.is_string())
                return Fail("\"program\" row \"" + key + "\" is not an address below 2000");
            std::size_t room = SimProgramSize - *address;
            if (!ParseWordList(row.get<std::string>(), &chip_.Program[*address], room, count))
                return Fail("\"program\" row \"" + key + "\" holds a bad word");
        }
        return true;
    }
    bool Fixed(const char* key, uint16_t* out, std::size_t size) {
        bool ok;
        const std::string* v = Text(key, ok);
        if (!v)
            return ok;
        std::size_t count = 0;
        if (!ParseWordList(*v, out, size, count))
            return Fail(std::string("\"") + key + "\" holds a bad word or too many words");
        return true;
    }
    bool Switches() {
        bool ok;
        if (const Json* v = Member("absent", Json::value_t::boolean, ok))
            switches_.Absent = v->get<bool>();
        if (!ok)
            return false;
        if (const std::string* v = Text("fail", ok)) {
            switches_.FailAt = ParseHexWord(*v);
            if (!switches_.FailAt)
                return Fail("\"fail\" must be a hexadecimal location");
        }
        if (!ok)
            return false;
        if (const Json* v = Member("stop_after", Json::value_t::number_float, ok)) {
            const double words = v->get<double>();
            if (words < 0 || words > 4e9 || words != std::floor(words))
                return Fail("\"stop_after\" must be a word count");
            switches_.StopAfter = static_cast<uint32_t>(words);
        }
        return ok;
    }

    const Json& root_;
    SimChip& chip_;
    SimSwitches& switches_;
    std::string error_;
};

// The parser's reason without its exception prefix: "line 3, column 5: syntax error ...".
std::string ParseErrorText(const Json::parse_error& error) {
    std::string text = error.what();
    const std::string marker = "parse error at ";
    auto at = text.find(marker);
    return at == std::string::npos ? text : text.substr(at + marker.size());
}

std::string WordList(const uint16_t* words, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += (i ? " " : "") + HexText(words[i], 4);
    return out;
}

} // namespace

Outcome ParseSimSwitches(std::string_view text, SimSwitches& switches) {
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find(':', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view item = text.substr(pos, end - pos);
        std::string_view value = item.substr(
            item.find('=') == std::string_view::npos ? item.size() : item.find('=') + 1);
        if (item == "absent") {
            switches.Absent = true;
        } else if (item.starts_with("fail=")) {
            switches.FailAt = ParseHexWord(value);
            if (!switches.FailAt)
                return Outcome::Failure("fail= takes a hexadecimal location");
        } else if (item.starts_with("stop=")) {
            switches.StopAfter = ParseNumber(value, 10);
            if (!switches.StopAfter)
                return Outcome::Failure("stop= takes a number of words");
        } else if (item.starts_with("device=")) {
            if (!FindChipByName(value))
                return Outcome::Failure("device= names no device of the list");
            switches.Device = std::string(value);
        } else if (!item.empty()) {
            return Outcome::Failure("unknown switch " + std::string(item));
        }
        pos = end + 1;
    }
    return Outcome::Success();
}

Outcome LoadChipFile(const std::string& path, SimChip& chip, SimSwitches& switches) {
    std::string text;
    Outcome read = ReadWholeFile(path, text, MaxChipFileBytes, "larger than a chip file can be");
    if (!read.Ok)
        return Outcome::Failure(path + ": " + read.Message);
    Json root;
    try {
        root = Json::parse(text);
    } catch (const Json::parse_error& error) {
        return Outcome::Failure(path + ": " + ParseErrorText(error));
    }
    Outcome loaded = ChipFileReader(root, chip, switches).Read();
    if (!loaded.Ok)
        return Outcome::Failure(path + ": " + loaded.Message);
    return loaded;
}

Outcome SaveChipFile(const std::string& path, const SimChip& chip, const SimSwitches& switches) {
    Json file = Json::object();
    if (!chip.Device.empty())
        file["device"] = chip.Device;
    file["family"] = FamilyName(chip.Family);
    file["erasable"] = chip.Erasable ? Json(*chip.Erasable) : Json(nullptr);
    file["words"] = chip.Words;
    file["calibration"] = HexText(chip.Calibration, 4);
    file["config"] = WordList(chip.Config.data(), chip.Config.size());
    file["data"] = WordList(chip.Data.data(), chip.Data.size());
    Json program = Json::object();
    for (std::size_t row = 0; row < SimProgramSize; row += 8) {
        bool blank = true;
        for (std::size_t i = row; i < row + 8; ++i)
            blank = blank && chip.Program[i] == 0xFFFF;
        if (!blank)
            program[HexText(static_cast<unsigned>(row), 4)] = WordList(&chip.Program[row], 8);
    }
    file["program"] = std::move(program);
    file["absent"] = switches.Absent;
    file["fail"] = switches.FailAt ? Json(HexText(*switches.FailAt, 4)) : Json(nullptr);
    file["stop_after"] = switches.StopAfter ? Json(*switches.StopAfter) : Json(nullptr);
    // A name that is not UTF-8 is written with replacement characters rather than refused.
    const std::string text = file.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    Outcome saved = ReplaceFile(path, text);
    if (!saved.Ok)
        return Outcome::Failure(path + ": " + saved.Message);
    return saved;
}

} // namespace devprog
