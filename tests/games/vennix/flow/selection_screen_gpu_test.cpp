// The selection screen drawn by the frame renderer on lavapipe under the
// validation layer: a synthetic selection folder (every selection texture a
// solid square: black, except the ring frame, the countdown digits and the
// pointer in white, and white sheets for the fonts), a track-choice frame
// and a number-entry frame, probed where the item dump places the ring, the
// countdown and the typed digits.
#include <cmath>
#include <numbers>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "assets/asset_library.h"
#include "assets/asset_lookup.h"
#include "games/vennix/flow/front_end_rig.h"
#include "games/vennix/flow/program_movies.h"
#include "games/vennix/flow/screen_models.h"
#include "games/vennix/flow/selection_screen.h"
#include "render/passes/frame_rig.h"
#include "runtime/text/bitmap_font_builder.h"

namespace tvl {
namespace {

using namespace tvl::test;

constexpr std::uint16_t black = 0xF000;

catalog_description selection_folder() {
    const std::set<std::string_view> lit{"FRAME", "FRAME_GLOW", "T_0", "T_1", "T_2", "T_3", "T_4", "T_5",
                                         "T_6", "T_7", "T_8", "T_9", "POINTER", "POINTER_LIT"};
    catalog_description d;
    d.game = 2;
    for (std::string_view name : select_screen_texture_names)
        if (name.size() <= 15)  // the one longer name cannot be in a folder; it stays missing
            d.textures.push_back(solid_texture(std::string(name), lit.count(name) ? white : black));
    for (const font_descriptor& f : font_descriptors()) {
        fixture_texture sheet = solid_texture(std::string(f.texture), white);
        sheet.width = sheet.height = 64;
        sheet.texels.assign(texel_bytes(sheet), 0xFF);
        d.textures.push_back(sheet);
    }
    return d;
}

struct selection_gpu_rig {
    empty_library library;
    frame_rig rig{true, {&asset_registry(), &scene_tree(), nullptr}};
    front_end_rig fe;

    selection_gpu_rig() {
        rig.fx.write("SELECT", selection_folder());
        EXPECT_GE(load_object_loader(asset_registry(), rig.meshes, "SELECT", true), 0);
        load_bitmap_fonts(*rig.overlay, asset_registry());
        for (std::size_t i = 0; i < select_screen_texture_names.size(); ++i) {
            const decoded_texture* t = find_texture(select_screen_texture_names[i], texture_miss_silent);
            fe.flow.state.textures.select[i] = t ? t->ref : texture_ref{0, 0};
        }
        race_globals.game_mode = 4;
        fe.fe().drawing_on = true;
        rig.tick = [this](overlay_draw_list& list) { profile_sign_in(fe.flow, list); };
    }
    ~selection_gpu_rig() { race_globals.timer.set(0, 0); }

    // A frame well past the fade-in, at a clock with bit 8 clear (no cursor).
    std::vector<std::uint8_t> draw() {
        fe.flow.now_ms = fe.services.now;
        fe.flow.inputs = fe.services.inputs;
        profile_sign_in(fe.flow, *rig.overlay);  // the first frame starts the fade-in
        rig.overlay->end_frame();
        fe.services.now = (fe.services.now | 0xFFF) + 1 + 0x400;
        fe.flow.now_ms = fe.services.now;
        return rig.frame(2, true);
    }
    // A point in 640 x 480 units (y up) on the 160 x 120 target.
    std::array<std::uint8_t, 4> at(const std::vector<std::uint8_t>& pixels, float x, float y) const {
        return rig.at(pixels, static_cast<std::uint32_t>(x / 4.0f), static_cast<std::uint32_t>((480.0f - y) / 4.0f));
    }
    void expect_clean() {
        EXPECT_EQ(rig.gpu.validation_errors(), 0);
        for (const auto& m : rig.gpu.validation_messages()) ADD_FAILURE() << m;
    }
};

TEST(selection_screen_gpu, a_track_choice_frame_shows_the_ring_countdown_and_pointer) {
    selection_gpu_rig g;
    g.fe.fe().substate = selection_substate::track;
    race_globals.timer.set(15900 + 0x1400, g.fe.services.now);
    const auto pixels = g.draw();
    // The frame between the first two tracks, outside both icons.
    const float a = -std::numbers::pi_v<float> / 2.0f + std::numbers::pi_v<float> / 7.0f;
    expect_colour(g.at(pixels, 320.0f + 200.0f * std::sin(a), 240.0f + 200.0f * std::cos(a)), {255, 255, 255}, "ring");
    expect_colour(g.at(pixels, 320.0f, 240.0f), {0, 0, 0}, "inside the ring");
    expect_colour(g.at(pixels, 300.0f, 30.0f), {255, 255, 255}, "tens digit");
    expect_colour(g.at(pixels, 340.0f, 30.0f), {255, 255, 255}, "units digit");
    expect_colour(g.at(pixels, 372.0f, 30.0f), {0, 0, 0}, "right of the digits");
    expect_colour(g.at(pixels, 320.0f, 390.0f), {255, 255, 255}, "pointer over the middle track");
    g.expect_clean();
}

TEST(selection_screen_gpu, a_number_entry_frame_shows_the_typed_digits) {
    selection_gpu_rig g;
    g.fe.fe().substate = selection_substate::number_entry;
    g.fe.players->players.guest.set_number(make_player_number("555"));
    race_globals.timer.set(60000, g.fe.services.now);
    const auto pixels = g.draw();
    for (int k = 1; k <= 3; ++k)
        expect_colour(g.at(pixels, (171.0f + 14.0f * static_cast<float>(k)) * 1.25f, 225.0f), {255, 255, 255},
                      "digit " + std::to_string(k));
    expect_colour(g.at(pixels, (171.0f + 14.0f * 7.0f) * 1.25f, 225.0f), {0, 0, 0}, "a place not typed yet");
    expect_colour(g.at(pixels, 320.0f, 120.0f), {0, 0, 0}, "below the texts");
    g.expect_clean();
}


// A movie folder of solid frames in these colours.
catalog_description movie_folder(std::initializer_list<std::uint16_t> colours) {
    catalog_description d;
    d.game = 1;
    int k = 0;
    for (const std::uint16_t c : colours) d.textures.push_back(solid_texture("F" + std::to_string(k++), c));
    return d;
}

TEST(selection_screen_gpu, the_car_choice_shows_the_car_preview_with_the_background_movie_over_its_middle) {
    selection_gpu_rig g;
    g.rig.fx.write("MOVIES/MOVIE10", movie_folder({black, blue}));   // the selection background
    g.rig.fx.write("MOVIES/MOVIE11", movie_folder({black, black, green}));  // the first car's turntable
    render_refs.textures = &g.rig.textures;
    program_movie_source source;
    std::unique_ptr<vennix_movie_player> background;
    std::unique_ptr<vennix_movie_player> preview;
    ASSERT_TRUE(play_movie(source, 6, background));
    ASSERT_TRUE(play_movie(source, 7, preview));
    g.fe.front.players[front_movie::background] = background.get();
    g.fe.front.players[front_movie::car_preview] = preview.get();
    background->set_frame(1);
    background->advance(g.fe.services.now);
    preview->set_frame(2);
    preview->advance(g.fe.services.now);

    g.fe.fe().substate = selection_substate::car;
    race_globals.timer.set(60000, g.fe.services.now);
    const auto pixels = g.draw();
    expect_colour(g.at(pixels, 200.0f, 240.0f), {0, 255, 0}, "the car preview's frame");
    expect_colour(g.at(pixels, 460.0f, 200.0f), {0, 255, 0}, "its right part");
    expect_colour(g.at(pixels, 320.0f, 240.0f), {0, 0, 255}, "the background movie in the middle");
    expect_colour(g.at(pixels, 320.0f, 140.0f), {0, 0, 0}, "below both");
    g.expect_clean();

    g.fe.front.players.clear();
    free_movie_player(background);
    free_movie_player(preview);
    EXPECT_TRUE(g.rig.textures.streamed_textures.empty());
    render_refs.textures = nullptr;
}

}  // namespace
}  // namespace tvl
