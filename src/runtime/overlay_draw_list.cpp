/*
 * Collects a frame's 2-D items and gives their textures slots, within fixed limits on both. An
 * item must have a valid texture reference, room in the list and a slot for its texture, tested in
 * that order, before it is appended. A slot number is a position in `textures`, and `slots` leads
 * from a texture back to that position. The reserved textures have to be registered while the list
 * is still empty, or their positions shift; the end of the frame empties both tables and the
 * last-lookup cache together.
 */
#include "runtime/overlay_draw_list.h"

#include <algorithm>
#include <cmath>

#include <spdlog/spdlog.h>

#include "render/quad_stream.h"
#include "render/vulkan_device.h"
#include "runtime/overlay_quads.h"

namespace tvl {

overlay_draw_list::overlay_draw_list(const config* settings, const vulkan_device* device, deletion_queue* retire)
    : settings(settings), device(device), retire(retire) {
    items.reserve(overlay_item_capacity);
    // A starting size, not a limit: the vector may grow up to the slot capacity. Clearing keeps
    // the storage, so later frames reuse it.
    textures.reserve(100);
    slots.reserve(overlay_texture_slot_capacity);
    vertices.reserve(overlay_item_capacity * 4);
    commands.reserve(100);
    if (device) {
        gpu = std::make_unique<quad_stream_buffers>(*device, retire, static_cast<std::uint32_t>(sizeof(overlay_vertex)),
                                                    static_cast<std::uint32_t>(overlay_item_capacity),
                                                    overlay_quad_indices);
    }
}

overlay_draw_list::~overlay_draw_list() = default;

std::int32_t overlay_draw_list::append_texture(texture_ref texture) {
    textures.push_back(texture);
    return static_cast<std::int32_t>(textures.size() - 1);
}

bool overlay_draw_list::register_texture(texture_ref texture) {
    // last_slot_ is -1 until a lookup succeeds, so the first item after end_frame goes through the
    // full lookup.
    if (last_slot_ >= 0 && texture == last_texture_) return true;
    std::int32_t slot = 0;
    if (const std::int32_t* found = slots.find(texture)) {
        slot = *found;
    } else {
        // The limit counts positions in `textures`, so a texture reserved twice takes up two of
        // them.
        if (textures.size() >= overlay_texture_slot_capacity) return false;
        slot = slots.emplace(texture, append_texture(texture));
    }
    last_texture_ = texture;
    last_slot_ = slot;
    return true;
}

bool overlay_draw_list::add_item(const overlay_item& item) {
    if (!item.texture.valid()) {
        // A missing picture is no fault of the program's (the data may lack
        // it): noted once for whoever looks, and left out.
        if (dropped_unresolved++ == 0)
            spdlog::debug("Runtime: an overlay item's picture was never found; such items are not drawn");
        return false;
    }
    // Tested before the texture is registered, so an item dropped for lack of room uses up no
    // slot.
    if (items.size() >= overlay_item_capacity) {
        // The counter is not reset by end_frame: later drops are still counted, but only the first
        // one is logged.
        if (dropped_items++ == 0) {
            spdlog::warn("Runtime: the overlay holds {} items a frame; further items are not drawn",
                         overlay_item_capacity);
        }
        return false;
    }
    if (!register_texture(item.texture)) {
        if (dropped_for_slots++ == 0) {
            spdlog::warn("Runtime: the overlay holds {} textures a frame; items of further textures are not drawn",
                         overlay_texture_slot_capacity);
        }
        return false;
    }
    items.push_back(item);
    return true;
}

void overlay_draw_list::register_reserved_textures() {
    // Each reserved texture takes the next position whether or not it has a
    // slot already (then it keeps the first): font i is at i, (0, 0) and the
    // plain texture follow the fonts.
    auto reserve = [this](texture_ref texture) {
        if (textures.size() >= overlay_texture_slot_capacity) return;
        // The size before the append is the index the append will fill. If fonts 2 and 5 share a
        // texture, position 5 is filled too, but lookups keep returning 2.
        slots.emplace(texture, static_cast<std::int32_t>(textures.size()));
        append_texture(texture);
    };
    for (const bitmap_font& font : fonts.fonts()) reserve(font.texture);
    reserve(fallback_overlay_texture);
    reserve(plain_texture);
}

void overlay_draw_list::end_frame() {
    items.clear();
    textures.clear();
    slots.clear();
    vertices.clear();
    commands.clear();
    // Slots are numbered afresh next frame, so a pair kept here could send an item to another
    // texture's slot.
    last_texture_ = {-1, -1};
    last_slot_ = -1;
}

std::int32_t overlay_draw_list::slot_of(texture_ref texture) const {
    const std::int32_t* found = slots.find(texture);
    return found ? *found : -1;
}

void overlay_draw_list::draw_screen_fade(float a) {
    // Written as a negated test so that a NaN draws nothing as well.
    if (!(a > 0.0f)) return;
    // An a of 0.5 gives 127, and the shift makes it 0x7F000000: alpha only, with the colour
    // channels left at 0 for black.
    const auto alpha = static_cast<std::uint32_t>(std::min(a, 1.0f) * 255.0f);
    const std::uint32_t colour = alpha << 24;
    const overlay_window_state& window = overlay_window;
    const float half_width = std::fabs(window.width / 2.0f);
    const float half_height = std::fabs(window.height / 2.0f);
    const float cx = window.width / 2.0f;
    const float cy = window.height / 2.0f;
    float left = cx - half_width;
    float right = cx + half_width;
    if (window.mirrored) {
        left = window.width - left;
        right = window.width - right;
    }
    const float top = cy + half_height;
    const float bottom = cy - half_height;
    overlay_item item;
    item.flags = overlay_kind_quad;
    item.texture = plain_texture;
    item.vertices = {overlay_vertex{left, top, 1.0f, 1.0f, colour, 1.0f},
                     overlay_vertex{left, bottom, 1.0f, 1.0f, colour, 1.0f},
                     overlay_vertex{right, top, 1.0f, 1.0f, colour, 1.0f},
                     overlay_vertex{right, bottom, 1.0f, 1.0f, colour, 1.0f}};
    add_item(item);
}

}  // namespace tvl
