/*
 * Plays a movie by swapping the textures of one folder on a single screen element. The constructor
 * opens the folder, shows frame 0 and sends its sound commands; advance then moves on by the
 * clock, and the destructor gives the element and textures back. A picture that cannot be read
 * hides the element but stops neither the clock nor the sounds. play_ostrel_movie owns the player
 * through the slot in flow.screens.
 */
#include "games/ostrel/screens/movie_player.h"

#include <exception>

#include <spdlog/spdlog.h>

#include "assets/asset_library.h"
#include "assets/decoded_texture.h"
#include "assets/object_loader.h"
#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/folders/asset_services.h"
#include "games/ostrel/link/ostrel_link_session.h"
#include "games/ostrel/sound/sound_output.h"
#include "runtime/screen/screen_element_list.h"
#include "runtime/screen_areas.h"

namespace tvl {

namespace {

// Leaves the attract step next to no time, so it ends almost at once.
constexpr std::int64_t step_end_ms = 2;
constexpr float movie_area_width = 512.0f;

// Frame `index` of the loader, decoded; null past its textures or when it
// cannot be read.
const decoded_texture* frame_texture_of(object_loader* loader, std::int32_t index) {
    if (loader == nullptr || index < 0 || index >= loader->textures().texture_count()) return nullptr;
    try {
        return loader->textures().get_texture(index);
    } catch (const std::exception& error) {
        spdlog::warn("Assets: movie frame {:d} of \"{}\" cannot be read: {}", index, loader->folder(), error.what());
        return nullptr;
    }
}

bool join_open(const ostrel_flow& flow) {
    // The flag is kept up to date by join_now_behaviour in the prompt's elements.
    return flow.link != nullptr && flow.link->stations.link_join_open.load() != 0;
}

}  // namespace

ostrel_movie_player::ostrel_movie_player(const movie_entry& movie, ostrel_flow& flow)
    : movie_(&movie), assets_(flow.assets) {
    // Taken before the folder is read, so the loading time counts towards the first frame.
    last_frame_ns_ = flow.services->steady_ns();
    try {
        loader_ = asset_library::acquire_loader(movie.folder);
        // Stored before the catalogue is read, so the destructor can release by index even if that
        // read throws.
        loader_index_ = loader_->index();
        loader_->read_catalog();
    } catch (const std::exception& error) {
        // The loader stays empty: the movie runs without pictures.
        spdlog::warn("Assets: movie folder \"{}\" cannot be read: {}", movie.folder, error.what());
    }
    const decoded_texture* first = frame_texture_of(loader_.get(), 0);
    if (first != nullptr) {
        frame_texture_ = first->ref;
        if (assets_ != nullptr) assets_->upload_texture(*first);
    }
    element_ = std::make_shared<screen_element>(std::string(movie.first_frame), frame_texture_, -1.0f, -1.0f, -1.0f, -1.0f);
    screen_elements().append(element_);
    element_->x = classic_area.left;
    element_->y = classic_area.top;
    element_->width = movie_area_width * classic_area.scale_x;
    element_->height = classic_area.height;
    element_->hidden = first != nullptr ? 0 : 1;
    element_->sync_instance();
    send_cues(flow);
}

ostrel_movie_player::~ostrel_movie_player() {
    // Other code may have taken the element off the screen already, hence the test. The element
    // goes before the textures are released, so it no longer shows one of them.
    if (element_ && screen_elements().contains(element_.get())) screen_elements().remove(element_);
    if (loader_index_ != -1 && assets_ != nullptr) assets_->release_loader_textures(loader_index_);
    element_.reset();
    loader_.reset();
}

void ostrel_movie_player::advance(ostrel_flow& flow, bool loop) {
    const bool next_exists = frame_ + 1 < movie_->frames;
    if (next_exists || loop) {
        const std::int64_t now = flow.services->steady_ns();
        if (now - last_frame_ns_ >= movie_->frame_ns) {
            // Counts from now and not from when the frame was due, so a late tick delays the movie
            // instead of skipping pictures. With ticks of 20 ms, a frame of 45.45 ms stays for 60
            // ms.
            last_frame_ns_ = now;
            frame_ = next_exists ? frame_ + 1 : 0;
            show_frame();
            send_cues(flow);
        }
    }
    if (loop) return;
    // Tested after the step above, so the timer is set in the same tick that brings up the last
    // frame, and again on later ticks while that frame stays.
    if (frame_ + 1 >= movie_->frames && !join_open(flow)) set_mode_timer(flow, step_end_ms);
}

void ostrel_movie_player::show_frame() {
    const decoded_texture* texture = frame_texture_of(loader_.get(), frame_);
    if (texture == nullptr) {
        element_->hidden = 1;
    } else {
        frame_texture_ = texture->ref;
        element_->name = texture->name;
        element_->texture = texture->ref;
        element_->hidden = 0;
    }
    element_->sync_instance();
}

void ostrel_movie_player::send_cues(ostrel_flow& flow) const {
    // The loop does not stop at the first match, because cues can share a frame: frame 124 of the
    // title movie sends 0x80FE and then 0x80FF.
    for (const movie_cue& cue : movie_->cues)
        if (cue.frame == frame_) flow.services->sound().send(cue.word);
}

void play_ostrel_movie(ostrel_flow& flow, std::int32_t movie, bool start, bool loop) {
    std::unique_ptr<ostrel_movie_player>& slot = flow.screens.movie;
    if (!start) {
        if (slot) slot->advance(flow, loop);
        return;
    }
    // The old player must be gone before the new one is built. A plain assignment would run its
    // clean-up after the new player's first upload.
    slot.reset();
    // Movie numbers start at 1, so movie 1 is table entry 0; 0 or 6 leaves the slot empty.
    if (movie >= 1 && movie <= static_cast<std::int32_t>(movie_table.size()))
        slot = std::make_unique<ostrel_movie_player>(movie_table[static_cast<std::size_t>(movie - 1)], flow);
}

}  // namespace tvl
