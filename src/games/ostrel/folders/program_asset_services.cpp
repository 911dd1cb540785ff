/*
 * Carries asset requests to the live registry, mesh table, scene and upload worker. Folders arrive
 * either at once through load_folder, or in two steps: request_folders queues them and
 * take_folders later registers the finished batch, the two sharing the folder count kept in
 * requested_. Folder errors are logged and become -1, while errors from the track readers pass
 * through to the caller.
 */
#include "games/ostrel/folders/program_asset_services.h"

#include <exception>

#include <spdlog/spdlog.h>

#include "assets/asset_library.h"
#include "assets/decoded_texture.h"
#include "assets/upload/async_asset_loader.h"
#include "assets/upload/model_mesh_table.h"
#include "assets/upload/object_upload.h"
#include "assets/world_data.h"
#include "base/current_game.h"
#include "games/ostrel/world/world_objects.h"
#include "render/texture_registry.h"
#include "runtime/drones/drone_path_data.h"
#include "runtime/road/road_block.h"
#include "runtime/road/road_data_reader.h"

namespace tvl {

std::int32_t program_asset_services::load_folder(std::string_view folder) {
    model_mesh_table* meshes = current_model_mesh_table();
    if (meshes == nullptr) return -1;
    try {
        return load_object_loader(asset_registry(), *meshes, folder, true);
    } catch (const std::exception& error) {
        spdlog::error("Assets: the folder \"{}\" could not be loaded: {}", folder, error.what());
        return -1;
    }
}

void program_asset_services::begin_scene() {
    // The tvl:: prefix selects the free function; the bare name would find this method.
    if (scene_ != nullptr) tvl::begin_scene(*scene_, nullptr, 0);
}

void program_asset_services::register_world_object_types() {
    if (scene_ != nullptr) tvl::register_world_object_types(*scene_);
}

std::uint32_t program_asset_services::request_folders(std::vector<std::string> folders, std::uint32_t flags) {
    if (uploads_ == nullptr || !uploads_->running()) return 0;
    // Counted before the move, which leaves the vector's contents unspecified.
    const std::size_t count = folders.size();
    const std::uint32_t id = uploads_->request(std::move(folders), flags);
    requested_[id] = count;
    return id;
}

std::optional<std::vector<std::int32_t>> program_asset_services::take_folders(std::uint32_t request) {
    // An empty list, not nullopt, so a caller that polls until it gets a result does not wait
    // forever.
    if (uploads_ == nullptr) return std::vector<std::int32_t>{};
    std::unique_ptr<asset_result_batch> batch = uploads_->take_result(request);
    if (!batch) return std::nullopt;
    const auto asked = requested_.find(request);
    // Sized by what was asked for: three folders with two results give two indices and a final -1.
    // An id without a stored count falls back to the batch's own size.
    std::vector<std::int32_t> indices(asked != requested_.end() ? asked->second : batch->results.size(), -1);
    if (asked != requested_.end()) requested_.erase(asked);
    if (batch->failed()) {
        spdlog::error("Assets: a folder load failed: {}", batch->error);
        return indices;
    }
    model_mesh_table* meshes = current_model_mesh_table();
    for (std::size_t i = 0; i < batch->results.size() && i < indices.size(); ++i) {
        if (meshes == nullptr) break;
        // Caught per folder, so one that fails keeps its -1 and the rest are still registered.
        try {
            indices[i] = install_asset_result(batch->results[i], asset_registry(), *meshes);
        } catch (const std::exception& error) {
            spdlog::error("Assets: a loaded folder could not be registered: {}", error.what());
        }
    }
    return indices;
}

void program_asset_services::read_track_data(const std::string& track_folder) {
    const std::filesystem::path folder = asset_registry().origin().data_folder / track_folder;
    // Must precede both readers, since it would wipe road data read earlier; if a reader throws,
    // the previous track's pool is already gone.
    reset_road_pool();
    read_road_data(folder, game_ostrel);
    read_dpath(folder);
}

void program_asset_services::load_world_data(std::int32_t track, const std::string& track_folder) {
    tvl::load_world_data(asset_registry().origin().data_folder / track_folder / "worlds.rom", track);
}

void program_asset_services::upload_texture(const decoded_texture& texture) {
    if (texture_registry* textures = current_texture_registry()) textures->get_or_create_texture(texture);
}

// Without tvl:: this would call itself endlessly.
void program_asset_services::release_loader_textures(std::int32_t loader) { tvl::release_loader_textures(loader); }

}  // namespace tvl
