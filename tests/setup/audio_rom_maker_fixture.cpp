#include "setup/audio_rom_maker.h"

#include "setup/audio_rom_check.h"

#include <array>

namespace tvl::test {

namespace {

// Reflected CRC-32 table, for making test ROMs with a chosen checksum.
std::array<std::uint32_t, 256> crc_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

}  // namespace

// 2 MiB of data whose CRC-32 is `crc`: the last four bytes are chosen so.
std::string rom_with_crc(std::uint32_t crc, unsigned seed) {
    static const auto table = crc_table();
    std::string data(audio_rom_size, '\0');
    for (std::size_t i = 0; i + 4 < data.size(); ++i) data[i] = static_cast<char>((i * (seed + 3)) >> 4);
    std::uint32_t reg = 0xffffffffu;
    for (std::size_t i = 0; i + 4 < data.size(); ++i) {
        reg = (reg >> 8) ^ table[(reg ^ static_cast<std::uint8_t>(data[i])) & 0xff];
    }
    std::array<std::uint8_t, 4> index{};
    std::uint32_t target = crc ^ 0xffffffffu;
    for (int k = 3; k >= 0; --k) {
        for (std::uint32_t i = 0; i < 256; ++i) {
            if ((table[i] >> 24) == (target >> 24)) {
                index[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(i);
                target = (target ^ table[i]) << 8;
                break;
            }
        }
    }
    for (std::size_t k = 0; k < 4; ++k) {
        data[data.size() - 4 + k] = static_cast<char>((reg ^ index[k]) & 0xff);
        reg = (reg >> 8) ^ table[index[k]];
    }
    return data;
}

std::string first_game_rom(std::size_t socket) {
    return rom_with_crc(audio_rom_checksums()[socket].first_game_crc, static_cast<unsigned>(socket));
}
std::string predecessor_rom(std::size_t socket) {
    return rom_with_crc(audio_rom_checksums()[socket].predecessor_crc, static_cast<unsigned>(socket + 10));
}

}  // namespace tvl::test
