#include "app/session_services.h"

#include "app/app_context.h"
#include "app/asset_locator.h"
#include "app/base/current_game.h"
#include "assets/asset_library.h"
#include "audio/audio_system.h"
#include "ui/ui_context.h"

namespace tvl {

namespace {

// What dropping the loaders does to the rest of the program. The scene tree
// and the loaders' GPU data are not built by the program yet, so only the
// registry itself is emptied.
class registry_scene_services final : public scene_services {
public:
    void reset_scene() override {}
    void release_loader_gpu_data(std::int32_t) override {}
    void request_descriptor_reset(int) override {}
};

}  // namespace

void app_session_services::open_launcher() { context_.ui->ensure_main_menu(); }

void app_session_services::start_audio_engine(std::uint8_t game) { context_.audio->start_audio_engine(game); }

void app_session_services::reset_scene() {}

void app_session_services::clear_asset_library() {
    registry_scene_services scene;
    tvl::clear_asset_library(scene);
}

void app_session_services::load_object_loader(std::string_view folder) {
    loader_registry& registry = asset_registry();
    registry.set_origin({locate_data({}, current_game.load()), 0});
    const std::shared_ptr<object_loader> loader = registry.acquire(folder);
    if (!loader->header_read()) {
        loader->read_catalog();
        loader->load_all_models();
        loader->textures().decode_all();
    }
}

void app_session_services::mark_persistent_loaders() { asset_registry().mark_persistent(); }

std::filesystem::path app_session_services::save_folder() const { return context_.save_folder; }

}  // namespace tvl
