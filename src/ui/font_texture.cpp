#include "ui/font_texture.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include <imgui.h>
#include <spdlog/spdlog.h>

#include "render/vulkan_device.h"

namespace tvl {

std::unique_ptr<gpu_texture> upload_font_atlas(const vulkan_device& device, ImFontAtlas& atlas,
                                               texture_upload_batch* batch) {
    unsigned char* coverage = nullptr;
    int width = 0;
    int height = 0;
    atlas.GetTexDataAsAlpha8(&coverage, &width, &height);
    if (!coverage || width <= 0 || height <= 0) throw std::runtime_error("The interface's font atlas is empty");
    const auto w = static_cast<std::uint32_t>(width);
    const auto h = static_cast<std::uint32_t>(height);
    const auto start = std::chrono::steady_clock::now();
    auto texture = upload_coverage_texture(device, w, h, std::span(coverage, static_cast<std::size_t>(w) * h), batch);
    const char* how = texture->host_transfer ? "copied from the host" : batch ? "recorded for upload" : "uploaded";
    spdlog::info("Interface font texture {}x{} {} in {:.1f} ms", w, h, how,
                 std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    return texture;
}

font_texture upload_font_texture(const vulkan_device& device, ImFontAtlas& atlas) {
    font_texture font;
    font.uploads = std::make_unique<texture_upload_batch>(device, texture_upload_batch::command_pool_choice::own);
    font.texture = upload_font_atlas(device, atlas, font.uploads.get());
    font.uploads->submit();
    return font;
}

bool font_atlas_fits(const vulkan_device& device, const ImFontAtlas& atlas) {
    const std::uint32_t limit = device.properties.limits.maxImageDimension2D;
    return atlas.TexWidth > 0 && atlas.TexHeight > 0 &&
           (limit == 0 || (static_cast<std::uint32_t>(atlas.TexWidth) <= limit &&
                           static_cast<std::uint32_t>(atlas.TexHeight) <= limit));
}

}  // namespace tvl
