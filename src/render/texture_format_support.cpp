/*
 * Defines the shared array of format flags, zeroed at start-up.
 */
#include "render/texture_format_support.h"

namespace tvl {

std::array<std::atomic<std::uint8_t>, 8> texture_format_support{};

}  // namespace tvl
