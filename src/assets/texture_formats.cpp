/*
 * Keeps the device's format support as eight atomic bytes and turns them into flags; until
 * something is published, each flag reads false.
 */
#include "assets/texture_formats.h"

namespace tvl {

std::array<std::atomic<std::uint8_t>, 8> texture_format_support{};

void publish_texture_format_support(const texture_format_bytes& bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i)
        texture_format_support[i].store(bytes[i], std::memory_order_release);
}

texture_format_flags texture_format_flags_from(const texture_format_bytes& bytes)
{
    // Positional: byte k fills the k-th member of texture_format_flags, so both orders must change
    // together. Any nonzero byte counts as supported.
    return {bytes[0] != 0, bytes[1] != 0, bytes[2] != 0, bytes[3] != 0,
            bytes[4] != 0, bytes[5] != 0, bytes[6] != 0, bytes[7] != 0};
}

texture_format_flags device_texture_formats()
{
    texture_format_bytes bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = texture_format_support[i].load(std::memory_order_acquire);
    return texture_format_flags_from(bytes);
}

}  // namespace tvl
