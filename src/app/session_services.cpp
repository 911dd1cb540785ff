#include "app/session_services.h"

#include "app/app_context.h"
#include "app/asset_locator.h"
#include "base/config.h"
#include "base/current_game.h"
#include "assets/asset_library.h"
#include "assets/upload/model_mesh_table.h"
#include "assets/upload/object_upload.h"
#include "audio/audio_system.h"
#include "runtime/scene_reset.h"
#include "ui/ui_context.h"

namespace tvl {

void app_session_services::open_launcher() { context_.ui->ensure_main_menu(); }

void app_session_services::start_audio_engine(std::uint8_t game) { context_.audio->start_audio_engine(game); }

void app_session_services::load_sound_bank_set() {
    context_.audio->sound_banks().load_sound_bank_set(context_.settings().audio_language);
}

void app_session_services::reset_scene() { tvl::reset_scene(); }

// The context is what dropping loaders does to the scene and the GPU.
void app_session_services::clear_asset_library() { tvl::clear_asset_library(context_); }

void app_session_services::load_object_loader(std::string_view folder) {
    loader_registry& registry = asset_registry();
    registry.set_origin({locate_data({}, current_game.load()), 0});
    tvl::load_object_loader(registry, *context_.meshes, folder, true);
}

void app_session_services::mark_persistent_loaders() { asset_registry().mark_persistent(); }

std::filesystem::path app_session_services::save_folder() const { return context_.save_folder; }

}  // namespace tvl
