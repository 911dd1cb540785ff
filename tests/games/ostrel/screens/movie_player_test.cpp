// The attract movie player on a synthetic movie folder and a steady clock
// the test moves: frame timing, sound cues, the end of a step, looping, a
// folder shorter than its movie and what destruction gives back.
#include "games/ostrel/screens/movie_player.h"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "assets/asset_library.h"
#include "assets/loader_fixture.h"
#include "games/ostrel/folders/front_end_rig.h"

namespace tvl {
namespace {

using test::front_end_rig;

// One second divided by 22, cut to whole nanoseconds.
constexpr std::int64_t frame_ns = 45'454'545;

// Movie 5's folder with `frames` textures, in the process-wide registry.
class movie_folder {
public:
    // Empties the process-wide library before pointing it at the fixture, so no folder loaded
    // earlier answers for this one. Texture names count from 1 while frames count from 0, so frame
    // 2 shows ostrel0003.
    explicit movie_folder(int frames) {
        quiet q;
        clear_asset_library(q);
        asset_registry().set_origin(fx_.origin());
        fixtures::catalog_description d;
        d.game = 1;
        for (int i = 1; i <= frames; ++i) d.textures.push_back(test::plain_texture(fmt::format("ostrel{:04d}", i)));
        fx_.write("MOVIES/MOVIE5", d);
    }
    // Runs before fx_ is destroyed, so the registry has let go of the fixture's folder by the time
    // the fixture goes.
    ~movie_folder() {
        quiet q;
        clear_asset_library(q);
        asset_registry().set_origin({});
    }
    // A copy's destructor would empty the shared registry while the first object still uses it.
    movie_folder(const movie_folder&) = delete;
    movie_folder& operator=(const movie_folder&) = delete;

private:
    // Clearing the library needs scene services; these do nothing, so the clearing leaves no calls
    // in a rig's records.
    struct quiet final : scene_services {
        void reset_scene() override {}
        void release_loader_gpu_data(std::int32_t) override {}
        void request_descriptor_reset(int) override {}
    };
    test::loader_fixture fx_;
};

// The folder is declared first, so it exists before the front end and outlives it. The player is
// gone when the folder's destructor clears the library.
struct movie_rig {
    movie_folder folder;
    front_end_rig rig;

    explicit movie_rig(int frames) : folder(frames) {}

    // Valid only while the slot holds a movie; starting movie 0 empties it.
    ostrel_movie_player& player() { return *rig.flow().screens.movie; }
    // The next tick `ns` after the last on the steady clock.
    void advance(std::int64_t ns, bool loop = false) {
        // Frame timing follows the steady clock, which moves by `ns`. The millisecond clock moves
        // 16 a tick whatever `ns` is, so a test can tell the two apart.
        rig.base.services.steady_clock_ns += ns;
        rig.base.services.clock_ms += 16;
        rig.flow().now_ms = rig.base.services.clock_ms;
        play_ostrel_movie(rig.flow(), 5, false, loop);
    }
    // Returns the first word of each 's' call and then empties the whole recorder, so a call
    // reports what was sent since the previous one.
    std::vector<std::uint16_t> sent() {
        std::vector<std::uint16_t> out;
        for (const test::recorded_sound& c : rig.base.services.recorder.calls)
            if (c.kind == 's') out.push_back(c.words.at(0));
        rig.base.services.recorder.calls.clear();
        return out;
    }
};

TEST(movie_player, movie_five_shows_a_frame_per_frame_time_and_sends_its_cues_on_their_frames) {
    movie_rig m(125);
    play_ostrel_movie(m.rig.flow(), 5, true, false);
    ASSERT_TRUE(m.rig.flow().screens.movie);
    EXPECT_EQ(m.sent(), std::vector<std::uint16_t>{0x80D3});
    EXPECT_EQ(m.rig.assets.uploads, 1) << "only the first frame goes on the GPU at the start";
    EXPECT_EQ(m.player().element()->name, "ostrel0001");

    m.advance(frame_ns - 1);
    EXPECT_EQ(m.player().frame(), 0) << "a frame shows at least its frame time";
    m.advance(1);
    EXPECT_EQ(m.player().frame(), 1);
    m.advance(frame_ns);
    EXPECT_EQ(m.player().frame(), 2);
    // Covers both ticks since the start cue was read.
    EXPECT_EQ(m.sent(), std::vector<std::uint16_t>{0x80DA});
    EXPECT_EQ(m.player().element()->name, "ostrel0003");
    EXPECT_EQ(m.player().element()->hidden, 0);

    // A slow tick still moves one frame only.
    m.advance(10 * frame_ns);
    EXPECT_EQ(m.player().frame(), 3);

    std::vector<std::pair<std::int32_t, std::uint16_t>> cues;
    // A tick moves at most one frame and sent() is read after each, so every cue is paired with
    // the frame that sent it. Two cues on frame 124 must keep their order.
    while (m.player().frame() < 124) {
        m.advance(frame_ns);
        for (const std::uint16_t word : m.sent()) cues.emplace_back(m.player().frame(), word);
    }
    EXPECT_EQ(cues, (std::vector<std::pair<std::int32_t, std::uint16_t>>{
                        {80, 0x8040}, {100, 0x80FD}, {124, 0x80FE}, {124, 0x80FF}}));
}

TEST(movie_player, a_movie_that_does_not_loop_ends_the_step_on_its_last_frame_unless_a_cabinet_may_join) {
    for (const bool join_open : {false, true}) {
        SCOPED_TRACE(join_open);
        movie_rig m(125);
        play_ostrel_movie(m.rig.flow(), 5, true, false);
        // Set after the start so that a change of the duration can be put down to the ticks that
        // follow.
        race_globals.timer.set(60'000, m.rig.base.services.clock_ms);
        m.rig.stations().link_join_open = join_open ? 1 : 0;
        while (m.player().frame() < 123) m.advance(frame_ns);
        EXPECT_EQ(race_globals.timer.duration_ms.load(), 60'000) << "not before the last frame";
        // The first tick reaches frame 124; the second finds no frame after it and must stay
        // there.
        m.advance(frame_ns);
        m.advance(frame_ns);
        EXPECT_EQ(m.player().frame(), 124) << "the last frame stays";
        // With the join closed the step's timer is cut from 60'000 ms to 2, which lets the step
        // run out. An open join leaves the timer alone.
        EXPECT_EQ(race_globals.timer.duration_ms.load(), join_open ? 60'000 : 2);
        m.rig.stations().link_join_open = 0;
    }
}

TEST(movie_player, a_looping_movie_starts_again_with_its_first_frames_cues) {
    movie_rig m(125);
    play_ostrel_movie(m.rig.flow(), 5, true, true);
    while (m.player().frame() < 124) m.advance(frame_ns, true);
    // Drops the cues of the first run, so the check below sees those of the restart alone.
    m.sent();
    race_globals.timer.set(60'000, m.rig.base.services.clock_ms);
    m.advance(frame_ns, true);
    EXPECT_EQ(m.player().frame(), 0);
    EXPECT_EQ(m.sent(), std::vector<std::uint16_t>{0x80D3});
    // A looping movie starts over without touching the step's timer.
    EXPECT_EQ(race_globals.timer.duration_ms.load(), 60'000);
}

TEST(movie_player, a_folder_shorter_than_its_movie_shows_no_picture_past_its_textures) {
    movie_rig m(10);
    play_ostrel_movie(m.rig.flow(), 5, true, false);
    for (int i = 0; i < 9; ++i) m.advance(frame_ns);
    // Ten textures serve frames 0 to 9. From frame 10 on the element is hidden while the frame
    // count runs on to 124.
    EXPECT_EQ(m.player().frame(), 9);
    EXPECT_EQ(m.player().element()->hidden, 0);
    EXPECT_EQ(m.player().element()->name, "ostrel0010");
    m.advance(frame_ns);
    EXPECT_EQ(m.player().frame(), 10);
    EXPECT_EQ(m.player().element()->hidden, 1);
    while (m.player().frame() < 124) m.advance(frame_ns);
    EXPECT_EQ(m.player().element()->hidden, 1);
}

TEST(movie_player, a_missing_folder_plays_without_pictures) {
    movie_rig m(0);
    // The rig's constructor has written the folder, so it is removed here, before the movie starts
    // and looks for it.
    std::filesystem::remove_all(asset_registry().origin().data_folder / "MOVIES");
    play_ostrel_movie(m.rig.flow(), 5, true, false);
    ASSERT_TRUE(m.rig.flow().screens.movie);
    EXPECT_EQ(m.player().element()->hidden, 1);
    EXPECT_EQ(m.sent(), std::vector<std::uint16_t>{0x80D3});
    m.advance(frame_ns);
    EXPECT_EQ(m.player().frame(), 1);
}

TEST(movie_player, a_new_movie_or_the_end_takes_the_old_element_off_and_gives_back_its_textures) {
    movie_rig m(125);
    play_ostrel_movie(m.rig.flow(), 5, true, false);
    // Keeps the old element at hand, so the list can be asked about it after the player has been
    // replaced.
    const screen_element_ref first = m.player().element();
    // The index is read while the first movie still plays; the recorded release call names the
    // loader by it.
    const std::int32_t loader = asset_library::acquire_loader("MOVIES/MOVIE5")->index();
    EXPECT_TRUE(screen_elements().contains(first.get()));

    play_ostrel_movie(m.rig.flow(), 5, true, false);
    EXPECT_FALSE(screen_elements().contains(first.get()));
    EXPECT_TRUE(screen_elements().contains(m.player().element().get()));
    // One release for the first movie; the second, from the same folder, is still playing.
    EXPECT_EQ(std::count(m.rig.assets.calls.begin(), m.rig.assets.calls.end(), fmt::format("release {}", loader)), 1);

    const screen_element_ref second = m.player().element();
    play_ostrel_movie(m.rig.flow(), 0, true, false);
    EXPECT_FALSE(m.rig.flow().screens.movie) << "movie 0 only empties the slot";
    EXPECT_FALSE(screen_elements().contains(second.get()));
}

}  // namespace
}  // namespace tvl
