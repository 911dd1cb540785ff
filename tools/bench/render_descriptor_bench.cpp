// CPU cost of the per-frame descriptor work of the flat passes: one sprite
// set (uniform slot + texture) allocated and written per screen element, then
// the frame allocator cleared, as every frame does. Runs on whatever driver
// the display gives (under scripts/with-display: the software driver).
#include <benchmark/benchmark.h>

#include <SDL3/SDL_init.h>
#include <SDL3/SDL_video.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "render/descriptor_allocator.h"
#include "render/gpu_buffer.h"
#include "render/gpu_texture.h"
#include "render/sampler_cache.h"
#include "render/vulkan_device.h"
#include "render/vulkan_loader.h"

namespace {

// Measures how long it takes to allocate and write descriptor sets, without drawing anything with
// them. descriptor_setup brings up SDL, a small window, the Vulkan device and the one texture,
// uniform array, layout and allocator that the sets refer to. sprite_sets_per_frame builds it once
// per run, and each iteration clears the pools and then requests one set per element. The
// destructor releases the objects in reverse order of creation, because the later ones were made
// from the device and the device from the window.
struct descriptor_setup {
    descriptor_setup() {
        if (!SDL_Init(SDL_INIT_VIDEO)) throw std::runtime_error(std::string("SDL_Init failed: ") + SDL_GetError());
        window = SDL_CreateWindow("Tarvolt descriptor benchmark", 64, 64, SDL_WINDOW_VULKAN);
        if (!window) throw std::runtime_error(std::string("SDL_CreateWindow failed: ") + SDL_GetError());
        loader = std::make_unique<tvl::vulkan_loader>();
        device = std::make_unique<tvl::vulkan_device>();
        tvl::create_vulkan_device(*device, window);
        samplers = std::make_unique<tvl::sampler_cache>(*device, anisotropy);
        // Four bytes per texel: 16 for the 2 by 2 image and 4 for the 1 by 1 image.
        texture = tvl::create_texture_from_rgba(*device, *samplers, {2, 2, std::vector<std::uint8_t>(16, 255)},
                                                {1, 1, std::vector<std::uint8_t>(4, 255)});
        // The 1000 entries match the largest argument below; a larger argument would need more
        // entries here, or the offsets would run past the buffer.
        uniforms = tvl::create_uniform_array(*device, 72, 1000);
        layout = tvl::create_descriptor_set_layout(
            *device, tvl::descriptor_layout_desc()
                         .add(0, vk::DescriptorType::eUniformBuffer, 1,
                              vk::ShaderStageFlagBits::eVertex | vk::ShaderStageFlagBits::eFragment)
                         .add(1, vk::DescriptorType::eCombinedImageSampler, 1, vk::ShaderStageFlagBits::eFragment));
        allocator = tvl::descriptor_allocator_builder(*device, 2)
                        .sets_per_pool(500)
                        .add_ratio(vk::DescriptorType::eCombinedImageSampler, 1.0f)
                        .add_ratio(vk::DescriptorType::eUniformBuffer, 1.0f)
                        .build();
    }
    ~descriptor_setup() {
        allocator.reset();
        layout.reset();
        uniforms.reset();
        texture.reset();
        samplers.reset();
        device.reset();
        loader.reset();
        SDL_DestroyWindow(window);
        SDL_Quit();
    }

    float anisotropy = 16.0f;
    SDL_Window* window = nullptr;
    std::unique_ptr<tvl::vulkan_loader> loader;
    std::unique_ptr<tvl::vulkan_device> device;
    std::unique_ptr<tvl::sampler_cache> samplers;
    std::unique_ptr<tvl::gpu_texture> texture;
    std::unique_ptr<tvl::gpu_buffer> uniforms;
    std::unique_ptr<tvl::descriptor_set_layout> layout;
    std::unique_ptr<tvl::descriptor_allocator> allocator;
};

void sprite_sets_per_frame(benchmark::State& state) {
    std::unique_ptr<descriptor_setup> setup;
    try {
        // Setup can throw, for example where there is no display, and the run is then reported as
        // skipped instead of ending the program.
        setup = std::make_unique<descriptor_setup>();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const auto elements = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        // Clearing comes first, so the sets of the iteration before are given up before new ones
        // are taken.
        setup->allocator->clear_pools();
        for (std::uint32_t i = 0; i < elements; ++i) {
            // The offset uses the buffer's own stride, as uniform offsets must meet the device's
            // alignment. The request takes a pointer to this entry, so it must live until allocate
            // has run.
            vk::DescriptorBufferInfo entry(setup->uniforms->buffer, i * setup->uniforms->stride,
                                           setup->uniforms->stride);
            vk::DescriptorSet set;
            tvl::descriptor_set_request request{setup->layout.get(), setup->allocator.get()};
            request.write_buffer(0, vk::DescriptorType::eUniformBuffer, &entry)
                .write_images(1, vk::DescriptorType::eCombinedImageSampler, &setup->texture->descriptor_info)
                .allocate(set);
            benchmark::DoNotOptimize(set);
        }
    }
    state.SetItemsProcessed(state.iterations() * elements);
    state.counters["pools"] = static_cast<double>(setup->allocator->ready_pools().size());
}
BENCHMARK(sprite_sets_per_frame)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
