#include "setup/audio_rom_maker.h"

#include "setup/audio_rom_check.h"

#include "fixtures/crc_patch.h"

namespace tvl::test {

// 2 MiB of data whose CRC-32 is `crc`: the last four bytes are chosen so.
std::string rom_with_crc(std::uint32_t crc, unsigned seed) {
    std::string data(audio_rom_size, '\0');
    for (std::size_t i = 0; i + 4 < data.size(); ++i) data[i] = static_cast<char>((i * (seed + 3)) >> 4);
    fixtures::patch_crc32(data, crc);
    return data;
}

std::string first_game_rom(std::size_t socket) {
    return rom_with_crc(audio_rom_checksums()[socket].first_game_crc, static_cast<unsigned>(socket));
}
std::string predecessor_rom(std::size_t socket) {
    return rom_with_crc(audio_rom_checksums()[socket].predecessor_crc, static_cast<unsigned>(socket + 10));
}

}  // namespace tvl::test
