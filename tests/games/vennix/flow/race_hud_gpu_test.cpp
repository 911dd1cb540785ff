// A race HUD frame of the second game drawn by the frame renderer on
// lavapipe under the validation layer, from a synthetic folder of solid
// font sheets and gauge pictures: the tachometer, the lap list and the place
// text show where the item dump puts them.
#include <gtest/gtest.h>

#include "games/vennix/flow/race_display_state.h"
#include "games/vennix/flow/race_display_view.h"
#include "games/vennix/flow/race_hud_text.h"
#include "render/passes/frame_rig.h"
#include "runtime/text/bitmap_font_builder.h"

namespace tvl {
namespace {

using namespace tvl::test;

class silent_effects final : public race_display_effects {
public:
    void play_cue(std::int32_t) override {}
    void request_cue(std::int32_t) override {}
    void set_leader_lamp(bool) override {}
    void draw_coin_count(overlay_draw_list&, std::int32_t, std::uint32_t, float, float, float, float) override {}
    void draw_player_stats_block(overlay_draw_list&, std::int32_t, float, float) override {}
    void hide_lap_target() override {}
};

catalog_description hud_folder() {
    catalog_description d;
    d.game = 2;
    d.textures = {solid_texture("TACH_OFF", blue), solid_texture("TACH_ON", yellow),
                  solid_texture("FN_SEVENSEG", white), solid_texture("DIGIT8", white)};
    return d;
}

// The pixel of a point in 640 x 480 units on the 160 x 120 target.
std::array<std::uint32_t, 2> pixel_of(float x, float y) {
    return {static_cast<std::uint32_t>(x * width / 640.0f), static_cast<std::uint32_t>((480.0f - y) * height / 480.0f)};
}

TEST(race_hud_gpu, the_tachometer_lap_list_and_place_show_where_the_items_are) {
    frame_rig rig;
    rig.fx.write("HUD", hud_folder());
    const std::int32_t hud = load_object_loader(rig.registry, rig.meshes, "HUD", true);
    ASSERT_GE(hud, 0);
    load_bitmap_fonts(*rig.overlay, rig.registry);
    overlay_window = {static_cast<float>(width), static_cast<float>(height), false};

    race_display = race_display_state{};
    race_display.hud_textures[8] = {hud, 0};
    race_display.hud_textures[9] = {hud, 1};
    race_view view;
    view.state = 8;
    view.now_ms = 100000;
    race_display.hud_fade_start = view.now_ms - 1000;  // faded in already
    view.time_left_ms = 0;
    view.car_count = 2;
    view.cars = {0, 1};
    view.human_count = 2;
    view.stations[0].role = view.stations[1].role = 2;
    view.stations[0].progress = 10.0f;
    view.stations[1].progress = 20.0f;
    view.stations[0].tachometer = 5000;  // ten steps lit
    view.laps.count = 1;
    view.laps.times[0] = 61000;
    view.laps.times[99] = 50000;
    silent_effects effects;
    std::vector<overlay_item> dump;
    rig.tick = [&](overlay_draw_list& list) {
        draw_race_hud_text(list, view, effects);
        dump = list.items;
    };
    const auto pixels = rig.frame(2, true);

    // The lit part of the tachometer over its frame, the frame alone past it.
    const auto lit = pixel_of(395.0f, 446.25f);  // right of the speed unit
    const auto unlit = pixel_of(480.0f, 446.25f);
    expect_colour(rig.at(pixels, lit[0], lit[1]), {255, 255, 0}, "lit tachometer");
    expect_colour(rig.at(pixels, unlit[0], unlit[1]), {0, 0, 255}, "tachometer frame");

    // The widest glyph of the lap row (they are small at 0.4) and the first
    // of the place text, from the dump.
    const texture_ref sevenseg = rig.overlay->fonts.fonts()[6].texture;
    const texture_ref digit8 = rig.overlay->fonts.fonts()[5].texture;
    const overlay_item* lap = nullptr;
    const overlay_item* place = nullptr;
    for (const overlay_item& item : dump) {
        const float y = (item.vertices[0].y + item.vertices[1].y) / 2.0f;
        auto width_of = [](const overlay_item& i) { return i.vertices[2].x - i.vertices[0].x; };
        if (item.texture == sevenseg && item.flags == 9 && y == 437.5f && (!lap || width_of(item) > width_of(*lap)))
            lap = &item;
        if (!place && item.texture == digit8 && item.flags == 10 && y == 400.0f) place = &item;
    }
    ASSERT_NE(lap, nullptr);
    ASSERT_NE(place, nullptr);
    auto centre_of = [](const overlay_item& item) {
        return pixel_of((item.vertices[0].x + item.vertices[3].x) / 2.0f,
                        (item.vertices[0].y + item.vertices[1].y) / 2.0f);
    };
    // 0xAFFFAAAA over black: 175/255 of (0xAA, 0xAA, 0xFF).
    const auto at_lap = centre_of(*lap);
    expect_colour(rig.at(pixels, at_lap[0], at_lap[1]), {117, 117, 175}, "lap time");
    const auto at_place = centre_of(*place);
    expect_colour(rig.at(pixels, at_place[0], at_place[1]), {255, 255, 255}, "place");
    // Nothing else on the middle of the screen.
    expect_colour(rig.at(pixels, 80, 60), {0, 0, 0}, "middle");

    EXPECT_EQ(rig.gpu.validation_errors(), 0);
    for (const auto& m : rig.gpu.validation_messages()) ADD_FAILURE() << m;
    race_display = race_display_state{};
    overlay_window = {};
}

// A radar blip is a small plain shape in the blip's colour: it must reach the
// picture at every heading, mirrored or not.
TEST(race_hud_gpu, a_radar_blip_shows_in_its_colour_at_every_heading) {
    frame_rig rig;
    ASSERT_EQ(rig.loader, 0);  // the folder's PLAIN picture is the plain texture
    struct row {
        const char* what;
        float dx, dy;
        bool mirrored;
    };
    for (const row& r : std::vector<row>{{"ahead", 0.0f, 1.0f, false},
                                         {"behind", 0.0f, -1.0f, false},
                                         {"sideways", 1.0f, 0.0f, false},
                                         {"aslant", 0.7071f, 0.7071f, false},
                                         {"ahead, mirrored", 0.0f, 1.0f, true}}) {
        overlay_window = {static_cast<float>(width), static_cast<float>(height), r.mirrored};
        // The blip's centre at (82, 238) of 640 x 480: pixel (20, 60). On a
        // mirrored picture the list places it at 558, which the picture's
        // mirror brings back to 82.
        rig.tick = [&](overlay_draw_list& list) { list.draw_radar_marker(65.6f, 190.4f, r.dx, r.dy, 0xFF00FF00u); };
        const auto pixels = rig.frame(2, true, r.mirrored);
        const auto at = pixel_of(82.0f, 238.0f);
        expect_colour(rig.at(pixels, at[0], at[1]), {0, 255, 0}, r.what);
        expect_colour(rig.at(pixels, 80, 20), {0, 0, 0}, std::string(r.what) + ": away from the blip");
    }
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
    for (const auto& m : rig.gpu.validation_messages()) ADD_FAILURE() << m;
    overlay_window = {};
}

}  // namespace
}  // namespace tvl
