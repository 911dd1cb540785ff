/*
 * Turns the built-in logo PNGs into pixels on the processor, then into two textures whose copies
 * share a single upload batch.
 */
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

logo_textures upload_logo_textures(const vulkan_device& device, const logo_images& logos) {
    logo_textures textures;
    textures.uploads =
        std::make_unique<texture_upload_batch>(device, texture_upload_batch::command_pool_choice::own);
    for (std::size_t i = 0; i < logos.size(); ++i) {
        textures.images[i] =
            upload_texture_from_rgba(device, logos[i].level0, logos[i].level1, textures.uploads.get());
    }
    // One submission covers both logos, so it comes after the loop has handed over their levels.
    // The batch is returned with the images because its copies may still be running.
    textures.uploads->submit();
    return textures;
}

}  // namespace tvl
