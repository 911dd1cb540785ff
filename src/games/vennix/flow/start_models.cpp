#include "games/vennix/flow/start_models.h"

#include "runtime/game_session.h"
#include "runtime/screen/screen_element_list.h"
#include "runtime/text/bitmap_font_builder.h"

namespace tvl {

namespace {
constexpr const char* attract_set = "STATIC";
constexpr std::int32_t attract_pictures = 1;
}  // namespace

void load_start_models(session_services& services, overlay_draw_list* overlay, screen_model_state& models) {
    services.clear_asset_library();
    services.load_object_loader(attract_set);
    // The attract set stays across scene changes: the selection, the races
    // and the attract steps all begin new scenes, and the attract, its demo
    // races and the fonts go on needing its models, textures and null object.
    services.mark_persistent_loaders();
    models.picture_set = attract_pictures;
    // The fonts' sheets live in the loaded sets.
    if (overlay) load_bitmap_fonts(*overlay);
    models.element_mark = screen_elements().size();
    models.overlay_set = 0;
}

}  // namespace tvl
