/*
 * Carries out the session start's requests by forwarding each to the launcher, the audio system or
 * the asset registry, all reached through the application context. It keeps no state but the
 * context reference, and reads settings at the time of each call. The sound calls also hand over
 * the game mutex.
 */
#include "app/session_services.h"

#include "app/app_context.h"
#include "app/asset_locator.h"
#include "base/config.h"
#include "assets/asset_library.h"
#include "assets/upload/model_mesh_table.h"
#include "assets/upload/object_upload.h"
#include "audio/audio_system.h"
#include "games/vennix/sound/session_sound.h"
#include "runtime/scene_reset.h"
#include "ui/ui_context.h"

namespace tvl {

void app_session_services::open_launcher() { context_.ui->ensure_main_menu(); }

void app_session_services::start_audio_engine(std::uint8_t game) { context_.audio->start_session_audio_engine(game); }

// The audio language is read now, so a change to the setting matters from the next load.
void app_session_services::load_sound_bank_set() {
    load_vennix_sound_banks(context_.audio->sound_banks(), context_.settings().audio_language, context_.game_mutex);
}

// Both volumes go along with the flag; no choice between them is made here.
void app_session_services::send_volume_levels(bool attract) {
    const config& settings = context_.settings();
    send_vennix_volume_levels(attract, settings.game_volume, settings.attract_volume, context_.game_mutex);
}

void app_session_services::reset_sound_system() { reset_vennix_sound_system(context_.game_mutex); }

// The qualifier is needed: a plain reset_scene() would find this member and call itself without
// end.
void app_session_services::reset_scene() { tvl::reset_scene(); }

// The context is what dropping loaders does to the scene and the GPU.
void app_session_services::clear_asset_library() { tvl::clear_asset_library(context_); }

// The origin pairs the game's located data with the variant passed in, which need not equal
// configured_variant().
void app_session_services::set_loader_origin(std::uint8_t game, std::uint8_t running_variant) {
    asset_registry().change_origin(context_, {locate_data({}, game), running_variant});
}

std::uint8_t app_session_services::configured_variant() const { return context_.settings().vennix.variant; }

void app_session_services::load_object_loader(std::string_view folder) {
    tvl::load_object_loader(asset_registry(), *context_.meshes, folder, true);
}

void app_session_services::mark_persistent_loaders() { asset_registry().mark_persistent(); }

std::filesystem::path app_session_services::save_folder() const { return context_.save_folder; }

}  // namespace tvl
