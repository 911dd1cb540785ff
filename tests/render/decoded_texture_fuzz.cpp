// Decoded textures come from the games' data files: whatever check_decoded_texture
// accepts must give copy regions that stay inside the texel bytes and the image.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "assets/decoded_texture.h"
#include "render/gpu_texture.h"
#include "render/texture_registry.h"
#include "render/vulkan_device.h"

namespace {

// Cuts a value off the front of the input. When fewer bytes are left than T needs, the missing
// ones stay zero and size becomes 0, so later calls return zeros and never read past the end.
template <typename T>
T take(const std::uint8_t*& data, std::size_t& size) {
    T value{};
    std::size_t n = size < sizeof(T) ? size : sizeof(T);
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

constexpr std::uint32_t formats[] = {VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R5G6B5_UNORM_PACK16, VK_FORMAT_R8_UNORM,
                                     VK_FORMAT_R8G8_UNORM, VK_FORMAT_A1R5G5B5_UNORM_PACK16, 1000};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Only the device limits are read: no Vulkan is reached.
    static tvl::vulkan_device device;
    device.properties.limits.maxImageDimension2D = 4096;
    tvl::decoded_texture t;
    // The order and width of these reads are the input layout; changing them gives saved inputs
    // another meaning.
    t.ref.loader = take<std::int32_t>(data, size);
    t.ref.texture = take<std::int32_t>(data, size);
    t.width = take<std::uint16_t>(data, size);
    t.height = take<std::uint16_t>(data, size);
    t.first_level = take<std::uint8_t>(data, size);
    t.last_level = take<std::uint8_t>(data, size);
    // The byte is reduced modulo the six entries, so 8 picks index 2, VK_FORMAT_R8_UNORM.
    t.gpu_format = formats[take<std::uint8_t>(data, size) % std::size(formats)];
    for (auto& level : t.levels) {
        level.offset = take<std::uint16_t>(data, size);
        level.width = take<std::uint8_t>(data, size);
        level.height = take<std::uint8_t>(data, size);
    }
    // Whatever the fields left over becomes the texels, possibly nothing.
    t.texels.assign(data, data + size);

    // A refused reference does not end the run, since the texture check below is tried either way.
    // An exception of another type would escape and count as a crash.
    try {
        tvl::check_texture_ref(t.ref);
    } catch (const std::runtime_error&) {
    }
    try {
        tvl::check_decoded_texture(t, device);
    } catch (const std::runtime_error&) {
        return 0;
    }
    std::uint32_t texel = tvl::texel_size_of(static_cast<vk::Format>(t.gpu_format));
    auto regions = tvl::upload_regions(t);
    if (regions.empty() || regions.size() > tvl::max_texture_levels) std::abort();
    for (std::uint32_t i = 0; i < regions.size(); ++i) {
        const auto& r = regions[i];
        // Widened to 64 bits before multiplying, so the product cannot wrap. A 4x2 region of
        // 4-byte texels at offset 16 ends at 48.
        std::uint64_t end = r.bufferOffset + std::uint64_t{r.imageExtent.width} * r.imageExtent.height * texel;
        if (end > t.texels.size()) std::abort();
        // Each region covers its whole mip level.
        if (r.imageExtent.width != std::max(1u, std::uint32_t{t.width} >> i)) std::abort();
        // Halving stops at 1: a height of 5 gives 5, 2, 1, 1.
        if (r.imageExtent.height != std::max(1u, std::uint32_t{t.height} >> i)) std::abort();
        // Vulkan wants the buffer offset of a colour copy to be a multiple of the texel size.
        if (r.bufferOffset % texel != 0) std::abort();
    }
    return 0;
}
