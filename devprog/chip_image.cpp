#include "devprog/chip_image.h"

#include "devprog/chip_list.h"

namespace devprog {

uint16_t CurrentChip::Limit() const {
    return static_cast<uint16_t>(ChipWords + (Has(DataEeprom) ? DataEepromWords : 0));
}

std::string Session::FileName() const {
    std::string name(HexFileName.begin(), HexFileName.end());
    return name.substr(0, name.find(' '));
}

void Session::SetFileName(std::string_view name) {
    HexFileName.fill(' ');
    for (std::size_t i = 0; i < name.size() && i < HexFileName.size(); ++i)
        HexFileName[i] = name[i];
}

void ClearImage(Session& session) {
    session.Image.ImageWords.fill(0xFFFF);
    session.Image.ImageIds.fill(0xFFFF);
    session.Image.ImageFuses = 0xFFFF;
    session.Image.ImageChipCode = 0xFFFF;
    SelectChip(session, 0xFFFF);
}

void SelectChip(Session& session, uint16_t code) {
    std::size_t index = 0;
    if (auto found = FindChip(code))
        index = *found;
    else
        session.Image.ImageChipCode = ChipList[0].ChipCode;
    const ChipEntry& entry = ChipList[index];
    session.Chip = CurrentChip{index, entry.ChipWords, entry.ChipFlags, entry.ChipFuseMask};
    uint16_t limit = session.Chip.Limit();
    if (session.MemoryCursor >= limit) {
        session.MemoryCursor = static_cast<uint16_t>(limit - 1);
        session.MemoryTop = static_cast<uint16_t>(session.MemoryCursor & ~0x3F);
    }
    NormaliseFuses(session);
}

namespace {

// Bits from..to (inclusive) set when `bit` is 1, cleared when it is 0.
uint16_t Spread(uint16_t fuses, int from, int to, bool bit) {
    for (int b = from; b <= to; ++b) {
        uint16_t m = static_cast<uint16_t>(1u << b);
        fuses = bit ? (fuses | m) : (fuses & ~m);
    }
    return fuses;
}

} // namespace

uint16_t NormaliseFuses(uint16_t fuses, int protectStyle) {
    const bool bit4 = (fuses & 0x10) != 0;
    switch (protectStyle) {
    case 2:
        return Spread(fuses & 0x3FFF, 5, 13, bit4);
    case 3:
        return Spread(Spread(fuses & 0x3FFF, 5, 5, bit4), 7, 13, bit4);
    case 4:
        return fuses & 0x003F;
    case 5:
        return Spread(Spread(fuses & 0x3FFF, 5, 5, bit4), 8, 13, bit4);
    case 6:
        if ((fuses & 0x30) == 0x20)
            fuses = static_cast<uint16_t>((fuses & ~0x30) | 0x10);
        [[fallthrough]];
    case 7: {
        uint16_t pair = (fuses >> 4) & 3;
        uint16_t copies = static_cast<uint16_t>((pair << 8) | (pair << 10) | (pair << 12));
        return static_cast<uint16_t>((fuses & 0x00FF) | copies);
    }
    default:
        return fuses;
    }
}

void NormaliseFuses(Session& session) {
    session.Image.ImageFuses =
        NormaliseFuses(session.Image.ImageFuses, ProtectStyle(session.Chip.ChipFlags));
}

} // namespace devprog
