#pragma once

// What the race display's tests share: the fonts it draws with on a small
// data folder, the overlay list, a 640 x 480 window, a recording of its
// effects, and the display's tables reset before and after.

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "games/vennix/flow/race_display_state.h"
#include "games/vennix/flow/race_display_view.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/overlay_quads.h"
#include "runtime/screen/texture_rig.h"
#include "runtime/text/bitmap_font_builder.h"

namespace tvl::test {

// The fonts the tests read back (their index in the font table).
inline constexpr std::size_t digit8_font = 5;
inline constexpr std::size_t sevenseg_font = 6;
inline constexpr std::size_t font_8x8 = 8;
inline constexpr std::size_t font_lg = 11;
inline constexpr std::size_t speedo_font = 14;
inline constexpr std::size_t odometer_font = 15;

class recording_effects final : public race_display_effects {
public:
    void play_cue(std::int32_t cue) override { played.push_back(cue); }
    void request_cue(std::int32_t code) override { requested.push_back(code); }
    void set_leader_lamp(bool lit) override { lamps.push_back(lit); }
    void draw_coin_count(overlay_draw_list&, std::int32_t coins, std::uint32_t, float, float, float,
                         float angle) override {
        coin_draws.emplace_back(coins, angle);
    }
    void draw_player_stats_block(overlay_draw_list&, std::int32_t slot, float, float y_offset) override {
        stats_blocks.emplace_back(slot, y_offset);
    }
    void hide_lap_target() override { ++lap_target_hidden; }

    std::vector<std::int32_t> played;
    std::vector<std::int32_t> requested;
    std::vector<bool> lamps;
    std::vector<std::pair<std::int32_t, float>> coin_draws;
    std::vector<std::pair<std::int32_t, float>> stats_blocks;
    int lap_target_hidden = 0;
};

class race_display_rig {
public:
    race_display_rig() {
        load_bitmap_fonts(list);
        overlay_window = {640.0f, 480.0f, false};
        race_display = race_display_state{};
        current_race_view = race_view{};
        view.state = 8;
        view.now_ms = 100000;
    }
    ~race_display_rig() {
        race_display = race_display_state{};
        current_race_view = race_view{};
        overlay_window = {};
    }

    // The first three textures stand where the program's fallback and plain
    // textures are, (0, 0) and (0, 2), so no picture of the test shares them.
    texture_rig textures{{{"SPARE0", 8, 8},
                          {"SPARE1", 8, 8},
                          {"SPARE2", 8, 8},
                          {"FN_SEVENSEG", 256, 64},
                          {"DIGIT8", 256, 32},
                          {"FONT_8X8", 256, 64},
                          {"FONT_12X12", 256, 256},
                          {"FONT_LG", 256, 256},
                          {"FONT_MED", 256, 256},
                          {"ODOMETER", 32, 256},
                          {"SPEEDO_FONT", 128, 32},
                          {"TINY_NUMS", 64, 8},
                          {"SMALLNUMS", 128, 16},
                          {"TMAPDOT", 56, 14},
                          {"TRAFFIC", 8, 8},
                          {"TACH_OFF", 256, 32},
                          {"TACH_ON", 256, 32},
                          {"WRONGWAY", 256, 128},
                          {"MPH", 64, 32},
                          {"PLACE_01", 256, 32},
                          {"TRACK1", 256, 256},
                          {"MAPFRAME1", 256, 128},
                          {"MAPFRAME2", 32, 256},
                          {"MAPFRAME3", 256, 64}}};
    overlay_draw_list list{nullptr, nullptr, nullptr};
    race_view view;
    recording_effects effects;

    texture_ref font_texture(std::size_t font) const { return list.fonts.fonts()[font].texture; }

    // The items of one texture, in drawing order.
    std::vector<overlay_item> items_of(texture_ref texture) const {
        std::vector<overlay_item> out;
        for (const overlay_item& item : list.items)
            if (item.texture == texture) out.push_back(item);
        return out;
    }
};

// The characters a run of glyph quads of `font` shows, left to right: each
// quad's texture centre, less `v_offset`, matched to the font's glyph
// centres; '#' for a quad that matches none.
inline std::string glyph_text(std::vector<overlay_item> items, const bitmap_font& font, float v_offset = 0.0f) {
    std::sort(items.begin(), items.end(), [](const overlay_item& a, const overlay_item& b) {
        return a.vertices[0].x + a.vertices[3].x < b.vertices[0].x + b.vertices[3].x;
    });
    std::string out;
    for (const overlay_item& item : items) {
        // Depth-placed glyphs carry u and v times their one over w.
        const float w = item.vertices[0].one_over_w;
        const float u = (item.vertices[0].u + item.vertices[3].u) / 2.0f / w;
        const float v = (item.vertices[0].v + item.vertices[3].v) / 2.0f / w - v_offset;
        char found = '#';
        for (std::size_t c = 1; c < 256; ++c) {
            const auto& centre = font.glyph_centres[c];
            if (centre[0] != 0.0f && std::abs(centre[0] - u) < 0.01f && std::abs(centre[1] - v) < 0.01f) {
                found = static_cast<char>(c);
                break;
            }
        }
        out.push_back(found);
    }
    return out;
}

inline float centre_x(const overlay_item& item) { return (item.vertices[0].x + item.vertices[3].x) / 2.0f; }
inline float centre_y(const overlay_item& item) { return (item.vertices[0].y + item.vertices[1].y) / 2.0f; }
inline std::uint32_t alpha_of(std::uint32_t colour) { return colour >> 24; }

}  // namespace tvl::test
