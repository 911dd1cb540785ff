// The program's road from device choice to texture formats: creating the
// device publishes what it can sample, and decoding picks the small formats
// it offers without anyone handing the loader flags.
#include <gtest/gtest.h>

#include "assets/loader_fixture.h"
#include "assets/texture_formats.h"
#include "render/deletion_queue.h"
#include "render/gpu_session.h"
#include "render/gpu_texture.h"
#include "render/offscreen_target.h"
#include "render/sampler_cache.h"
#include "render/texture_registry.h"

namespace {

using tvl::test::gpu_session;

tvl::fixtures::fixture_texture texture(std::string name, std::uint8_t format, std::vector<std::uint8_t> texels) {
    tvl::fixtures::fixture_texture t;
    t.name = std::move(name);
    t.format = format;
    t.width = 2;
    t.height = 2;
    t.texels = std::move(texels);
    return t;
}

TEST(device_texture_formats, creating_the_device_makes_decoding_use_the_formats_it_offers) {
    tvl::publish_texture_format_support({});  // as before any device
    gpu_session gpu(64, 64);
    const auto& offered = gpu.device->format_support;
    for (std::size_t i = 0; i < offered.size(); ++i) {
        EXPECT_EQ(tvl::texture_format_support[i].load(), offered[i]) << "byte " << i;
    }
    // The software driver samples all three; without them this test would show nothing.
    ASSERT_TRUE(offered[2] && offered[4] && offered[5]) << "R5G6B5, R8 and R8G8 expected";

    const std::vector<std::uint8_t> rgb565 = {0x1F, 0x00, 0xE0, 0x07, 0x00, 0xF8, 0xFF, 0xFF};
    const std::vector<std::uint8_t> intensity = {0, 85, 170, 255};
    const std::vector<std::uint8_t> ai88 = {1, 2, 3, 4, 5, 6, 7, 8};
    tvl::test::loader_fixture fx;
    tvl::fixtures::catalog_description cd;
    cd.game = 2;  // little-endian texels: the file's bytes go to the GPU as they are
    cd.textures = {texture("RGB", 10, rgb565), texture("GREY", 3, intensity), texture("AI", 13, ai88)};
    auto loader = fx.load("F", cd);

    struct row {
        std::int32_t index;
        VkFormat format;
        std::uint32_t texel_bytes;
        const std::vector<std::uint8_t>& file;
    };
    const row rows[] = {{0, VK_FORMAT_R5G6B5_UNORM_PACK16, 2, rgb565},
                        {1, VK_FORMAT_R8_UNORM, 1, intensity},
                        {2, VK_FORMAT_R8G8_UNORM, 2, ai88}};

    float anisotropy = 16.0f;
    tvl::sampler_cache samplers(*gpu.device, anisotropy);
    tvl::deletion_queues queues(nullptr);
    {
        tvl::texture_registry registry(*gpu.device, samplers, queues);
        for (const auto& r : rows) {
            const tvl::decoded_texture& decoded = *loader->textures().get_texture(r.index);
            EXPECT_EQ(decoded.gpu_format, static_cast<std::uint32_t>(r.format)) << decoded.name;
            EXPECT_EQ(decoded.texels, r.file) << decoded.name;
            // And the GPU takes the small format as it is.
            tvl::gpu_texture& uploaded = registry.get_or_create_texture(decoded);
            EXPECT_EQ(uploaded.format, static_cast<vk::Format>(r.format)) << decoded.name;
            EXPECT_EQ(tvl::test::read_image_levels(*gpu.device, uploaded.image, {2, 2}, 1, r.texel_bytes), r.file)
                << decoded.name;
        }
        gpu.device->device.waitIdle();
        queues.flush_all();
    }
    queues.flush_all();
    samplers.clear();
    EXPECT_EQ(gpu.validation_errors(), 0);
}

}  // namespace
