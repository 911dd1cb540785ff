#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "assets/asset_refs.h"
#include "runtime/sprite_instance.h"

namespace tvl {

class screen_element;
struct decoded_texture;

// Animates one screen element once per game tick. Owned by its element.
class element_behaviour {
public:
    virtual ~element_behaviour() = default;
    // Once, when a group row attaches the behaviour.
    virtual void on_attach(screen_element&) {}
    // After the window size or the HUD position changed and the screen
    // metrics were recomputed.
    virtual void on_screen_resize(screen_element&) {}
    // One animation step; false asks the element list to drop the element.
    virtual bool update(screen_element& element) = 0;
};

// What the sprite pass reads of an element (y measured up from the bottom
// of the window, texture coordinates already divided out).
struct element_instance {
    std::uint8_t transparency = 0;
    // 1 hidden, 0 shown; 2 keeps mode, transparency and depth when synced.
    std::uint8_t mode = 0;
    // Bit 1: mirrored. Bits 0 and 2 belong to whoever set them.
    std::uint16_t flags = 0;
    float x = 0.0f;
    float y = 0.0f;
    float width = -1.0f;
    float height = -1.0f;
    float depth = 0.0f;
    float v_top = 0.0f;     // from the top of the texture
    float v_bottom = 1.0f;
    float u_left = 0.0f;
    float u_right = 1.0f;
    std::int32_t layer = 0x7FFF;
    texture_ref texture{0, 0};
};

inline constexpr std::uint8_t instance_mode_pinned = 2;
inline constexpr std::uint16_t instance_flag_mirrored = 2;
inline constexpr std::int16_t no_layer_override = 0x7FFF;

// The texel rectangle's sides: rows counted up from the bottom row of the
// texture, columns from the left; negative = the texture's own edge.
struct texel_rectangle {
    float top = -1.0f;
    float bottom = -1.0f;
    float left = -1.0f;
    float right = -1.0f;
};

// One 2-D overlay sprite placed in window pixels (x right, y down, (x, y)
// its top-left corner). Shared: the element list, group links, behaviours
// and game code each hold a reference. Main thread only.
class screen_element {
public:
    // A negative width or height means the texture's natural size.
    screen_element(std::string name, texture_ref texture, float x, float y, float width, float height);
    screen_element(const screen_element&) = delete;
    screen_element& operator=(const screen_element&) = delete;
    ~screen_element();

    // Rewrites the render instance from the fields; call after every change.
    void sync_instance();
    // Shows frame n of a sheet of equal frames, numbered row by row from the
    // sheet's top-left.
    void set_frame(std::int32_t n, std::int32_t frame_width, std::int32_t frame_height);

    std::string name;
    float x = 0.0f;
    float y = 0.0f;
    float width = -1.0f;
    float height = -1.0f;
    std::uint8_t hidden = 0;
    std::uint8_t transparency = 0;  // 0 opaque .. 255 invisible
    std::uint8_t mirrored = 0;
    float depth = 0.0f;             // copied to the instance when not negative
    texel_rectangle texels;
    std::unique_ptr<element_behaviour> behaviour;
    std::shared_ptr<screen_element> next;  // the next element of its group
    std::array<std::int64_t, 2> parameters{-1, -1};
    std::int16_t layer = no_layer_override;
    texture_ref texture{0, 0};
    element_instance instance;
};

using screen_element_ref = std::shared_ptr<screen_element>;

// The sprite pass's view of an instance.
sprite_instance sprite_of(const element_instance& instance);

// The texture a reference names, or null when no loaded texture has it.
const decoded_texture* texture_of(texture_ref ref);

// The 2-D scale: the window height over 384 (natural sizes are texels times it).
float screen_scale();

}  // namespace tvl
