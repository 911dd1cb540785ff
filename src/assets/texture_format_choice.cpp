/*
 * Picks, for one catalogue format and a device's support flags, the Vulkan format a texture is
 * uploaded in and the conversion its texels need first. Cases with a smaller format to offer try
 * it first and otherwise fall back to 32-bit RGBA, which is taken without testing a flag. The
 * swizzle makes up for channels that sit elsewhere in the Vulkan format than in the stored texel.
 */
#include "assets/texture_format_choice.h"

#include <vulkan/vulkan_core.h>

namespace tvl {

namespace {

using route = texture_format_choice::route;
using swizzle4 = std::array<std::uint32_t, 4>;

constexpr swizzle4 identity{VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                            VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY};

texture_format_choice pick(route path, VkFormat format, swizzle4 swizzle, std::uint8_t bytes, bool swap = false)
{
    return {path, static_cast<std::uint32_t>(format), swizzle, bytes, swap};
}

texture_format_choice rgba8() { return pick(route::rgba8, VK_FORMAT_R8G8B8A8_UNORM, identity, 4); }

// RGBA8 from 16-bit texels, which may need their bytes swapped first.
texture_format_choice rgba8_from_16bit(bool big_endian) {
    auto choice = rgba8();
    choice.swap = big_endian;
    return choice;
}

}  // namespace

texture_format_choice choose_texture_format(std::uint8_t format, std::uint8_t game,
                                            const texture_format_flags& support)
{
    constexpr auto R = VK_COMPONENT_SWIZZLE_R, G = VK_COMPONENT_SWIZZLE_G, B = VK_COMPONENT_SWIZZLE_B,
                   A = VK_COMPONENT_SWIZZLE_A, ZERO = VK_COMPONENT_SWIZZLE_ZERO, ONE = VK_COMPONENT_SWIZZLE_ONE;
    // Only the first game stores its 16-bit texels big-endian.
    const bool big_endian = game == 1;
    switch (format) {
    case texel_yiq422:
        return rgba8();
    case texel_alpha8:
        if (support.a8)
            return pick(route::native, VK_FORMAT_A8_UNORM, identity, 1);
        // A8_UNORM samples as zero colour plus alpha; the swizzle makes R8 give the same result.
        if (support.r8)
            return pick(route::native, VK_FORMAT_R8_UNORM, {ZERO, ZERO, ZERO, R}, 1);
        return rgba8();
    case texel_intensity8:
        if (support.r8)
            return pick(route::native, VK_FORMAT_R8_UNORM, {R, R, R, ONE}, 1);
        return rgba8();
    case texel_ai44:
        if (support.r4g4)
            return pick(route::native, VK_FORMAT_R4G4_UNORM_PACK8, {G, G, G, R}, 1);
        // Both formats are read with alpha in red and intensity in green, so they share one
        // swizzle; this one costs two bytes per texel instead of one.
        if (support.r8g8)
            return pick(route::ai44_to_rg8, VK_FORMAT_R8G8_UNORM, {G, G, G, R}, 2);
        return rgba8();
    case texel_ayiq8422:
        return rgba8_from_16bit(big_endian);
    case texel_rgb565:
        if (support.r5g6b5)
            return pick(route::native, VK_FORMAT_R5G6B5_UNORM_PACK16, identity, 2, big_endian);
        return rgba8_from_16bit(big_endian);
    case texel_argb1555:
        if (support.a1r5g5b5)
            return pick(route::native, VK_FORMAT_A1R5G5B5_UNORM_PACK16, identity, 2, big_endian);
        return rgba8_from_16bit(big_endian);
    case texel_argb4444:
        if (support.a4r4g4b4)
            return pick(route::native, VK_FORMAT_A4R4G4B4_UNORM_PACK16, identity, 2);
        // From the top, the stored nibbles are A, R, G, B, while this format names them B, G, R,
        // A. Red is therefore read from G, green from R, blue from A and alpha from B.
        if (support.b4g4r4a4)
            return pick(route::native, VK_FORMAT_B4G4R4A4_UNORM_PACK16, {G, R, A, B}, 2);
        return rgba8();
    case texel_ai88:
        if (support.r8g8)
            return pick(route::native, VK_FORMAT_R8G8_UNORM, {R, R, R, G}, 2);
        return rgba8();
    default:
        // The default route is unsupported, which makes decode_texture throw.
        return {};
    }
}

}  // namespace tvl
