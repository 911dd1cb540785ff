#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tvl::test {

// 2 MiB of data whose CRC-32 is `crc`: the last four bytes are chosen so.
std::string rom_with_crc(std::uint32_t crc, unsigned seed);
// The first game's ROM of socket 0 to 3, and the predecessor game's.
std::string first_game_rom(std::size_t socket);
std::string predecessor_rom(std::size_t socket);

}  // namespace tvl::test
