/*
 * Turns an embedded_resource value into a span over the matching byte array, which is only
 * declared here along with its size.
 */
#include "resources/embedded_resources.h"

#include <cstddef>

namespace tvl::embedded {
// For font_mono this declares the array font_mono and the length font_mono_size. The length needs
// a symbol of its own because an array declared without a bound has no sizeof.
#define TVL_EMBEDDED(name)                   \
    extern const unsigned char name[];       \
    extern const std::size_t name##_size;
TVL_EMBEDDED(font_display_regular)
TVL_EMBEDDED(font_display_medium)
TVL_EMBEDDED(font_display_semibold)
TVL_EMBEDDED(font_mono)
TVL_EMBEDDED(font_icons)
TVL_EMBEDDED(logo_first_game_512)
TVL_EMBEDDED(logo_first_game_256)
TVL_EMBEDDED(logo_second_game_512)
TVL_EMBEDDED(logo_second_game_256)
#undef TVL_EMBEDDED
}  // namespace tvl::embedded

namespace tvl {

std::span<const unsigned char> resource_bytes(embedded_resource which) {
    using namespace embedded;
    switch (which) {
    case embedded_resource::font_display_regular: return {font_display_regular, font_display_regular_size};
    case embedded_resource::font_display_medium: return {font_display_medium, font_display_medium_size};
    case embedded_resource::font_display_semibold: return {font_display_semibold, font_display_semibold_size};
    case embedded_resource::font_mono: return {font_mono, font_mono_size};
    case embedded_resource::font_icons: return {font_icons, font_icons_size};
    case embedded_resource::logo_first_game_512: return {logo_first_game_512, logo_first_game_512_size};
    case embedded_resource::logo_first_game_256: return {logo_first_game_256, logo_first_game_256_size};
    case embedded_resource::logo_second_game_512: return {logo_second_game_512, logo_second_game_512_size};
    case embedded_resource::logo_second_game_256: return {logo_second_game_256, logo_second_game_256_size};
    }
    // Reached only by a value that is none of the enumerators, such as a cast integer; the caller
    // then gets an empty span.
    return {};
}

}  // namespace tvl
