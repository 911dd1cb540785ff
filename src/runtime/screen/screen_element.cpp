/*
 * Turns an element's fields into the instance the sprite pass reads. set_frame picks a sheet cell
 * as a texel rectangle, then calls sync_instance, which flips y and divides texels into texture
 * coordinates; sprite_of copies the result out. The window height enters through `screen_size`, so
 * after it changes an instance stays stale until the next sync.
 */
#include "runtime/screen/screen_element.h"

#include <cmath>
#include <utility>

#include "assets/asset_library.h"
#include "assets/asset_lookup.h"
#include "assets/decoded_texture.h"
#include "assets/object_loader.h"
#include "runtime/screen_size.h"

namespace tvl {

namespace {

bool doubled_size(const decoded_texture& t) { return (t.extra_byte & 1u) != 0; }

// side / (extent - 1) with the extent's last index taken as 16 bits; a
// texture of one texel (or none) has no span to divide by and maps to its edge.
float texel_fraction(float side, std::uint16_t last_index, float edge) {
    if (side < 0.0f || last_index == 0) return edge;
    return side / static_cast<float>(last_index);
}

}  // namespace

// An element whose texture was not found keeps (0, 0), which need not exist.
const decoded_texture* texture_of(texture_ref ref) {
    // Registration is tested before the entry is fetched and the index before the texture, so a
    // reference to an unregistered loader gives null.
    if (!ref.valid()) return nullptr;
    loader_registry& registry = asset_registry();
    if (!registry.is_registered(ref.loader)) return nullptr;
    const auto& loader = registry.entry(ref.loader);
    if (!loader || ref.texture >= loader->textures().texture_count()) return nullptr;
    return loader->textures().get_texture(ref.texture);
}

float screen_scale() { return screen_size.height / 384.0f; }

screen_element::screen_element(std::string element_name, texture_ref ref, float x_, float y_, float width_,
                               float height_)
    : name(std::move(element_name)), x(x_), y(y_), width(width_), height(height_), texture(ref) {
    instance.x = x;
    instance.y = screen_size.height - y;
    instance.width = width;
    instance.height = height;
    sync_instance();
}

// Each `next` is moved out before its owner is freed, so that destructor finds nothing to follow.
// The walk stops at a link held elsewhere, which keeps the rest of the chain alive.
screen_element::~screen_element() {
    // A long chain would otherwise be released recursively, one frame per link.
    std::shared_ptr<screen_element> link = std::move(next);
    while (link && link.use_count() == 1) link = std::move(link->next);
}

void screen_element::sync_instance() {
    instance.texture = texture;
    instance.x = x;
    instance.y = screen_size.height - y;
    instance.width = width;
    instance.height = height;
    instance.layer = layer;

    std::uint32_t w = 0;
    std::uint32_t h = 0;
    if (const decoded_texture* t = texture_of(texture)) {
        w = t->width;
        h = t->height;
        if (doubled_size(*t)) {
            w *= 2;
            h *= 2;
        }
    }
    // Without a texture w is 0 and this wraps to 65535; `sized` keeps that value out of use.
    const auto last_column = static_cast<std::uint16_t>(w - 1);
    const auto last_row = static_cast<std::uint16_t>(h - 1);
    const bool sized = w != 0 && h != 0;
    // Texel rows count upward but v runs down, hence the subtraction: in a 256-row texture, top
    // 255 and bottom 192 give 0 and about 0.247.
    instance.v_top = sized && texels.top >= 0.0f ? 1.0f - texel_fraction(texels.top, last_row, 1.0f) : 0.0f;
    instance.v_bottom = sized && texels.bottom >= 0.0f ? 1.0f - texel_fraction(texels.bottom, last_row, 0.0f) : 1.0f;
    instance.u_left = sized ? texel_fraction(texels.left, last_column, 0.0f) : 0.0f;
    instance.u_right = sized ? texel_fraction(texels.right, last_column, 1.0f) : 1.0f;

    if (instance.mode != instance_mode_pinned) {
        instance.mode = hidden ? 1 : 0;
        instance.transparency = transparency;
        if (depth >= 0.0f) instance.depth = depth;
    }
    // Runs for pinned instances too. Clearing the mirror keeps only bits 0 and 2.
    if (mirrored)
        instance.flags = static_cast<std::uint16_t>(instance.flags | instance_flag_mirrored);
    else
        instance.flags = static_cast<std::uint16_t>(instance.flags & 5u);
}

void screen_element::set_frame(std::int32_t n, std::int32_t frame_width, std::int32_t frame_height) {
    // A reference that no longer resolves is looked up again by name, before the frame arguments
    // are checked.
    const decoded_texture* t = texture_of(texture);
    if (!texture.valid() || !t || t->width == 0) {
        // Throws when no loader has the texture.
        decoded_texture* found = find_texture(name, texture_miss_throw);
        texture = found ? found->ref : texture_ref{};
        sync_instance();
        t = texture_of(texture);
        if (!texture.valid() || !t) return;
    }
    if (frame_width <= 0 || frame_height <= 0 || n < 0) return;
    const std::int32_t w = t->width;
    const std::int32_t h = t->height;
    const std::int32_t cols = w / frame_width;
    const std::int32_t rest = w % frame_width;
    // A frame wider than the sheet leaves size and texels as they were, and the divisions below
    // never see zero.
    if (cols == 0) return;
    const std::int32_t row = n / cols;
    const std::int32_t col = n % cols;
    const float s = screen_scale();
    width = static_cast<float>(frame_width) * s;
    height = static_cast<float>(frame_height) * s;
    // In a 256 by 128 sheet of 64 by 64 frames, n = 5 is row 1, column 1: top 63, bottom 0, left
    // 64, right 127.
    const std::int32_t top = h - row * frame_height - 1;
    texels.top = static_cast<float>(top);
    texels.bottom = static_cast<float>(top - frame_height + 1);
    // Mirrored sheets count columns from the right edge, past any leftover texels: width 200 with
    // 64-wide frames puts column 0 at 136 to 199.
    const std::int32_t left = mirrored ? rest + (cols - col - 1) * frame_width : col * frame_width;
    texels.left = static_cast<float>(left);
    texels.right = static_cast<float>(left + frame_width - 1);
    sync_instance();
}

sprite_instance sprite_of(const element_instance& instance) {
    sprite_instance s;
    // Mode 2 counts as shown, whatever the element's `hidden` says.
    s.hidden = instance.mode == 1;
    s.x = instance.x;
    s.y = instance.y;
    s.width = instance.width;
    s.height = instance.height;
    s.depth = instance.depth;
    s.transparency = instance.transparency;
    s.mirrored = (instance.flags & instance_flag_mirrored) != 0;
    s.texel_rect = {instance.v_top, instance.v_bottom, instance.u_left, instance.u_right};
    s.texture = instance.texture;
    return s;
}

}  // namespace tvl
