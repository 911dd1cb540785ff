// The second game's movie players on a recording frame source: frame timing
// on the game clock, looping and ending, the index map, the frames that are
// never streamed, and one decoded frame at a time.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "games/vennix/race/movie_player.h"

namespace tvl {
namespace {

// Belongs to the source, not to the stream, so the calls can still be read after a player has
// released its stream.
struct stream_log {
    std::vector<std::pair<std::int32_t, std::int32_t>> shown;  // (loader, texture)
    int retired = 0;
};

// Keeps a reference to the source's log, so the source must outlive the stream. The tests declare
// the source before the slot, and locals are destroyed in reverse order.
class recording_stream final : public movie_stream {
public:
    explicit recording_stream(stream_log& log) : log_(log) {}
    void show(std::int32_t loader, std::int32_t index) override {
        log_.shown.emplace_back(loader, index);
        last_ = {loader, index};
    }
    texture_ref shown() const override { return last_; }
    void retire() override { ++log_.retired; }

private:
    stream_log& log_;
    texture_ref last_{};
};

class recording_source final : public movie_frame_source {
public:
    std::int32_t load_folder(const std::string& folder) override {
        // Thrown before the folder is recorded, so the folder list holds successful loads only.
        // Every load returns the same loader, 40, which is why each logged pair starts with it.
        if (missing.count(folder)) throw std::runtime_error("no folder " + folder);
        folders.push_back(folder);
        return 40;
    }
    // Read afresh on each call, so a test can shrink the folder while a movie is playing.
    std::int32_t texture_count(std::int32_t) override { return textures; }
    void free_frame(std::int32_t, std::int32_t index) override { freed.push_back(index); }
    std::shared_ptr<movie_stream> open_stream() override {
        ++streams;
        return std::make_shared<recording_stream>(log);
    }

    // More than the 1080 frames of the longest movie played here, so no frame falls past the
    // folder's end unless a test lowers it.
    std::int32_t textures = 2000;
    std::vector<std::string> folders;
    std::vector<std::int32_t> freed;
    // Used as a set: only the presence of the key counts, not its value.
    std::map<std::string, int> missing;
    stream_log log;
    int streams = 0;
};

// With frame n showing, the next one comes once more than 33n - 8 ms have passed since the first
// call. The last row repeats 59 ms and stays on frame 3, which has to wait until more than 91 ms.
TEST(movie_player, a_thirty_fps_movie_shows_frames_by_the_time_since_its_start) {
    recording_source source;
    std::unique_ptr<vennix_movie_player> slot;
    ASSERT_TRUE(play_movie(source, 7, slot));  // a car turntable: 30 fps, 1080 frames
    struct row {
        std::int64_t at_ms;  // since the first call
        std::int32_t frame;
    };
    // 33 ms a frame with 8 ms of slack: the second call advances at once,
    // the third needs more than 25 ms, the fourth more than 58 ms.
    for (const row& r : {row{0, 0}, row{0, 1}, row{25, 1}, row{26, 2}, row{58, 2}, row{59, 3}, row{59, 3}}) {
        EXPECT_FALSE(slot->advance(1000 + r.at_ms));
        EXPECT_EQ(slot->shown_frame(), r.frame) << r.at_ms;
    }
}

TEST(movie_player, a_looping_movie_wraps_and_times_from_the_wrap) {
    recording_source source;
    std::unique_ptr<vennix_movie_player> slot;
    ASSERT_TRUE(play_movie(source, 7, slot));
    ASSERT_TRUE(slot->loops());
    std::int64_t now = 5000;
    // The first call shows frame 0, so call 1080 shows frame 1079. By then about 43 seconds have
    // passed, enough for some 1300 frames at 33 ms each: a call moves on by one frame at most and
    // never skips ahead to catch up.
    for (int k = 0; k < 1080; ++k) EXPECT_FALSE(slot->advance(now += 40));
    EXPECT_EQ(slot->shown_frame(), 1079);
    // The wrap to frame 0 still returns false, so a looping movie does not report an end here.
    EXPECT_FALSE(slot->advance(now += 40));
    EXPECT_EQ(slot->shown_frame(), 0);
    // The wrap restarted the timing: the next call advances at once, the one
    // after waits for its 25 ms.
    EXPECT_FALSE(slot->advance(now));
    EXPECT_EQ(slot->shown_frame(), 1);
    // 20 ms after the restart is within the 25 ms that frame 1 must stay, so the frame holds.
    // Timing from the movie's first call would have advanced it.
    EXPECT_FALSE(slot->advance(now + 20));
    EXPECT_EQ(slot->shown_frame(), 1);
}

TEST(movie_player, a_movie_that_does_not_loop_stops_on_its_last_frame_and_reports_the_end) {
    recording_source source;
    std::unique_ptr<vennix_movie_player> slot;
    // Index 4 plays entry 3: 60 frames at 15 fps, full screen, not looping.
    ASSERT_TRUE(play_movie(source, 4, slot));
    EXPECT_EQ(&slot->entry(), &vennix_movie_table[3]);
    EXPECT_EQ(source.folders.back(), "MOVIES/MOVIE4");
    EXPECT_EQ(slot->rectangle(), (std::array<float, 4>{0, 0, 640, 480}));
    std::int64_t now = 0;
    int calls = 0;
    while (!slot->advance(now += 100) && calls < 1000) ++calls;
    EXPECT_EQ(slot->shown_frame(), 59);
    // Steps of 100 ms are longer than a frame at 15 fps, so each call advances once. Calls 1 to 59
    // show frames 0 to 58 and return false; call 60 shows frame 59 and returns true at once, so it
    // is not counted. The limit of 1000 only keeps a movie that never ends from hanging the test.
    EXPECT_EQ(calls, 59);
    EXPECT_TRUE(slot->advance(now += 100));
    EXPECT_EQ(slot->shown_frame(), 59);
}

TEST(movie_player, indices_map_to_table_entries) {
    struct row {
        std::int32_t index;
        std::int32_t entry;  // -1: no movie
    };
    // Several indices may share an entry: 3 and 4 both give entry 3, while 27 and 29 fall back to
    // entry 0. Values outside the range, on either side, give a null pointer.
    for (const row& r : {row{0, 0}, row{3, 3}, row{4, 3}, row{5, 5}, row{26, 26}, row{27, 0}, row{29, 0}, row{30, -1},
                         row{-1, -1}}) {
        const vennix_movie_entry* e = vennix_movie_of(r.index);
        if (r.entry < 0) {
            EXPECT_EQ(e, nullptr) << r.index;
        } else {
            EXPECT_EQ(e, &vennix_movie_table[static_cast<std::size_t>(r.entry)]) << r.index;
        }
    }
    recording_source source;
    std::unique_ptr<vennix_movie_player> slot;
    EXPECT_FALSE(play_movie(source, 30, slot));
    // An index without a movie is refused before any player is made, so the empty slot stays
    // empty.
    EXPECT_EQ(slot, nullptr);
}

TEST(movie_player, the_stills_movie_never_streams_a_frame) {
    recording_source source;
    std::unique_ptr<vennix_movie_player> slot;
    ASSERT_TRUE(play_movie(source, 20, slot));
    ASSERT_FALSE(slot->streams());
    EXPECT_EQ(slot->texture_index(), 0);
    slot->set_frame(12);
    // The times run from 0 to 400 ms, long enough for a timed movie to move on, yet the frame set
    // by hand stays.
    for (int k = 0; k < 5; ++k) slot->advance(100 * k);
    EXPECT_TRUE(source.log.shown.empty());
    EXPECT_TRUE(source.freed.empty());
    EXPECT_EQ(slot->shown_frame(), 12) << "the chosen still holds: it is the picture the attract shows";
}

TEST(movie_player, each_new_frame_frees_the_last_decoded_one_before_streaming) {
    recording_source source;
    std::unique_ptr<vennix_movie_player> slot;
    ASSERT_TRUE(play_movie(source, 7, slot));
    // The restart streams texture 1; frames then stream their own texture.
    ASSERT_EQ(source.log.shown, (std::vector<std::pair<std::int32_t, std::int32_t>>{{40, 1}}));
    slot->advance(0);
    slot->advance(1);
    slot->advance(60);
    EXPECT_EQ(source.log.shown, (std::vector<std::pair<std::int32_t, std::int32_t>>{{40, 1}, {40, 0}, {40, 1}, {40, 2}}));
    // Each free names the texture streamed just before: 1 from the restart, then 0, then 1 again.
    // Texture 2 is still decoded at this point.
    EXPECT_EQ(source.freed, (std::vector<std::int32_t>{1, 0, 1}));
    // A frame past the folder's textures frees nothing and streams nothing.
    source.textures = 3;
    slot->set_frame(5);
    slot->advance(200);
    EXPECT_EQ(slot->shown_frame(), 5);
    EXPECT_EQ(source.log.shown.size(), 4u);
    slot->set_frame(6);
    slot->advance(210);
    // Checked after both out-of-range frames: texture 2 has been freed exactly once, and 5 and 6,
    // which were never decoded, do not appear.
    EXPECT_EQ(source.freed, (std::vector<std::int32_t>{1, 0, 1, 2}));
}

TEST(movie_player, a_slot_keeps_its_player_and_stream_for_the_next_movie_and_releases_once) {
    recording_source source;
    std::unique_ptr<vennix_movie_player> slot;
    ASSERT_TRUE(play_movie(source, 6, slot));
    vennix_movie_player* first = slot.get();
    ASSERT_TRUE(play_movie(source, 18, slot));
    // The same address and a single opened stream show that the second movie reuses the player
    // instead of replacing it, although its folder is loaded anew.
    EXPECT_EQ(slot.get(), first);
    EXPECT_EQ(source.streams, 1);
    EXPECT_EQ(slot->index(), 18);
    EXPECT_EQ(source.folders, (std::vector<std::string>{"MOVIES/MOVIE10", "MOVIES/MOVIE30"}));
    free_movie_player(slot);
    EXPECT_EQ(slot, nullptr);
    // One retirement in total, covering both the change of movie and the release.
    EXPECT_EQ(source.log.retired, 1);
}

TEST(movie_player, a_player_that_is_not_playing_reports_finished) {
    recording_source source;
    std::unique_ptr<vennix_movie_player> slot;
    ASSERT_TRUE(play_movie(source, 7, slot));
    slot->playing = false;
    EXPECT_TRUE(slot->advance(100));
    // Still negative: the call returned before choosing even frame 0.
    EXPECT_EQ(slot->shown_frame(), -2);
}

TEST(movie_player, a_folder_that_cannot_be_read_throws_from_play_movie) {
    recording_source source;
    // The folder that index 7 loads. The source's exception must pass through to the caller
    // instead of becoming the false returned for an unknown index.
    source.missing["MOVIES/MOVIE11"] = 1;
    std::unique_ptr<vennix_movie_player> slot;
    EXPECT_THROW(play_movie(source, 7, slot), std::runtime_error);
}

}  // namespace
}  // namespace tvl
