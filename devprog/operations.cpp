#include "devprog/operations.h"

#include "devprog/chip_list.h"
#include "devprog/hex_text.h"
#include "devprog/wire_coding.h"

namespace devprog {

namespace {

// Entry 0, the "52", has 128 locations between its program words and its ID words.
constexpr uint16_t Gap52 = 128;
constexpr uint16_t CalibrationSkips = CalibrationBase;

bool IsParallel(const CurrentChip& chip) {
    return !chip.Has(Core14) && !chip.Has(Serial12);
}
uint16_t GapAfterProgram(const CurrentChip& chip) {
    return chip.Index == 0 ? Gap52 : 0;
}
uint16_t Negated(unsigned count) {
    return static_cast<uint16_t>(0x10000 - count);
}

// One operation's words on the link. The first word without answer, or the first word the
// programmer reports as failed, ends the operation: everything after it is not sent.
class Stream {
public:
    Stream(ProgrammerLink& link, bool parallel) : link_(link), parallel_(parallel) {}

    bool Ok() const { return result_.Status == OpStatus::Done; }
    ProgramOutcome Result() const { return result_; }

    // A word read and dropped.
    void Sync() { Receive(); }
    void Send(uint16_t word) {
        if (Ok() && !link_.SendWord(word))
            result_.Status = OpStatus::NotFound;
    }
    uint16_t Receive() {
        if (!Ok())
            return 0;
        auto word = link_.ReceiveWord();
        if (!word) {
            result_.Status = OpStatus::NotFound;
            return 0;
        }
        return parallel_ ? DecodeParallel(*word) : DecodeSerial(*word);
    }
    void Mask(uint16_t mask) { Send(parallel_ ? EncodeParallel(mask) : EncodeSerial(mask)); }
    void Skip() { Send(parallel_ ? ParallelSkip : SerialSkip); }
    void End() { Send(parallel_ ? ParallelEnd : SerialEnd); }
    void Data(uint16_t value, FailLocation where) {
        Send(parallel_ ? static_cast<uint16_t>(EncodeParallel(value) | ParallelDataMark)
                       : EncodeSerial(value));
        if (!Ok())
            return;
        switch (link_.PollStatus()) {
        case PollResult::NoAnswer:
            result_.Status = OpStatus::NotFound;
            break;
        case PollResult::Failure:
            result_.Status = OpStatus::Failure;
            result_.Location = where;
            break;
        case PollResult::Programmed:
            break;
        }
    }
    // A program word: skipped when it holds all ones, else programmed.
    void Word(uint16_t value, uint16_t ones, uint16_t index) {
        if (value == ones)
            Skip();
        else
            Data(value, {FailLocation::Area::ProgramWord, index});
    }

private:
    ProgrammerLink& link_;
    bool parallel_;
    ProgramOutcome result_;
};

void ReadTwelveBit(Session& session, Stream& s, uint16_t command, uint16_t idMask) {
    const CurrentChip& chip = session.Chip;
    ReadbackImage& rb = session.Readback;
    const uint16_t gap = GapAfterProgram(chip);
    s.Sync();
    s.Send(command);
    s.Send(Negated(chip.ChipWords + gap + 5u));
    rb.Fuses = s.Receive();
    for (uint16_t i = 0; i < chip.ChipWords; ++i)
        rb.Words[i] = s.Receive() & 0x0FFF;
    for (uint16_t i = 0; i < gap; ++i)
        s.Receive();
    for (auto& id : rb.Ids)
        id = s.Receive() & idMask;
}

void ReadFourteenBit(Session& session, Stream& s) {
    const CurrentChip& chip = session.Chip;
    ReadbackImage& rb = session.Readback;
    s.Sync();
    s.Send(CmdReadProgram);
    if (chip.Has(CalibrationArea)) {
        s.Send(Negated(ImageCapacity));
        for (uint16_t i = 0; i < CalibrationSkips; ++i)
            s.Receive();
    } else {
        s.Send(Negated(chip.ChipWords));
    }
    for (uint16_t i = 0; i < chip.ChipWords; ++i)
        rb.Words[i] = s.Receive();
    s.Sync();
    s.Send(CmdReadConfig);
    s.Send(Negated(8));
    for (auto& id : rb.Ids)
        id = s.Receive();
    for (int i = 0; i < 3; ++i)
        s.Receive();
    rb.Fuses = s.Receive();
    if (chip.Has(DataEeprom)) {
        s.Sync();
        s.Send(CmdReadData);
        s.Send(Negated(DataEepromWords));
        for (uint16_t i = 0; i < DataEepromWords; ++i)
            rb.Words[chip.ChipWords + i] = s.Receive();
    }
}

void ProgramTwelveBit(Session& session, Stream& s) {
    const CurrentChip& chip = session.Chip;
    const auto& words = session.Image.ImageWords;
    const bool serial = chip.Has(Serial12);
    const uint16_t n = chip.ChipWords;
    s.Sync();
    s.Send(serial ? CmdProgramWords : CmdProgramParallel);
    s.Mask(0x0FFF);
    s.Skip(); // the configuration location is passed over
    for (uint16_t i = 0; i < n + GapAfterProgram(chip) && s.Ok(); ++i) {
        // The last word of a serial 12-bit part holds its oscillator calibration; it is only
        // written to a part whose calibration word is blank, and never with /D.
        bool keepCalibration =
            serial && i == n - 1 &&
            (session.Opts.NoEraseCheck || session.Readback.Words[n - 1] != 0x0FFF);
        if (i >= n || keepCalibration)
            s.Skip();
        else
            s.Word(words[i] & 0x0FFF, 0x0FFF, i);
    }
    for (uint16_t id : session.Image.ImageIds)
        s.Data(id & 0x000F, {FailLocation::Area::Ids, 0});
    s.End();
}

void ProgramFourteenBit(Session& session, Stream& s) {
    const CurrentChip& chip = session.Chip;
    const auto& words = session.Image.ImageWords;
    const bool eeprom = chip.Has(DataEeprom);
    s.Sync();
    if (eeprom) {
        s.Send(CmdBulkErase);
        s.Send(0x0000);
        s.Sync();
        s.Send(CmdProgramWordsEeprom);
    } else {
        s.Send(CmdProgramWords);
    }
    s.Mask(0x3FFF);
    if (chip.Has(CalibrationArea))
        for (uint16_t i = 0; i < CalibrationSkips && s.Ok(); ++i)
            s.Skip();
    for (uint16_t i = 0; i < chip.ChipWords && s.Ok(); ++i)
        s.Word(words[i] & 0x3FFF, 0x3FFF, i);
    s.End();
    if (chip.Has(CalibrationArea))
        return;
    s.Sync();
    if (eeprom) {
        s.Send(CmdProgramData);
        s.Mask(0x00FF);
        for (uint16_t k = 0; k < DataEepromWords && s.Ok(); ++k)
            s.Data(words[chip.ChipWords + k] & 0x00FF, {FailLocation::Area::DataByte, k});
        s.End();
        s.Sync();
        s.Send(CmdProgramConfigEeprom);
    } else {
        s.Send(CmdProgramIds);
    }
    s.Mask(0x007F);
    for (uint16_t id : session.Image.ImageIds)
        s.Data(static_cast<uint16_t>(0x3F80 | (id & 0x7F)), {FailLocation::Area::Ids, 0});
    s.End();
}

} // namespace

OpStatus ReadChip(Session& session, ProgrammerLink& link) {
    if (!link.FindProgrammer())
        return OpStatus::NotFound;
    const CurrentChip& chip = session.Chip;
    Stream s(link, IsParallel(chip));
    if (IsParallel(chip))
        ReadTwelveBit(session, s, CmdReadParallel, 0x0FFF);
    else if (chip.Has(Serial12))
        ReadTwelveBit(session, s, CmdReadProgram, 0x000F);
    else
        ReadFourteenBit(session, s);
    return s.Ok() ? OpStatus::Done : OpStatus::NotFound;
}

ProgramOutcome ProgramMemories(Session& session, ProgrammerLink& link) {
    if (!link.FindProgrammer())
        return {OpStatus::NotFound, {}};
    Stream s(link, IsParallel(session.Chip));
    if (session.Chip.Has(Core14))
        ProgramFourteenBit(session, s);
    else
        ProgramTwelveBit(session, s);
    return s.Result();
}

ProgramOutcome ProgramFuses(Session& session, ProgrammerLink& link) {
    if (!link.FindProgrammer())
        return {OpStatus::NotFound, {}};
    const CurrentChip& chip = session.Chip;
    const uint16_t mask = chip.ChipFuseMask;
    const uint16_t fuses =
        static_cast<uint16_t>(session.Image.ImageFuses | (chip.WordMask() ^ mask));
    Stream s(link, IsParallel(chip));
    s.Sync();
    if (IsParallel(chip))
        s.Send(CmdFusesParallel);
    else if (chip.Has(Serial12))
        s.Send(CmdFusesSerial12);
    else
        s.Send(chip.Has(DataEeprom) ? CmdProgramConfigEeprom : CmdFusesSerial14);
    s.Mask(mask);
    if (chip.Has(Core14))
        for (int i = 0; i < 7; ++i)
            s.Skip(); // ID locations and reserved words up to the configuration word
    s.Data(fuses, {FailLocation::Area::Fuses, 0});
    s.End();
    return s.Result();
}

EraseCheck ErasedPercent(const Session& session) {
    const CurrentChip& chip = session.Chip;
    const ReadbackImage& rb = session.Readback;
    const unsigned bits = chip.Has(Core14) ? 14 : 12;
    unsigned n = chip.ChipWords;
    unsigned ones = 0;
    if (chip.Has(Serial12)) {
        n -= 1;
        ones = 12; // the calibration word counts as erased
    }
    for (unsigned i = 0; i < n; ++i)
        ones += static_cast<unsigned>(__builtin_popcount(rb.Words[i] & chip.WordMask()));
    // A part of less than two words has no word to check but the calibration word.
    const unsigned all = (n * bits) / 16;
    const int percent = all == 0 ? 100 : static_cast<int>(((ones / 16) * 100) / all);
    if (percent != 100)
        return {false, percent};
    const uint16_t idMask = chip.IdMask();
    uint16_t ids = idMask;
    // The calibration area entry has no ID words of its own.
    if (!chip.Has(CalibrationArea))
        for (uint16_t id : rb.Ids)
            ids &= id & 0xFF & idMask;
    if (ids != idMask)
        return {false, 99};
    uint16_t fuses = rb.Fuses;
    if (!chip.Has(Core14))
        fuses |= 0x0003; // the oscillator bits count as erased
    if ((fuses & chip.ChipFuseMask) != chip.ChipFuseMask)
        return {false, 99};
    return {true, 100};
}

std::vector<Difference> CompareImage(const Session& session, bool withFuses) {
    const CurrentChip& chip = session.Chip;
    const ChipImage& image = session.Image;
    const ReadbackImage& rb = session.Readback;
    std::vector<Difference> list;
    const uint16_t fuseMask = chip.ChipFuseMask;
    if (withFuses && (image.ImageFuses & fuseMask) != (rb.Fuses & fuseMask))
        list.push_back({Difference::Kind::Fuses, 0,
                        static_cast<uint16_t>(image.ImageFuses & fuseMask),
                        static_cast<uint16_t>(rb.Fuses & fuseMask)});
    const uint16_t idMask = chip.IdMask();
    for (int i = 0; i < 4 && !chip.Has(CalibrationArea); ++i)
        if ((image.ImageIds[i] & idMask) != (rb.Ids[i] & idMask)) {
            list.push_back({Difference::Kind::Ids, 0, 0, 0});
            break;
        }
    const uint16_t mask = chip.WordMask();
    const uint16_t n = static_cast<uint16_t>(chip.ChipWords - (chip.Has(Serial12) ? 1 : 0));
    for (uint16_t i = 0; i < n; ++i)
        if ((image.ImageWords[i] & mask) != (rb.Words[i] & mask))
            list.push_back({Difference::Kind::ProgramWord, i,
                            static_cast<uint16_t>(image.ImageWords[i] & mask),
                            static_cast<uint16_t>(rb.Words[i] & mask)});
    if (chip.Has(DataEeprom))
        for (uint16_t k = 0; k < DataEepromWords; ++k) {
            uint16_t expected = image.ImageWords[chip.ChipWords + k] & 0xFF;
            uint16_t found = rb.Words[chip.ChipWords + k] & 0xFF;
            if (expected != found)
                list.push_back({Difference::Kind::DataByte, k, expected, found});
        }
    return list;
}

std::array<uint8_t, 4> IdCharacters(const CurrentChip& chip, const std::array<uint16_t, 4>& ids) {
    std::array<uint8_t, 4> out{};
    for (int i = 0; i < 4; ++i)
        out[i] = chip.Has(Core14) ? static_cast<uint8_t>(ids[i] & 0x7F)
                                  : static_cast<uint8_t>(HexChar(ids[i]));
    return out;
}

} // namespace devprog
