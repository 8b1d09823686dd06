#include "devprog/chip_list.h"

#include <cctype>

namespace devprog {

const std::array<ChipEntry, ChipCount> ChipList = {{
    {"52", 0x0052, 384, 0x000, 0x000B},   {"54", 0x0054, 512, 0x100, 0x000F},
    {"54a", 0x054A, 512, 0x100, 0x000F},  {"55", 0x0055, 512, 0x100, 0x000F},
    {"56", 0x0056, 1024, 0x100, 0x000F},  {"57", 0x0057, 2048, 0x100, 0x000F},
    {"58", 0x0058, 2048, 0x100, 0x000F},  {"58a", 0x058A, 2048, 0x100, 0x000F},
    {"61", 0x0061, 1024, 0x109, 0x001F},  {"62", 0x0062, 2048, 0x90C, 0x003F},
    {"62a", 0x062A, 2048, 0xF0F, 0x3F7F}, {"63", 0x0063, 4096, 0xF0F, 0x3F7F},
    {"64", 0x0064, 2048, 0x90C, 0x003F},  {"64a", 0x064A, 2048, 0xF0F, 0x3F7F},
    {"65", 0x0065, 4096, 0x90C, 0x003F},  {"65a", 0x065A, 4096, 0xF0F, 0x3F7F},
    {"71", 0x0071, 1024, 0x109, 0x001F},  {"72", 0x0072, 2048, 0xF0F, 0x3F7F},
    {"73", 0x0073, 4096, 0x90C, 0x003F},  {"73a", 0x073A, 4096, 0xF0F, 0x3F7F},
    {"74", 0x0074, 4096, 0x90C, 0x003F},  {"74a", 0x074A, 4096, 0xF0F, 0x3F7F},
    {"f83", 0x0F83, 512, 0x38A, 0x3FFF},  {"f84", 0x0F84, 1024, 0x38A, 0x3FFF},
    {"84", 0x0084, 1024, 0x189, 0x001F},  {"508", 0x0508, 512, 0x910, 0x001F},
    {"509", 0x0509, 1024, 0x910, 0x001F}, {"554", 0x0554, 512, 0x30D, 0x3F3F},
    {"556", 0x0556, 1024, 0x30E, 0x3F3F}, {"558", 0x0558, 2048, 0x30F, 0x3F3F},
    {"620", 0x0620, 512, 0x70D, 0x3F7F},  {"621", 0x0621, 1024, 0x70E, 0x3F7F},
    {"622", 0x0622, 2048, 0x70F, 0x3F7F}, {"710", 0x0710, 512, 0x70B, 0x3FFF},
    {"711", 0x0711, 1024, 0x70B, 0x3FFF}, {"923", 0x0923, 4096, 0xB0F, 0x3F3F},
    {"924", 0x0924, 4096, 0xB0F, 0x3F3F}, {"14k", 0x0014, 4032, 0xB2A, 0x1E3D},
    {"14kc", 0x014C, 64, 0x848, 0x0042},
}};

std::optional<std::size_t> FindChip(uint16_t code) {
    for (std::size_t i = 0; i < ChipList.size(); ++i)
        if (ChipList[i].ChipCode == code)
            return i;
    return std::nullopt;
}

std::optional<std::size_t> FindChipByName(std::string_view name) {
    for (std::size_t i = 0; i < ChipList.size(); ++i) {
        std::string_view chip = ChipList[i].ChipName;
        if (chip.size() != name.size())
            continue;
        bool same = true;
        for (std::size_t k = 0; k < chip.size() && same; ++k)
            same = std::tolower(static_cast<unsigned char>(name[k])) == chip[k];
        if (same)
            return i;
    }
    return std::nullopt;
}

} // namespace devprog
