#include "devprog/hex_file.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "devprog/chip_image.h"
#include "devprog/chip_list.h"
#include "devprog/hex_text.h"
#include "devprog/host_files.h"

namespace devprog {

namespace {

constexpr const char* FormatError = "INTEL FORMAT ERROR!";

// Reads records from text that arrives in parts (one file buffer at a time); every byte is
// two hexadecimal digits, which may straddle two parts.
class RecordReader {
public:
    // next fills its argument with the following part, empty at the end; its failure ends
    // the reading and is kept in ReadError.
    using Source = std::function<Outcome(std::string_view&)>;
    explicit RecordReader(Source next) : next_(std::move(next)) {}

    // Moves past everything up to and including the next ":"; false at the end of the text.
    bool NextRecord() {
        for (int c = Char(); c >= 0; c = Char())
            if (c == ':')
                return true;
        return false;
    }
    std::optional<uint8_t> Byte() {
        int hi = HexValue(static_cast<char>(Char()));
        int lo = HexValue(static_cast<char>(Char()));
        if (hi < 0 || lo < 0)
            return std::nullopt;
        return static_cast<uint8_t>(hi * 16 + lo);
    }
    const Outcome& ReadError() const { return error_; }

private:
    // The next character, or -1 at the end of the text or after a read error.
    int Char() {
        while (pos_ >= part_.size()) {
            if (ended_)
                return -1;
            error_ = next_(part_);
            pos_ = 0;
            if (!error_.Ok || part_.empty()) {
                ended_ = true;
                return -1;
            }
        }
        return static_cast<unsigned char>(part_[pos_++]);
    }

    Source next_;
    std::string_view part_;
    std::size_t pos_ = 0;
    bool ended_ = false;
    Outcome error_ = Outcome::Success();
};

void SetByte(uint16_t& word, uint16_t address, uint8_t value) {
    if (address & 1)
        word = static_cast<uint16_t>((word & 0x00FF) | (value << 8));
    else
        word = static_cast<uint16_t>((word & 0xFF00) | value);
}

struct LoadState {
    std::array<uint16_t, DataEepromWords> Eeprom{};
    int DeviceCodeBytes = 0;
};

void StoreByte(Session& session, LoadState& state, uint16_t address, uint8_t value) {
    ChipImage& image = session.Image;
    if (address <= 0x1FFF)
        SetByte(image.ImageWords[address / 2], address, value);
    else if (address >= 0x4000 && address <= 0x4007)
        SetByte(image.ImageIds[(address - 0x4000) / 2], address, value);
    else if (address == 0x400E || address == 0x400F)
        SetByte(image.ImageFuses, address, value);
    else if (address >= 0x4200 && address <= 0x427F)
        SetByte(state.Eeprom[(address - 0x4200) / 2], address, value);
    else if (address >= 0xFFFE) {
        SetByte(image.ImageChipCode, address, value);
        ++state.DeviceCodeBytes;
    }
}

std::string HexByte(unsigned value) {
    return HexText(value, 2);
}

// One data record of words written low byte first, each byte masked.
void AppendRecord(std::string& out, uint16_t address, const uint16_t* words, std::size_t count,
                  uint8_t lowMask, uint8_t highMask) {
    unsigned sum = static_cast<unsigned>(count * 2) + (address >> 8) + (address & 0xFF);
    out += ':' + HexByte(static_cast<unsigned>(count * 2)) + HexByte(address >> 8) +
           HexByte(address & 0xFF) + "00";
    for (std::size_t i = 0; i < count; ++i) {
        unsigned lo = words[i] & lowMask;
        unsigned hi = (words[i] >> 8) & highMask;
        out += HexByte(lo) + HexByte(hi);
        sum += lo + hi;
    }
    out += HexByte((0x100 - (sum & 0xFF)) & 0xFF) + "\r\n";
}

// The load from records that arrive in parts; a read error is reported as such.
Outcome ParseHexRecords(Session& session, RecordReader::Source next) {
    uint16_t remembered = session.Image.ImageChipCode;
    ClearImage(session);
    session.MemoryCursor = 0;
    session.MemoryTop = 0;
    session.DeviceCodeLoaded = false;
    LoadState state;
    RecordReader reader(std::move(next));
    auto fail = [&session, &reader]() {
        ClearImage(session);
        return reader.ReadError().Ok ? Outcome::Failure(FormatError) : reader.ReadError();
    };

    while (reader.NextRecord()) {
        std::array<uint8_t, 4> head{};
        for (auto& b : head) {
            auto v = reader.Byte();
            if (!v)
                return fail();
            b = *v;
        }
        unsigned sum = head[0] + head[1] + head[2] + head[3];
        std::array<uint8_t, 255> data{};
        for (unsigned i = 0; i < head[0]; ++i) {
            auto v = reader.Byte();
            if (!v)
                return fail();
            data[i] = *v;
            sum += *v;
        }
        auto checksum = reader.Byte();
        if (!checksum || ((sum + *checksum) & 0xFF) != 0)
            return fail();
        if (head[3] == 1)
            break;
        if (head[3] != 0)
            continue;
        uint16_t address = static_cast<uint16_t>((head[1] << 8) | head[2]);
        for (unsigned i = 0; i < head[0]; ++i, ++address)
            StoreByte(session, state, address, data[i]);
    }
    if (!reader.ReadError().Ok)
        return fail();

    session.DeviceCodeLoaded = state.DeviceCodeBytes == 2;
    session.LoadedDeviceCode = session.Image.ImageChipCode;
    if (!session.DeviceCodeLoaded)
        session.Image.ImageChipCode = remembered;
    SelectChip(session, session.Image.ImageChipCode);
    if (session.Chip.Has(DataEeprom))
        for (std::size_t i = 0; i < DataEepromWords; ++i)
            session.Image.ImageWords[session.Chip.ChipWords + i] = state.Eeprom[i];
    return Outcome::Success();
}

} // namespace

Outcome ParseHexText(Session& session, std::string_view text) {
    return ParseHexRecords(session, [text, given = false](std::string_view& part) mutable {
        part = given ? std::string_view() : text;
        given = true;
        return Outcome::Success();
    });
}

std::string FormatHexText(const Session& session) {
    const ChipImage& image = session.Image;
    const CurrentChip& chip = session.Chip;
    std::string out;
    uint8_t highMask = chip.Has(Core14) ? 0x3F : 0x0F;
    for (uint16_t w = 0; w + 8 <= chip.ChipWords; w += 8)
        AppendRecord(out, static_cast<uint16_t>(w * 2), &image.ImageWords[w], 8, 0xFF, highMask);
    AppendRecord(out, 0x4000, image.ImageIds.data(), 4, 0x7F, 0x00);
    AppendRecord(out, 0x400E, &image.ImageFuses, 1, chip.ChipFuseMask & 0xFF,
                 chip.ChipFuseMask >> 8);
    if (chip.Has(DataEeprom))
        for (uint16_t w = 0; w < DataEepromWords; w += 8)
            AppendRecord(out, static_cast<uint16_t>(0x4200 + w * 2),
                         &image.ImageWords[chip.ChipWords + w], 8, 0xFF, 0x00);
    AppendRecord(out, 0xFFFE, &image.ImageChipCode, 1, 0xFF, 0xFF);
    out += ":00000001FF\r\n";
    return out;
}

Outcome ReadHexFile(Session& session) {
    FileChunks file;
    Outcome opened = file.Open(ResolveName(session.FileName()));
    if (!opened.Ok) {
        ClearImage(session);
        return opened;
    }
    return ParseHexRecords(session, [&file](std::string_view& part) { return file.Next(part); });
}

Outcome WriteHexFile(const Session& session) {
    return ReplaceFile(ResolveName(session.FileName()), FormatHexText(session));
}

} // namespace devprog
