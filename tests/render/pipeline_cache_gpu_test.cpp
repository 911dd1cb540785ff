// The pipeline cache on the real driver: pipelines built on a device fill
// it, releasing the device writes it, and the next device starts from it;
// a file of another driver never reaches the driver.
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "render/gpu_session.h"
#include "render/graphics_pipeline.h"
#include "render/offscreen_target.h"
#include "render/pipeline_cache.h"
#include "shaders/shader_modules.h"
#include "support/temp_folder.h"

namespace tvl {
namespace {

namespace fs = std::filesystem;

// Builds one pipeline on `device` (through its cache, when it has one).
void build_a_pipeline(const vulkan_device& device) {
    // The target is here for its render pass, which the pipeline is built against; nothing is
    // drawn into it.
    test::offscreen_target target(device, 8, 8);
    const vk::Device d = device.device;
    const vk::PushConstantRange push(vk::ShaderStageFlagBits::eVertex, 0, 16);
    const vk::DescriptorSetLayoutBinding texture(0, vk::DescriptorType::eCombinedImageSampler, 1,
                                                 vk::ShaderStageFlagBits::eFragment);
    vk::DescriptorSetLayout set_layout = d.createDescriptorSetLayout(vk::DescriptorSetLayoutCreateInfo({}, texture));
    vk::PipelineLayout layout = d.createPipelineLayout(vk::PipelineLayoutCreateInfo({}, set_layout, push));
    pipeline_builder builder = standard_pipeline_builder(target.render_pass(), vk::SampleCountFlagBits::e1);
    const shader_pair shaders = interface_shaders();
    // The builder is given bare pointers and byte counts, so `shaders` has to stay in scope until
    // the pipeline is created.
    builder.vertex_code = shaders.vertex.words.data();
    builder.vertex_code_size = shaders.vertex.size_bytes();
    builder.fragment_code = shaders.fragment.words.data();
    builder.fragment_code_size = shaders.fragment.size_bytes();
    // The stride is the sum of the attributes below: two floats at 0, two floats at 8 and four
    // bytes at 16 make 20.
    builder.vertex_bindings = {vk::VertexInputBindingDescription(0, 20, vk::VertexInputRate::eVertex)};
    builder.vertex_attributes = {
        vk::VertexInputAttributeDescription(0, 0, vk::Format::eR32G32Sfloat, 0),
        vk::VertexInputAttributeDescription(1, 0, vk::Format::eR32G32Sfloat, 8),
        vk::VertexInputAttributeDescription(2, 0, vk::Format::eR8G8B8A8Unorm, 16),
    };
    builder.layout = layout;
    auto pipeline = create_graphics_pipeline(device, builder);
    EXPECT_TRUE(pipeline->pipeline);
    // Taken down in reverse order of creation. The layout and set layout are plain handles that
    // nothing else frees, so they have to go here, while the device still exists.
    pipeline.reset();
    d.destroyPipelineLayout(layout);
    d.destroyDescriptorSetLayout(set_layout);
}

// Gives 0 when the size cannot be read. file_size itself reports an error as the largest possible
// value, which would pass the minimum size check and ask for an impossible buffer.
std::uintmax_t size_of(const fs::path& path) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

TEST(pipeline_cache_gpu, a_released_device_writes_the_cache_and_the_next_one_starts_from_it) {
    test::temp_folder folder;
    const fs::path path = folder / "cache" / "Tarvolt" / "pipelines.bin";  // the folders do not exist yet
    std::uintmax_t written = 0;
    {
        test::gpu_session gpu;
        open_pipeline_cache(*gpu.device, path);
        ASSERT_TRUE(gpu.device->pipeline_cache);
        build_a_pipeline(*gpu.device);
        // Only the device goes; the session stays, so the error count below also covers the save
        // and the teardown. The size has to be read after this line, as the file is written here.
        gpu.device.reset();  // releasing the device saves the cache
        written = size_of(path);
        EXPECT_EQ(gpu.validation_errors(), 0);
    }
    // The software driver keeps no compiled pipelines in it (only its header);
    // a hardware driver adds them after the header.
    ASSERT_GE(written, 32u);

    test::gpu_session gpu;
    const pipeline_cache_owner owner = pipeline_cache_owner_of(gpu.device->properties);
    {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::byte> bytes(written);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(written));
        // The owner comes from the second session's device, so this shows that the header written
        // by the first one still matches after a restart.
        EXPECT_EQ(check_pipeline_cache_data(bytes, owner), "");
    }
    open_pipeline_cache(*gpu.device, path);
    EXPECT_TRUE(gpu.log.contains("Vulkan: Pipeline cache loaded from " + path.string() + " (" +
                                 std::to_string(written) + " bytes)"));
    // Asked before another pipeline is built, since building one may make the cache grow. With a
    // cache of just the header an empty one could have the same size, so the log line above is
    // what proves the load.
    const std::size_t seeded = gpu.device->device.getPipelineCacheData(gpu.device->pipeline_cache).size();
    EXPECT_EQ(seeded, written);
    build_a_pipeline(*gpu.device);
    EXPECT_EQ(gpu.validation_errors(), 0);
}

TEST(pipeline_cache_gpu, another_drivers_file_is_dropped_and_an_empty_cache_used) {
    test::temp_folder folder;
    const fs::path path = folder / "pipelines.bin";
    test::gpu_session gpu;
    pipeline_cache_owner other = pipeline_cache_owner_of(gpu.device->properties);
    // Flipping all bits of one byte gives a different UUID whatever the driver's own is. Vendor
    // and device stay right, so the check gets as far as the UUID and names the driver version.
    other.uuid[0] ^= 0xff;
    std::vector<std::byte> bytes(4096, std::byte{0x77});
    const std::uint32_t header[4] = {32, 1, other.vendor_id, other.device_id};
    std::memcpy(bytes.data(), header, sizeof header);
    std::memcpy(bytes.data() + 16, other.uuid.data(), other.uuid.size());
    {
        // The block closes the stream, so the bytes are in the file before the cache is opened
        // from it.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    open_pipeline_cache(*gpu.device, path);
    EXPECT_TRUE(gpu.log.contains("Vulkan: Ignoring the pipeline cache file " + path.string() +
                                 ": it was written by another driver version"));
    ASSERT_TRUE(gpu.device->pipeline_cache);
    build_a_pipeline(*gpu.device);
    // On release the foreign file is replaced by this driver's own cache.
    gpu.device.reset();
    std::ifstream in(path, std::ios::binary);
    std::vector<std::byte> saved(size_of(path));
    in.read(reinterpret_cast<char*>(saved.data()), static_cast<std::streamsize>(saved.size()));
    // The same flip again restores the byte, and `other` is this driver's owner once more. The
    // device is gone by now, so its properties can no longer be asked.
    other.uuid[0] ^= 0xff;
    EXPECT_EQ(check_pipeline_cache_data(saved, other), "");
    EXPECT_EQ(gpu.validation_errors(), 0);
}

}  // namespace
}  // namespace tvl
