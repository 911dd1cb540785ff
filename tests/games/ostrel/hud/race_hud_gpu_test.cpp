// The race HUD and the track select panel drawn by the frame renderer on
// lavapipe under the validation layer, from a synthetic folder where every
// picture they use is black except the probed ones: the tachometer red, the
// race-time digits green, the track map blue, the car icons yellow.
#include <gtest/gtest.h>

#include "assets/asset_library.h"
#include "games/ostrel/folders/front_end_rig.h"
#include "games/ostrel/hud/hud_rig.h"
#include "games/ostrel/hud/race_hud.h"
#include "games/ostrel/screens/select_panel.h"
#include "render/passes/frame_rig.h"

namespace tvl {
namespace {

using namespace tvl::test;

// The two texels share a full top nibble and differ in the second one, which holds red.
constexpr std::uint16_t black = 0xF000, red = 0xFF00;

// Starts from solid_texture's picture and gives it another size. Bytes added by the resize are
// zero, so the loop writes the texel over the whole picture again, or the added part would have a
// different colour.
fixture_texture sized_texture(std::string name, std::uint16_t w, std::uint16_t h, std::uint16_t texel) {
    fixture_texture t = solid_texture(std::move(name), texel);
    t.width = w;
    t.height = h;
    // texel_bytes is handed the whole fixture, so the new width and height must be set before it
    // is asked for the byte count.
    t.texels.resize(texel_bytes(t));
    for (std::size_t i = 0; i + 1 < t.texels.size(); i += 2) {
        // The low byte goes first: red, 0xFF00, is stored as 0x00 and then 0xFF.
        t.texels[i] = static_cast<std::uint8_t>(texel);
        t.texels[i + 1] = static_cast<std::uint8_t>(texel >> 8);
    }
    return t;
}

// The sizes matter as much as the colours, since the probes below count on one pixel a texel: the
// 128 x 96 tachometer that starts at (59, 3) ends at (186, 98).
catalog_description screens_folder() {
    catalog_description d;
    d.game = 2;
    d.textures = {
        sized_texture("NEWTACH15L", 128, 96, red),  sized_texture("DIGIT1", 120, 32, green),
        sized_texture("TRACK1_1", 96, 96, white),    sized_texture("CARICON", 216, 24, yellow),
        sized_texture("DIGIT0", 220, 34, black),    sized_texture("DIGIT2", 80, 16, black),
        sized_texture("DIGIT3", 120, 32, black),    sized_texture("DIGIT4", 80, 16, black),
        sized_texture("DIGIT5", 120, 32, black),    sized_texture("DIGIT6", 320, 38, black),
        sized_texture("DIGIT8", 240, 32, black),    sized_texture("DIGIT9", 320, 32, black),
        sized_texture("TRACK1_2", 32, 32, black),   sized_texture("TMAPDOT", 49, 7, black),
        sized_texture("TRAFFIC", 63, 64, black),    sized_texture("MARKERS", 128, 16, black),
        sized_texture("SHIFTER", 51, 64, black),    sized_texture("AUTOSHIFT", 120, 64, black),
    };
    // No probe looks for these pictures. Being black, one that landed on a coloured probe's pixel
    // would make that probe fail.
    for (const char* name : {"NEWTACH15R", "MPH", "KPH", "DOT", "MAPFRAME1", "MAPFRAME2", "MAPFRAME3", "OUTOF8",
                             "TIMETOP", "TIMEBOT", "HUDARROW", "WRONGWAYTEXT", "BONUS", "FLAG", "PANEL00", "PANEL01",
                             "PANEL02", "PANEL03", "CARICONGLOW", "LINKLIGHT", "SOLO", "BLACK2", "TRKPIC04",
                             "TRKNUMBER4", "WHEEL", "TURNCHOOSE", "PEDAL", "PRESSSELECT", "JWAITJOIN"})
        d.textures.push_back(sized_texture(name, 8, 8, black));
    return d;
}

struct hud_gpu_rig {
    frame_rig rig{true, {&asset_registry(), &scene_tree(), nullptr}};
    front_end_rig fe;
    // Default member initialisers run before the constructor body, so these hold the areas as they
    // were before lay_out_window changes them.
    screen_area saved_full = full_area, saved_classic = classic_area, saved_hud = hud_area;

    // The library is emptied before SCREENS is loaded into it, and the window is laid out here
    // because the HUD and the panel take their places from the areas when a test opens them.
    hud_gpu_rig() {
        struct quiet final : scene_services {
            void reset_scene() override {}
            void release_loader_gpu_data(std::int32_t) override {}
            void request_descriptor_reset(int) override {}
        } q;
        clear_asset_library(q);
        rig.fx.write("SCREENS", screens_folder());
        EXPECT_GE(load_object_loader(asset_registry(), rig.meshes, "SCREENS", true), 0);
        // The renderer gets its sprites through this callback, so it sees the elements as they are
        // when it asks. The span views the collected vector and owns nothing.
        rig.renderer->sprite_source = [] {
            const std::vector<sprite_instance>& sprites = screen_elements().collect_sprites();
            return std::span<const sprite_instance>(sprites);
        };
        lay_out_window(static_cast<float>(width), static_cast<float>(height));
        hud_rig::reset_globals();
        reset_digit_groups();
    }
    // Both screens are closed whichever one the test opened, and while fe still exists, as its
    // flow is needed for that. The areas are globals that outlive the rig, so they get their saved
    // values back.
    ~hud_gpu_rig() {
        close_race_hud(fe.flow());
        show_select_panel(fe.flow(), false);
        screen_elements().clear();
        hud_rig::reset_globals();
        full_area = saved_full;
        classic_area = saved_classic;
        hud_area = saved_hud;
        struct quiet final : scene_services {
            void reset_scene() override {}
            void release_loader_gpu_data(std::int32_t) override {}
            void request_descriptor_reset(int) override {}
        } q;
        clear_asset_library(q);
        asset_registry().set_origin({});
        reset_digit_groups();
    }
    // A copy would run the destructor's teardown of the shared globals a second time.
    hud_gpu_rig(const hud_gpu_rig&) = delete;
    hud_gpu_rig& operator=(const hud_gpu_rig&) = delete;

    // Advances the service clock by 16 ms and gives the flow the same value before the elements
    // update, so that both clocks agree.
    void tick() {
        fe.flow().now_ms = fe.base.services.clock_ms += 16;
        update_screen_elements();
    }
    // Each validation message becomes a failure of its own, so the log shows its text as well as
    // the count.
    void expect_clean() {
        EXPECT_EQ(rig.gpu.validation_errors(), 0);
        for (const auto& m : rig.gpu.validation_messages()) ADD_FAILURE() << m;
    }
};

TEST(race_hud_gpu, a_race_frame_shows_the_tachometer_time_digits_and_map) {
    hud_gpu_rig g;
    race_globals.game_mode = game_mode_race;
    race_globals.race_car_count = 1;
    race_globals.selected_track = 0;
    car_states[0].participant_slot = 0;
    ostrel_view.cars[0].joined = 1;
    // Sets a 60 000 ms limit as if it had begun 12 345 ms ago, so the race-time digits have a
    // running time to show.
    race_globals.timer.set(60000, g.fe.flow().now_ms - 12345);
    open_race_hud(g.fe.flow());
    g.tick();
    const auto pixels = g.rig.frame(1, true);
    // The 160 x 120 window: HUD scale 0.3125, safe left and top 5, centre
    // (80, 60); this renderer draws natural sizes at one pixel a texel, so the
    // tachometer covers x 59-186, y 3-98 and the map from (118, 30) on.
    expect_colour(g.rig.at(pixels, 62, 28), {255, 0, 0}, "the tachometer");
    expect_colour(g.rig.at(pixels, 6, 10), {0, 255, 0}, "the first race-time digit");
    // The probe at y 105 is below the tachometer's last row, 98, so only the map can light it.
    // White at half opacity over black gives about 128 in each channel.
    const auto map = g.rig.at(pixels, 125, 105);
    for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(map[c], 128, 6) << "the white map at half opacity, channel " << c;
    expect_colour(g.rig.at(pixels, 30, 100), {0, 0, 0}, "nothing there");
    g.expect_clean();
}

TEST(race_hud_gpu, the_track_select_panel_shows_this_cabinets_icon_in_its_tracks_box) {
    hud_gpu_rig g;
    race_globals.game_mode = 4;
    race_globals.selected_track = 3;  // left column, top row
    show_select_panel(g.fe.flow(), true);
    g.tick();
    const auto pixels = g.rig.frame(1, true);
    // The whole CARICON sheet is yellow, so the probe holds whichever part of the sheet the icon
    // shows.
    expect_colour(g.rig.at(pixels, 5, 7), {255, 255, 0}, "the icon at 12 + 14 s, 12 units");
    expect_colour(g.rig.at(pixels, 5, 30), {0, 0, 0}, "the box below it is empty");
    g.expect_clean();
}

}  // namespace
}  // namespace tvl
