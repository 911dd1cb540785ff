/*
 * Hands the race's folders to the upload worker and later installs what it loaded. A caller passes
 * the folder list to request_assets, keeps the id it returns, and polls take_assets with that id
 * until a list comes back instead of nullopt. Installation into the asset registry happens inside
 * take_assets, on the calling thread, and a request can be taken once. The other calls forward
 * settings, session time and gear to the running program.
 */
#include "games/vennix/flow/program_race_loads.h"

#include <exception>

#include <spdlog/spdlog.h>

#include "assets/asset_library.h"
#include "assets/upload/async_asset_loader.h"
#include "assets/upload/model_mesh_table.h"
#include "base/config.h"
#include "games/vennix/race/track_paths.h"
#include "input/input_manager.h"
#include "runtime/game_clock.h"

namespace tvl {

std::filesystem::path program_race_loads::data_folder() { return asset_registry().origin().data_folder; }

void program_race_loads::load_track_paths() {
    track_path_context context;
    context.data_folder = data_folder();
    context.save_folder = save_folder;
    if (settings_ != nullptr) {
        context.explorer_mode = settings_->explorer_mode;
        context.drone_liveries_from_profile = settings_->vennix.drone_car_liveries_from_profile;
    }
    // The qualifier is needed: the bare name would find this member, which takes no argument.
    tvl::load_track_paths(context);
}

std::uint32_t program_race_loads::request_assets(std::vector<std::string> folders, std::uint32_t flags) {
    // A refused request returns 0, which adopt_race_load reads as no request.
    if (uploads_ == nullptr || !uploads_->running()) return 0;
    const std::size_t count = folders.size();
    const std::uint32_t id = uploads_->request(std::move(folders), flags);
    requested_[id] = count;
    return id;
}

// Each loaded folder is registered in request order, so the loader indices
// follow the list the race start built.
std::optional<std::vector<std::int32_t>> program_race_loads::take_assets(std::uint32_t request,
                                                                     const std::function<void()>& before_install) {
    const auto asked = requested_.find(request);
    // An unknown or already taken id gives an empty list, because nullopt means still loading and
    // would keep the caller polling.
    if (uploads_ == nullptr || asked == requested_.end()) return std::vector<std::int32_t>{};
    std::unique_ptr<asset_result_batch> batch = uploads_->take_result(request);
    if (!batch) return std::nullopt;
    // Sized by the folders asked for, so with 5 asked and 3 results the last two places stay -1.
    std::vector<std::int32_t> indices(asked->second, -1);
    requested_.erase(asked);
    // Runs once the batch has arrived and before anything is installed, even when the batch
    // failed.
    if (before_install) before_install();
    if (batch->failed()) {
        spdlog::error("Vennix: the race's folders could not be loaded: {}", batch->error);
        return indices;
    }
    model_mesh_table* meshes = current_model_mesh_table();
    for (std::size_t i = 0; i < batch->results.size() && i < indices.size() && meshes != nullptr; ++i) {
        try {
            indices[i] = install_asset_result(batch->results[i], asset_registry(), *meshes);
        } catch (const std::exception& error) {
            spdlog::error("Vennix: a loaded race folder could not be registered: {}", error.what());
        }
    }
    return indices;
}

// Linked cabinets share one broadcast group only once the link layer
// addresses groups; a lone cabinet keeps its own address.
void program_race_loads::set_link_group(std::uint8_t) {}

double program_race_loads::session_ms() { return game_time().session_ms.load(); }

void program_race_loads::set_merged_gear(std::uint8_t gear) {
    if (input_ != nullptr) input_->set_game_gear(gear);
}

}  // namespace tvl
