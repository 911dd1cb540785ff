#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "assets/asset_refs.h"
#include "assets/bitmap_font_table.h"
#include "render/display_records.h"

namespace tvl {

class config;
class deletion_queue;
class quad_stream_buffers;
class vulkan_device;

// Texture to overlay slot; a texture keeps the slot it got first. A flat
// table reserved once, so that filling it anew each frame allocates nothing
// (a frame has a few dozen textures, and most lookups repeat the last one).
class texture_slot_map {
public:
    void reserve(std::size_t n) { entries_.reserve(n); }
    void clear() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }
    // The slot of a texture, or null.
    const std::int32_t* find(texture_ref texture) const {
        for (const auto& entry : entries_)
            if (entry.first == texture) return &entry.second;
        return nullptr;
    }
    // Maps the texture to `slot` unless it has one; returns its slot.
    std::int32_t emplace(texture_ref texture, std::int32_t slot) {
        if (const std::int32_t* found = find(texture)) return *found;
        entries_.emplace_back(texture, slot);
        return slot;
    }

private:
    std::vector<std::pair<texture_ref, std::int32_t>> entries_;
};

// The second game's immediate-mode 2-D layer: each tick appends textured
// quads (glyphs, HUD pictures, bars, fades, movie frames) in drawing order;
// after the tick the main loop uploads them and the overlay pass draws them
// over the scene and the sprites, then the list is emptied. One list for the
// whole program, owned by the application context, which builds it after the
// device and destroys it before the device:
//     overlay_draw_list overlay(&settings, &device, &device_queue);
// Built without a device (tests) it has no GPU buffers. Main thread only.
class overlay_draw_list {
public:
    overlay_draw_list(const config* settings, const vulkan_device* device, deletion_queue* retire);
    // Hands the GPU buffers to the retire queue (when it has one).
    ~overlay_draw_list();
    overlay_draw_list(const overlay_draw_list&) = delete;
    overlay_draw_list& operator=(const overlay_draw_list&) = delete;

    // Appends a copy of the item and gives its texture the next slot when it
    // has none. Past 4096 items, or when the texture would need a slot past
    // the 200 the overlay pass holds, the item is dropped (one warning for
    // each kind of overflow). An item whose texture was never found (an
    // invalid reference) is dropped too: there is nothing to draw it from.
    // Returns whether it was added.
    bool add_item(const overlay_item& item);
    // Before the tick: the fonts' textures (font i owns slot i, even when
    // two fonts share a texture), then (0, 0) and the plain texture (0, 2)
    // at the next two positions (26 and 27 with the 26 fonts loaded).
    void register_reserved_textures();
    // After the frame: items, textures, slots (and the work areas) emptied.
    void end_frame();

    // A black fade over the whole window (flags 0x40, the plain texture),
    // alpha = truncate(clamp(a, 0, 1) x 255); nothing for a of 0 or less.
    void draw_screen_fade(float a);

    // A radar blip: a rectangle 8.25 long along its heading (dx, dy) and 4
    // wide, centred on (1.25 x + hud_shift, 1.25 y); (x, y) in 512 x 384
    // units. Flags 9, the plain texture.
    void draw_radar_marker(float x, float y, float dx, float dy, std::uint32_t colour);
    // A mechanical odometer of `digits` wheels (the last one tenths when
    // `tenths` is 1) showing base + value at height y (512 x 384 units),
    // centred on x 312.5: the last digit and every 9 before it roll over
    // together during the last tenth of each unit.
    void draw_rolling_counter(std::int32_t base, std::uint32_t digits, std::uint32_t tenths, float value, float y);

    // The slot of a texture, or -1.
    std::int32_t slot_of(texture_ref texture) const;

    const config* settings;
    const vulkan_device* device;
    deletion_queue* retire;
    // HUD shake: added by HUD pieces to their x, in 640-wide units.
    float hud_shift = 0.0f;
    // Flipped by the main loop each frame: the staging and vertex buffer pair
    // of the frame.
    std::uint32_t frame_parity = 0;
    bitmap_font_table fonts;
    std::vector<overlay_item> items;
    std::vector<texture_ref> textures;
    texture_slot_map slots;
    // The main loop's work areas: the frame's vertices and batches.
    std::vector<overlay_vertex> vertices;
    std::vector<overlay_command> commands;
    std::unique_ptr<quad_stream_buffers> gpu;

    std::uint64_t dropped_items = 0;
    std::uint64_t dropped_for_slots = 0;
    std::uint64_t dropped_unresolved = 0;

private:
    // Gives `texture` a slot when it has none; false when every slot is taken.
    bool register_texture(texture_ref texture);
    std::int32_t append_texture(texture_ref texture);

    // The texture looked up last and its slot: consecutive items mostly share one.
    texture_ref last_texture_{-1, -1};
    std::int32_t last_slot_ = -1;
};

// What the games' code draws through: the texture registry (movie frames)
// and the overlay list. Set by the application context while both live.
class texture_registry;
struct game_render_refs {
    texture_registry* textures = nullptr;
    overlay_draw_list* overlay = nullptr;
};
inline game_render_refs render_refs;

}  // namespace tvl
