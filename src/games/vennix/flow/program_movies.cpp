#include "games/vennix/flow/program_movies.h"

#include <algorithm>
#include <exception>

#include <spdlog/spdlog.h>

#include "assets/asset_library.h"
#include "assets/decoded_texture.h"
#include "assets/object_loader.h"
#include "assets/upload/object_upload.h"
#include "base/data_folder_names.h"
#include "render/deletion_queue.h"
#include "render/texture_registry.h"
#include "games/vennix/flow/frame_screens_race_start.h"
#include "games/vennix/flow/front_end_services.h"
#include "games/vennix/flow/overlay_boxes.h"
#include "games/vennix/flow/vennix_flow.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/overlay_quads.h"

namespace tvl {

namespace {

// The loader of an index, null once the index was released (a new scene).
std::shared_ptr<object_loader> registered_loader(std::int32_t index) {
    return asset_registry().is_registered(index) ? asset_library::loader_at(index) : nullptr;
}

class registry_movie_stream final : public movie_stream {
public:
    explicit registry_movie_stream(texture_registry& registry) : registry_(registry) { open(); }

    void show(std::int32_t loader, std::int32_t index) override {
        const std::shared_ptr<object_loader> owner = registered_loader(loader);
        if (owner == nullptr || texture_ == nullptr) return;
        const decoded_texture* frame = owner->textures().get_texture(index);
        if (frame == nullptr) return;
        try {
            registry_.upload_streamed_frame(*frame, *texture_);
        } catch (const std::runtime_error&) {
            // Frames of another movie: a fresh texture pair for them.
            retire();
            open();
            registry_.upload_streamed_frame(*frame, *texture_);
        }
        shown_ = frame->ref;
    }

    texture_ref shown() const override { return shown_; }

    void retire() override {
        if (texture_ == nullptr) return;
        // A registry already gone retired its streamed textures itself.
        if (render_refs.textures != &registry_) {
            texture_.reset();
            return;
        }
        auto& list = registry_.streamed_textures;
        const auto found = std::find(list.begin(), list.end(), texture_);
        if (found != list.end()) {
            texture_->retire(registry_.queues().retirement_queue());
            list.erase(found);
        }
        texture_.reset();
        shown_ = {};
    }

private:
    void open() {
        texture_ = std::make_shared<streamed_texture>(registry_.device(), registry_);
        registry_.streamed_textures.push_back(texture_);
    }

    texture_registry& registry_;
    std::shared_ptr<streamed_texture> texture_;
    texture_ref shown_{};
};

}  // namespace

std::shared_ptr<movie_stream> open_registry_stream(texture_registry& registry) {
    return std::make_shared<registry_movie_stream>(registry);
}

std::int32_t program_movie_source::load_folder(const std::string& folder) {
    return load_object_loader(folder, false);
}

std::int32_t program_movie_source::texture_count(std::int32_t loader) {
    const std::shared_ptr<object_loader> owner = registered_loader(loader);
    return owner ? owner->textures().texture_count() : 0;
}

void program_movie_source::free_frame(std::int32_t loader, std::int32_t index) {
    if (const std::shared_ptr<object_loader> owner = registered_loader(loader)) owner->textures().unload_texture(index);
}

std::shared_ptr<movie_stream> program_movie_source::open_stream() {
    if (render_refs.textures == nullptr) return nullptr;
    return open_registry_stream(*render_refs.textures);
}

void upload_still_frames(const vennix_movie_player& player) {
    if (player.streams() || player.loader() < 0 || render_refs.textures == nullptr) return;
    if (render_refs.textures->find({player.loader(), 0}) != nullptr) return;
    load_object_loader(make_movie_path(player.entry().folder), true);
}

// A still's texture: the frame the owner chose, when it is on the GPU.
texture_ref still_texture(const vennix_movie_player& player) {
    const texture_ref ref{player.loader(), player.counter()};
    if (!ref.valid() || render_refs.textures == nullptr || render_refs.textures->find(ref) == nullptr) return {};
    return ref;
}

overlay_item movie_frame_item(texture_ref texture, const std::array<float, 4>& rectangle, std::uint32_t colour) {
    // Centred like every screen (no side anchor), the whole frame in both
    // directions whatever its shape; never mirrored.
    return flat_quad_item({.texture = texture,
                           .left = rectangle[0],
                           .right = rectangle[0] + rectangle[2],
                           .bottom = rectangle[1],
                           .top = rectangle[1] + rectangle[3],
                           .u_left = 0.0f,
                           .u_right = 255.5f,
                           .v_top = 0.0f,
                           .v_bottom = 255.5f,
                           .colour = colour});
}

void draw_movie_frames(vennix_flow& flow, overlay_draw_list& overlay) {
    const std::uint16_t state = current_state(flow);
    // The race start shows the loading movie as its backdrop, under its bar.
    const bool backdrop = state == 16 || state == 12;
    if (flow.front == nullptr) {
        if (backdrop) draw_loading_backdrop(overlay, {}, overlay_window.mirrored);
        return;
    }
    for (front_movie slot : {front_movie::attract, front_movie::loading}) {
        const vennix_movie_player* player = flow.front->movie_player(slot);
        if (slot == front_movie::loading && backdrop) {
            texture_ref frame{};
            if (player != nullptr && player->counter() >= 0)
                frame = player->streams() ? player->shown_texture() : still_texture(*player);
            draw_loading_backdrop(overlay, frame, overlay_window.mirrored);
            continue;
        }
        if (player == nullptr) continue;
        const auto& r = player->rectangle();
        const texture_ref texture = player->streams() ? player->shown_texture() : still_texture(*player);
        if (r[2] <= 0.0f || r[3] <= 0.0f || !texture.valid()) continue;
        overlay.add_item(movie_frame_item(texture, r, 0xFFFFFFFFu));
    }
}

}  // namespace tvl
