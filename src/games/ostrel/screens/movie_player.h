#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "runtime/screen/screen_element.h"

namespace tvl {

class object_loader;
class ostrel_asset_services;
struct ostrel_flow;

// A sound command sent when a movie's frame comes up.
struct movie_cue {
    std::int32_t frame;
    std::uint16_t word;
};

// One attract movie: a data folder whose textures are its frames, in order.
struct movie_entry {
    std::string_view folder;
    std::string_view first_frame;  // the first frame's texture
    std::int32_t frames;
    std::int64_t frame_ns;  // how long a frame shows at least
    std::span<const movie_cue> cues;
};

inline constexpr std::array<movie_cue, 6> title_movie_cues{{
    {0, 0x80D3}, {2, 0x80DA}, {80, 0x8040}, {100, 0x80FD}, {124, 0x80FE}, {124, 0x80FF}}};

inline constexpr std::int64_t movie_frame_22fps_ns = 45'454'545;
inline constexpr std::int64_t movie_frame_16fps_ns = 62'500'000;

// Movies 1 to 5.
inline constexpr std::array<movie_entry, 5> movie_table{{
    {"MOVIES/MOVIE1", "KELBO01", 76, movie_frame_22fps_ns, {}},
    {"MOVIES/MOVIE2", "BUG0001", 74, movie_frame_22fps_ns, {}},
    {"MOVIES/MOVIE3", "CON0001", 74, movie_frame_22fps_ns, {}},
    {"MOVIES/MOVIE4", "WOMAN01", 60, movie_frame_16fps_ns, {}},
    {"MOVIES/MOVIE5", "ostrel0001", 125, movie_frame_22fps_ns, title_movie_cues},
}};

// Plays one attract movie on a screen element over the 512 x 384 area:
// frame after frame at the movie's rate (one frame per tick at most, none
// skipped), with the sound commands its cues list. A folder or frame that is
// missing shows no picture. Main thread; the flow's screens hold the one
// player there is.
class ostrel_movie_player {
public:
    // Starts the movie: its folder's catalogue read, the first frame on the
    // GPU and on screen, frame 0's cues sent.
    ostrel_movie_player(const movie_entry& movie, ostrel_flow& flow);
    // The element leaves the screen and the folder's GPU textures are retired.
    ~ostrel_movie_player();
    ostrel_movie_player(const ostrel_movie_player&) = delete;
    ostrel_movie_player& operator=(const ostrel_movie_player&) = delete;

    // Once per game tick: the next frame when its time has come (after the
    // last one the first again when looping). A movie that does not loop and
    // shows its last frame ends the attract step unless a linked cabinet
    // waits at track select.
    void advance(ostrel_flow& flow, bool loop);

    std::int32_t frame() const { return frame_; }
    const movie_entry& movie() const { return *movie_; }
    const screen_element_ref& element() const { return element_; }

private:
    void show_frame();
    void send_cues(ostrel_flow& flow) const;

    const movie_entry* movie_;
    ostrel_asset_services* assets_;
    std::int64_t last_frame_ns_ = 0;
    std::shared_ptr<object_loader> loader_;
    std::int32_t loader_index_ = -1;
    std::int32_t frame_ = 0;
    texture_ref frame_texture_{};
    screen_element_ref element_;
};

// The movie slot: with `start` a new player for movie 1..5 replaces the one
// there (another number empties the slot); without it the player there, if
// any, advances.
void play_ostrel_movie(ostrel_flow& flow, std::int32_t movie, bool start, bool loop);

}  // namespace tvl
