// A movie of the second game streamed frame by frame into the texture
// registry and drawn as an overlay quad by the frame renderer on lavapipe
// under the validation layer: the probe changes with each frame.
#include <gtest/gtest.h>

#include "assets/asset_library.h"
#include "games/vennix/flow/attract_steps.h"
#include "games/vennix/flow/front_end_rig.h"
#include "games/vennix/flow/program_front_end.h"
#include "games/vennix/flow/program_movies.h"
#include "render/passes/frame_rig.h"
#include "runtime/overlay_quads.h"

namespace tvl {
namespace {

using namespace tvl::test;

// split_texture writes this 16-bit texel low byte first, 0x00 then 0xFF, and the probes read it
// back as 255, 0, 0.
constexpr std::uint16_t red = 0xFF00;

// Index 3's folder: three frames, green, blue and red.
catalog_description movie_folder() {
    catalog_description d;
    d.game = 1;
    // The order here is the frame order, and no colour repeats, so a probe tells a skipped or held
    // frame from the right one.
    d.textures = {solid_texture("F0", green), solid_texture("F1", blue), solid_texture("F2", red)};
    return d;
}

// A square frame, green over its top half and red over its bottom half.
fixture_texture split_texture(std::string name) {
    fixture_texture t = solid_texture(std::move(name), green);
    // The bytes in a row come from the texel data itself. A 4 by 4 texture of two-byte texels has
    // 32 bytes, so a row is 8 and the red starts at byte 16.
    const std::size_t row = t.texels.size() / t.height;
    for (std::size_t i = row * (t.height / 2u); i + 1 < t.texels.size(); i += 2) {
        t.texels[i] = static_cast<std::uint8_t>(red);
        t.texels[i + 1] = static_cast<std::uint8_t>(red >> 8);
    }
    return t;
}

// Clearing the asset library needs a scene to call back; these tests have no running scene, so the
// calls can do nothing.
struct quiet_scene final : scene_services {
    void reset_scene() override {}
    void release_loader_gpu_data(std::int32_t) override {}
    void request_descriptor_reset(int) override {}
};

// Joins a front end, its flow and the frame renderer for one test. It changes process-wide state
// (the asset registry, render_refs and overlay_window), so the destructor undoes that for the next
// test.
struct movie_gpu_rig {
    movie_gpu_rig() {
        clear_asset_library(quiet);
        rig = std::make_unique<frame_rig>(true, frame_rig_scene{&asset_registry(), &scene_tree(), nullptr});
        // Movie index 3 reads the folder MOVIE4, numbered one above its index.
        rig->fx.write("MOVIES/MOVIE4", movie_folder());
        render_refs.textures = &rig->textures;
        saved_window = overlay_window;
        overlay_window.width = static_cast<float>(width);
        overlay_window.height = static_cast<float>(height);
        front.flow = &fe.flow;
        fe.flow.front = &front;
        // Each rendered frame takes its overlay from this hook, so a test only advances the movie
        // and asks for a frame. The hook captures this, which is one reason the rig cannot be
        // copied.
        rig->tick = [this](overlay_draw_list& list) { draw_movie_frames(fe.flow, list); };
    }
    ~movie_gpu_rig() {
        // The movie goes first, while the renderer and its texture registry still exist; the
        // stills tests end with it playing.
        front.stop_movie(front_movie::attract);
        rig->tick = nullptr;
        render_refs.textures = nullptr;
        overlay_window = saved_window;
        // Left to the member destructors, the renderer would outlive the library clear below.
        rig.reset();
        clear_asset_library(quiet);
        asset_registry().set_origin({});
    }
    movie_gpu_rig(const movie_gpu_rig&) = delete;
    movie_gpu_rig& operator=(const movie_gpu_rig&) = delete;

    quiet_scene quiet;
    std::unique_ptr<frame_rig> rig;
    front_end_rig fe;
    program_front_end front{nullptr, nullptr, nullptr};
    overlay_window_state saved_window;
};

TEST(movie_frames_gpu, each_frame_of_a_movie_replaces_the_last_on_the_screen) {
    movie_gpu_rig g;
    g.front.play_movie(front_movie::attract, 3, false);
    ASSERT_TRUE(g.front.has_movie(front_movie::attract));
    g.fe.flow.now_ms = 1000;
    g.front.advance_movie(front_movie::attract);
    const auto first = g.rig->frame(1, true);
    expect_colour(g.rig->at(first, 80, 60), {0, 255, 0}, "frame 0");
    expect_colour(g.rig->at(first, 3, 3), {0, 255, 0}, "frame 0 covers the screen");

    // A single millisecond is enough to bring up the second frame; the later step to 1101 brings
    // the third.
    g.fe.flow.now_ms += 1;
    g.front.advance_movie(front_movie::attract);
    const auto second = g.rig->frame(1, true);
    expect_colour(g.rig->at(second, 80, 60), {0, 0, 255}, "frame 1");

    g.fe.flow.now_ms += 100;
    g.front.advance_movie(front_movie::attract);
    const auto third = g.rig->frame(1, true);
    expect_colour(g.rig->at(third, 80, 60), {255, 0, 0}, "frame 2");

    g.front.stop_movie(front_movie::attract);
    const auto after = g.rig->frame(1, true);
    expect_colour(g.rig->at(after, 80, 60), {0, 0, 0}, "the movie taken down");
    // By the frame drawn after the stop, the streamed texture must be gone from the registry, not
    // merely left undrawn.
    EXPECT_TRUE(g.rig->textures.streamed_textures.empty());
    EXPECT_EQ(g.rig->gpu.validation_errors(), 0);
    for (const auto& m : g.rig->gpu.validation_messages()) ADD_FAILURE() << m;
}

TEST(movie_frames_gpu, a_still_shows_the_frame_its_step_chose_without_streaming) {
    movie_gpu_rig g;
    g.rig->fx.write("MOVIES/MOVIE31", movie_folder());  // the stills' folder
    g.front.play_movie(front_movie::attract, attract_stills_movie, false);
    ASSERT_TRUE(g.front.has_movie(front_movie::attract));
    const struct {
        std::int32_t still;
        std::array<int, 3> colour;
    } stills[] = {{2, {255, 0, 0}}, {1, {0, 0, 255}}, {0, {0, 255, 0}}};
    // The stills are asked for backwards, 2, 1, 0, so a movie running on by itself could not give
    // these colours.
    for (const auto& s : stills) {
        g.front.set_movie_frame(front_movie::attract, s.still);
        g.fe.flow.now_ms += 500;
        g.front.advance_movie(front_movie::attract);
        const auto shown = g.rig->frame(1, true);
        expect_colour(g.rig->at(shown, 80, 60), s.colour, "still " + std::to_string(s.still));
        expect_colour(g.rig->at(shown, 3, 3), s.colour, "a still covers the screen");
    }
    EXPECT_FALSE(g.front.movie_player(front_movie::attract)->shown_texture().valid()) << "a still never streams";
    // No stop comes before this call and no advance after it, so the chosen still has to appear
    // without another step of the clock.
    g.front.play_movie(front_movie::attract, attract_stills_movie, false);
    g.front.set_movie_frame(front_movie::attract, 2);
    const auto again = g.rig->frame(1, true);
    expect_colour(g.rig->at(again, 80, 60), {255, 0, 0}, "the next step's still, from the textures already there");
    EXPECT_EQ(g.rig->gpu.validation_errors(), 0);
    for (const auto& m : g.rig->gpu.validation_messages()) ADD_FAILURE() << m;
}

TEST(movie_frames_gpu, a_square_frame_shows_whole_from_top_to_bottom) {
    movie_gpu_rig g;
    catalog_description stills = movie_folder();
    stills.textures[0] = split_texture("F0");
    g.rig->fx.write("MOVIES/MOVIE31", stills);
    g.front.play_movie(front_movie::attract, attract_stills_movie, false);
    ASSERT_TRUE(g.front.has_movie(front_movie::attract));
    g.front.set_movie_frame(front_movie::attract, 0);
    g.fe.flow.now_ms += 500;
    g.front.advance_movie(front_movie::attract);
    const auto shown = g.rig->frame(1, true);
    // A flipped frame would swap these two colours, and one cropped to its top half would show
    // green at both.
    expect_colour(g.rig->at(shown, 80, 20), {0, 255, 0}, "the frame's top half at the top");
    expect_colour(g.rig->at(shown, 80, 100), {255, 0, 0}, "the frame's bottom half at the bottom");
    EXPECT_EQ(g.rig->gpu.validation_errors(), 0);
    for (const auto& m : g.rig->gpu.validation_messages()) ADD_FAILURE() << m;
}

}  // namespace
}  // namespace tvl
