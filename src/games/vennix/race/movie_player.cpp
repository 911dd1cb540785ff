/*
 * Steps a movie's frame counter on the game clock and shows the matching texture through a stream.
 * play_movie fills the slot and restarts the player, advance then moves the counter and swaps
 * textures, and release ends the stream. The stream is opened only in the constructor, so a player
 * restarted after release shows nothing.
 */
#include "games/vennix/race/movie_player.h"

#include <algorithm>

#include "base/data_folder_names.h"

namespace tvl {

namespace {
constexpr std::int32_t slack_ms = 8;
const vennix_movie_entry& entry_or_first(std::int16_t index) {
    const vennix_movie_entry* e = vennix_movie_of(index);
    return e ? *e : vennix_movie_table[0];
}
}  // namespace

vennix_movie_player::vennix_movie_player(movie_frame_source& source, std::int16_t index)
    : source_(&source), stream_(source.open_stream()), entry_(&entry_or_first(index)), index_(index) {}

vennix_movie_player::~vennix_movie_player() { release(); }

void vennix_movie_player::restart() {
    entry_ = &entry_or_first(index_);
    flags_ = entry_->flags;
    playing = false;
    paused = false;
    shown_frame_ = -2;
    counter_ = 0;
    started_ = false;
    start_ms_ = 0;
    last_change_ms_ = 0;
    loader_ = -1;
    texture_index_ = -1;
    rectangle_ = {};
    // A throw here leaves the player stopped, with loader -1.
    loader_ = source_->load_folder(make_movie_path(entry_->folder));
    if (!streams()) {
        texture_index_ = 0;
        rectangle_ = {0.0f, 0.0f, 640.0f, 480.0f};
        return;
    }
    if (flags_ & movie_flag::full_screen) rectangle_ = {0.0f, 0.0f, 640.0f, 480.0f};
    texture_index_ = 1;
    // Texture 1 is streamed first; an advance with the counter at 0 then frees it and shows
    // texture 0.
    stream(texture_index_);
}

void vennix_movie_player::stream(std::int32_t index) {
    if (stream_ == nullptr || index < 0 || index >= source_->texture_count(loader_)) return;
    stream_->show(loader_, index);
}

bool vennix_movie_player::advance(std::int64_t now_ms) {
    if (!playing) return true;
    if (!paused) {
        if (!started_) {
            started_ = true;
            start_ms_ = now_ms;
            last_change_ms_ = now_ms;
            counter_ = 0;
        } else if ((1000 / std::max<std::int32_t>(entry_->fps, 1)) * counter_ - slack_ms < now_ms - start_ms_) {
            // At 30 fps a frame is 1000 / 30 = 33 ms in whole numbers, so the step from frame 1 to
            // 2 comes once more than 33 - 8 = 25 ms have passed.
            ++counter_;
            last_change_ms_ = now_ms;
        }
    }
    bool finished = false;
    const std::int32_t count = std::max<std::int32_t>(entry_->frames, 1);
    if (loops()) {
        if (counter_ >= count) {
            counter_ %= count;
            // Without the new start time the wrapped counter would lag far behind the clock and
            // step on each call.
            start_ms_ = now_ms;
        }
    } else if (counter_ >= count - 1) {
        counter_ = count - 1;
        finished = true;
    }
    // shown_frame_ is -2 after a restart, a value the counter does not take, so the first call
    // while playing counts as a change.
    if (counter_ != shown_frame_) {
        shown_frame_ = counter_;
        if (streams()) {
            if (texture_index_ >= 0 && texture_index_ < source_->texture_count(loader_))
                source_->free_frame(loader_, texture_index_);
            texture_index_ = counter_;
            stream(texture_index_);
        }
    }
    return finished;
}

void vennix_movie_player::release() {
    if (stream_ == nullptr) return;
    stream_->retire();
    stream_.reset();
}

void vennix_movie_player::set_loop(bool loop) {
    flags_ = loop ? (flags_ | movie_flag::loop) : (flags_ & ~movie_flag::loop);
}

void vennix_movie_player::set_frame(std::int32_t frame) {
    counter_ = std::max(frame, 0);
    // Pausing stops only the clock: while playing, advance still limits this counter and shows its
    // texture.
    paused = true;
}

texture_ref vennix_movie_player::shown_texture() const { return stream_ ? stream_->shown() : texture_ref{-1, -1}; }

bool play_movie(movie_frame_source& source, std::int32_t index, std::unique_ptr<vennix_movie_player>& slot) {
    if (vennix_movie_of(index) == nullptr) return false;
    if (slot == nullptr) slot = std::make_unique<vennix_movie_player>(source, static_cast<std::int16_t>(index));
    slot->set_index(static_cast<std::int16_t>(index));
    slot->restart();
    slot->playing = true;
    return true;
}

void free_movie_player(std::unique_ptr<vennix_movie_player>& slot) {
    if (slot == nullptr) return;
    slot->set_loop(false);
    slot->release();
    slot.reset();
}

}  // namespace tvl
