// The first game's logo screen and an attract movie frame drawn by the frame
// renderer on lavapipe under the validation layer, from a synthetic folder
// of title letters and movie frames, probed where they should show.
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "assets/asset_library.h"
#include "assets/asset_lookup.h"
#include "assets/object_tree.h"
#include "games/ostrel/cars/car_models.h"
#include "games/ostrel/folders/front_end_rig.h"
#include "games/ostrel/screens/logo_screen.h"
#include "games/ostrel/screens/movie_player.h"
#include "games/ostrel/screens/showroom.h"
#include "render/passes/frame_rig.h"
#include "runtime/player_race_state.h"
#include "runtime/screen_areas.h"

namespace tvl {
namespace {

using namespace tvl::test;

// A 2 x 2 square in the model's y-z plane (the plane the title letters face
// the viewer with), both windings, red.
fixture_object letter(std::string name) {
    fixture_object o = square(std::move(name), 0xFFFF0000u, 0);
    for (fixture_vertex& v : o.parts.front().vertices) {
        v.z = v.x;
        v.x = 0.0f;
    }
    return o;
}

catalog_description letters_folder() {
    catalog_description d;
    d.game = 2;
    d.textures = {solid_texture("WHITE", white)};
    for (const std::string_view name : title_letter_models) d.objects.push_back(letter(std::string(name)));
    return d;
}

catalog_description movie_folder() {
    catalog_description d;
    d.game = 2;
    d.textures = {solid_texture("ostrel0001", green), solid_texture("ostrel0002", blue)};
    return d;
}

struct front_end_gpu_rig {
    empty_library library;
    frame_rig rig{true, {&asset_registry(), &scene_tree(), nullptr}};
    front_end_rig fe;
    screen_area saved_area = classic_area;

    front_end_gpu_rig() {
        rig.fx.write("LOGO", letters_folder());
        rig.fx.write("MOVIES/MOVIE5", movie_folder());
        EXPECT_GE(load_object_loader(asset_registry(), rig.meshes, "LOGO", true), 0);
        rig.renderer->sprite_source = [] {
            const std::vector<sprite_instance>& sprites = screen_elements().collect_sprites();
            return std::span<const sprite_instance>(sprites);
        };
        // The 4:3 area is the whole 160 x 120 target.
        classic_area = screen_area{};
        classic_area.width = static_cast<float>(width);
        classic_area.height = static_cast<float>(height);
        classic_area.right = classic_area.inset_right = classic_area.width;
        classic_area.bottom = classic_area.inset_bottom = classic_area.height;
        classic_area.centre_x = classic_area.width / 2.0f;
        classic_area.centre_y = classic_area.height / 2.0f;
        classic_area.scale_x = classic_area.scale_y = classic_area.width / 512.0f;
    }
    ~front_end_gpu_rig() {
        release_front_end_screens(fe.flow());
        screen_elements().clear();
        classic_area = saved_area;
    }
    front_end_gpu_rig(const front_end_gpu_rig&) = delete;
    front_end_gpu_rig& operator=(const front_end_gpu_rig&) = delete;

    void expect_clean() {
        EXPECT_EQ(rig.gpu.validation_errors(), 0);
        for (const auto& m : rig.gpu.validation_messages()) ADD_FAILURE() << m;
    }
};

TEST(front_end_screens_gpu, the_title_letters_spin_towards_the_viewer_over_a_hidden_backdrop) {
    front_end_gpu_rig g;
    show_logo_screen(g.fe.flow(), logo_kind::game_start);
    const auto before = g.rig.frame(1, true);
    expect_colour(g.rig.at(before, 80, 60), {0, 0, 0}, "the letters start at the camera, before its near plane");

    // 3.5 turns later (10 radians a second) they face the viewer again, 66
    // units nearer than where they set out.
    const double seconds = 7.0 * std::numbers::pi / 10.0;
    g.fe.base.services.clock_ms += static_cast<std::int64_t>(std::lround(seconds * 1000.0));
    screen_elements().update();
    const auto pixels = g.rig.frame(1, true);
    expect_colour(g.rig.at(pixels, 80, 60), {255, 0, 0}, "letters in the middle");
    expect_colour(g.rig.at(pixels, 80, 20), {0, 0, 0}, "above them");
    expect_colour(g.rig.at(pixels, 20, 60), {0, 0, 0}, "beside them");

    hide_logo_screen(g.fe.flow());
    const auto after = g.rig.frame(1, true);
    expect_colour(g.rig.at(after, 80, 60), {0, 0, 0}, "taken down");
    g.expect_clean();
}

TEST(front_end_screens_gpu, a_movie_frame_covers_the_area_and_the_next_replaces_it) {
    front_end_gpu_rig g;
    play_ostrel_movie(g.fe.flow(), 5, true, false);
    const auto first = g.rig.frame(1, true);
    for (const auto& [x, y] : {std::pair{2u, 2u}, std::pair{80u, 60u}, std::pair{157u, 117u}})
        expect_colour(g.rig.at(first, x, y), {0, 255, 0}, "the first frame");

    g.fe.base.services.steady_clock_ns += movie_frame_22fps_ns;
    play_ostrel_movie(g.fe.flow(), 5, false, false);
    const auto second = g.rig.frame(1, true);
    expect_colour(g.rig.at(second, 80, 60), {0, 0, 255}, "the second frame");

    g.fe.base.services.steady_clock_ns += movie_frame_22fps_ns;
    play_ostrel_movie(g.fe.flow(), 5, false, false);
    const auto past = g.rig.frame(1, true);
    expect_colour(g.rig.at(past, 80, 60), {0, 0, 0}, "no picture past the folder's frames");
    g.expect_clean();
}


// The showroom's pads (blue, a unit behind their cars) and three cars: car 0
// red and car 4 green on pad 0, car 1 yellow on pad 1.
catalog_description showroom_folder() {
    catalog_description d;
    d.game = 2;
    d.textures = {solid_texture("WHITE", white)};
    fixture_object pad = square("CSELPAD", 0xFF0000FFu, 0);
    for (fixture_vertex& v : pad.parts.front().vertices) v.z = 1.0f;
    d.objects = {pad, square("SHOWCAR0", 0xFFFF0000u, 0), square("SHOWCAR4", 0xFF00FF00u, 0),
                 square("SHOWCAR1", 0xFFFFFF00u, 0)};
    return d;
}

TEST(front_end_screens_gpu, the_showroom_shows_the_chosen_set_on_the_pad_the_turntable_brings_round) {
    front_end_gpu_rig g;
    g.rig.fx.write("SELECT", showroom_folder());
    ASSERT_GE(load_object_loader(asset_registry(), g.rig.meshes, "SELECT", true), 0);
    car_model_refs.fill(model_ref{});
    for (const std::int32_t car : {0, 1, 4})
        car_model_refs[static_cast<std::size_t>(car_part_entry(car, car_part::frame))] =
            find_object("SHOWCAR" + std::to_string(car));
    player_race_states = {};

    build_showroom_scene(g.fe.flow());
    place_showroom_cars(g.fe.flow());
    // Pad 0 stands 15 ahead of the camera (5.33 pixels a unit there), its
    // car 1.2 above it: the car's middle at row 54, the pad's lower half
    // below the car's.
    const auto first = g.rig.frame(1, true);
    expect_colour(g.rig.at(first, 80, 50), {255, 0, 0}, "car 0 on pad 0");
    expect_colour(g.rig.at(first, 80, 63), {0, 0, 255}, "pad 0 below it");
    expect_colour(g.rig.at(first, 20, 60), {0, 0, 0}, "nothing beside");

    switch_showroom_set(0, 4);
    const auto second_set = g.rig.frame(1, true);
    expect_colour(g.rig.at(second_set, 80, 50), {0, 255, 0}, "car 4 in the second set");
    expect_colour(g.rig.at(second_set, 80, 63), {0, 0, 255}, "the same pad");

    // The turntable turned back by one pad (45 degrees): pad 1 comes round
    // to the front, its car with it.
    switch_showroom_set(4, 0);
    const float c = std::sqrt(0.5f);
    scene_tree().node(g.fe.flow().screens.showroom.rotor).transform = {
        {{c, 0, c, 0}, {0, 1, 0, 0}, {-c, 0, c, 0}, {0, 0, 0, 1}}};
    const auto turned = g.rig.frame(1, true);
    expect_colour(g.rig.at(turned, 80, 50), {255, 255, 0}, "car 1 on pad 1");
    expect_colour(g.rig.at(turned, 80, 63), {0, 0, 255}, "pad 1");
    g.expect_clean();
    car_model_refs.fill(model_ref{});
}

}  // namespace
}  // namespace tvl
