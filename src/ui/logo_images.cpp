#include "ui/logo_images.h"

#include "render/png_texture.h"
#include "resources/embedded_resources.h"

namespace tvl {

logo_images decode_logo_images() {
    return {logo_image{decode_png_rgba(resource_bytes(embedded_resource::logo_first_game_512)),
                       decode_png_rgba(resource_bytes(embedded_resource::logo_first_game_256))},
            logo_image{decode_png_rgba(resource_bytes(embedded_resource::logo_second_game_512)),
                       decode_png_rgba(resource_bytes(embedded_resource::logo_second_game_256))}};
}

}  // namespace tvl
