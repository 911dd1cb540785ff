#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "assets/asset_refs.h"
#include "games/vennix/race/movie_table.h"

namespace tvl {

// A movie's streamed texture, registered in the texture registry's list of
// streamed textures while the player that made it lives. Main thread.
class movie_stream {
public:
    virtual ~movie_stream() = default;
    // Shows texture `index` of the loader (decoded on demand).
    virtual void show(std::int32_t loader, std::int32_t index) = 0;
    // The texture of the frame shown last; invalid before the first.
    virtual texture_ref shown() const = 0;
    // Takes the stream out of the registry's list (when it is still there)
    // and retires its textures.
    virtual void retire() = 0;
};

// What a movie player needs of the asset library and the renderer: the
// program's implementation uses the live loaders and texture registry, tests
// record. Main thread.
class movie_frame_source {
public:
    virtual ~movie_frame_source() = default;
    // The movie folder's loader index (catalogue read, nothing decoded);
    // throws when the folder cannot be loaded.
    virtual std::int32_t load_folder(const std::string& folder) = 0;
    virtual std::int32_t texture_count(std::int32_t loader) = 0;
    // Frees the decoded pixels of one texture of the loader.
    virtual void free_frame(std::int32_t loader, std::int32_t index) = 0;
    // A new streamed texture, registered.
    virtual std::shared_ptr<movie_stream> open_stream() = 0;
};

// Plays one entry of the movie table: frame after frame at the movie's rate
// on the game clock (at most one frame per call), each new frame streamed
// into the player's texture while the previous frame's decoded pixels are
// freed, so a movie holds one decoded frame at a time. Made by play_movie;
// its owner advances it each frame and releases it. Main thread.
class vennix_movie_player {
public:
    vennix_movie_player(movie_frame_source& source, std::int16_t index);
    ~vennix_movie_player();
    vennix_movie_player(const vennix_movie_player&) = delete;
    vennix_movie_player& operator=(const vennix_movie_player&) = delete;

    // Starts the movie of the player's index from the beginning: its folder
    // loaded (a failure throws) and the first texture streamed.
    void restart();
    // One frame of the game: true when the movie has finished (or the player
    // is not playing).
    bool advance(std::int64_t now_ms);
    // Takes the streamed texture out of the registry and drops it.
    void release();

    // The owner's controls.
    void set_index(std::int16_t index) { index_ = index; }
    void set_loop(bool loop);
    // Shows a frame chosen by the owner: the counter set and held.
    void set_frame(std::int32_t frame);

    std::int16_t index() const { return index_; }
    const vennix_movie_entry& entry() const { return *entry_; }
    bool loops() const { return (flags_ & movie_flag::loop) != 0; }
    bool streams() const { return (flags_ & movie_flag::not_streamed) == 0; }
    std::int32_t shown_frame() const { return shown_frame_; }
    std::int32_t counter() const { return counter_; }
    std::int32_t loader() const { return loader_; }
    std::int32_t texture_index() const { return texture_index_; }
    // x, y, width, height in 640 x 480 units; zero when the owner places it.
    const std::array<float, 4>& rectangle() const { return rectangle_; }
    // The streamed texture's frame now; invalid when nothing is shown.
    texture_ref shown_texture() const;

    bool playing = false;
    bool paused = false;

private:
    void stream(std::int32_t index);

    movie_frame_source* source_;
    std::shared_ptr<movie_stream> stream_;
    const vennix_movie_entry* entry_;
    std::int16_t index_;
    std::uint16_t flags_ = 0;
    std::int32_t shown_frame_ = -2;
    std::int32_t counter_ = 0;
    bool started_ = false;
    std::int64_t start_ms_ = 0;
    std::int64_t last_change_ms_ = 0;
    std::array<float, 4> rectangle_{};
    std::int32_t loader_ = -1;
    std::int32_t texture_index_ = -1;
};

// Plays movie `index` in a slot: the player there restarted with it, or a
// new one made (its stream registered), restarted and put in the slot; the
// player is then playing. False, with the slot as it was, for an index
// outside the table. A folder that cannot be loaded throws.
bool play_movie(movie_frame_source& source, std::int32_t index, std::unique_ptr<vennix_movie_player>& slot);

// Releases and destroys the slot's player (nothing when empty).
void free_movie_player(std::unique_ptr<vennix_movie_player>& slot);

}  // namespace tvl
