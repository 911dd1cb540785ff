/*
 * Puts the interface's font coverage on the device, either from a built ImGui atlas or from a copy
 * of its texels. Both entry points end in `upload_coverage`, which creates the texture and logs
 * the time taken. They differ in the batch: one uses what the caller passes, possibly none, the
 * other creates, submits and returns its own.
 */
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

namespace {

std::unique_ptr<gpu_texture> upload_coverage(const vulkan_device& device, std::uint32_t width, std::uint32_t height,
                                             std::span<const std::uint8_t> texels, texture_upload_batch* batch) {
    const auto start = std::chrono::steady_clock::now();
    auto texture = upload_coverage_texture(device, width, height, texels, batch);
    // Host transfer is tested first because a batch may have been passed even when the texels were
    // copied directly.
    const char* how = texture->host_transfer ? "copied from the host" : batch ? "recorded for upload" : "uploaded";
    spdlog::info("Interface font texture {}x{} {} in {:.1f} ms", width, height, how,
                 std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    return texture;
}

}  // namespace

std::unique_ptr<gpu_texture> upload_font_atlas(const vulkan_device& device, ImFontAtlas& atlas,
                                               texture_upload_batch* batch) {
    unsigned char* texels = nullptr;
    int width = 0;
    int height = 0;
    atlas.GetTexDataAsAlpha8(&texels, &width, &height);
    if (!texels || width <= 0 || height <= 0) throw std::runtime_error("The interface's font atlas is empty");
    const auto w = static_cast<std::uint32_t>(width);
    const auto h = static_cast<std::uint32_t>(height);
    // Widening before the multiplication keeps the texel count from wrapping at 32 bits.
    return upload_coverage(device, w, h, std::span(texels, static_cast<std::size_t>(w) * h), batch);
}

font_texture upload_font_texture(const vulkan_device& device, const font_coverage& coverage) {
    font_texture font;
    font.uploads = std::make_unique<texture_upload_batch>(device, texture_upload_batch::command_pool_choice::own);
    font.texture = upload_coverage(device, coverage.width, coverage.height, coverage.texels, font.uploads.get());
    // Submitting comes after the texture's creation, which may record its copy into this batch.
    font.uploads->submit();
    return font;
}

}  // namespace tvl
