// CPU cost of recording one frame of a race-like scene through the frame
// renderer: 3000 model nodes (two thirds drawn, the rest culled or hidden),
// 100 world quads, 4096 overlay items over 40 textures and 1000 sprites over
// 10 textures. The timed part is what the main loop does between acquiring
// the image and presenting it (overlay textures, display lists and their
// uploads, camera, descriptor allocators, uniforms, the bucket walk, the
// render pass); acquiring, submitting and presenting are left out. Runs on
// whatever driver the run has (under scripts/with-display: Xvfb and the
// software driver, whose command recording is part of the time). The second
// run stubs the draw-time commands out, leaving this program's own share.
#include <benchmark/benchmark.h>

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_init.h>
#include <SDL3/SDL_video.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <time.h>

#include "assets/asset_library.h"
#include "fixtures/catalog_writer.h"
#include "assets/object_tree.h"
#include "assets/upload/model_mesh_table.h"
#include "assets/upload/object_upload.h"
#include "assets/upload/texture_set_plans.h"
#include "render/deletion_queue.h"
#include "render/descriptor_allocator.h"
#include "render/pass_pipelines.h"
#include "render/passes/display_lists.h"
#include "render/passes/frame_renderer.h"
#include "render/passes/scene_staging.h"
#include "render/presenter.h"
#include "render/presenter_window.h"
#include "render/sampler_cache.h"
#include "render/texture_registry.h"
#include "render/vulkan_device.h"
#include "render/vulkan_loader.h"
#include "runtime/camera_state.h"
#include "runtime/frame_helpers.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/overlay_quads.h"
#include "runtime/projection_state.h"
#include "runtime/screen_size.h"
#include "runtime/world_quad_table.h"
#include "support/temp_folder.h"

namespace {

using namespace tvl;
using clock_type = std::chrono::steady_clock;

// Writes a small catalogue to a temporary folder, loads it, places a fixed scene and times the
// recording of frames from it. frame_setup owns the whole chain from window to renderer; nodes,
// quads and sprites are placed once, while the overlay items are written again for each recorded
// frame. race_frame_recording acquires an image, measures the overlay, display list and draw
// stages, then ends the frame and flushes the slot's deletion queue outside the measured span. For
// the second run, draw_commands_stubbed changes the global Vulkan dispatcher for as long as it
// lives.
constexpr int window_width = 640;
constexpr int window_height = 480;
constexpr int model_count = 24;
constexpr int texture_count = 50;
constexpr int node_count = 3000;

// CPU time of the calling thread in microseconds, so work that a driver does on threads of its own
// is not in it. A reading of 2 s and 500000 ns gives 2000500.
double thread_cpu_us() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// A folder of small textures and models of two levels (a grid of quads each).
fixtures::catalog_description race_folder() {
    fixtures::catalog_description d;
    d.game = 1;
    for (int t = 0; t < texture_count; ++t) {
        fixtures::fixture_texture tex;
        tex.name = "T" + std::to_string(t);
        tex.width = tex.height = 16;
        tex.format = 12;
        tex.extra_word = 0xC2;
        // The fill runs from 0 to 245 for textures 0 to 49, so it fits a byte and differs for each
        // texture.
        tex.texels.assign(fixtures::texel_bytes(tex), static_cast<std::uint8_t>(t * 5));
        d.textures.push_back(std::move(tex));
    }
    constexpr int grid = 3;
    for (int o = 0; o < model_count; ++o) {
        fixtures::fixture_object object;
        object.name = "M" + std::to_string(o);
        object.radius = 2.0f;
        object.draw_distance = 400.0f;
        for (int level = 0; level < 2; ++level) {
            fixtures::fixture_part part;
            part.distance = level == 0 ? 60.0f : 0.0f;  // first game: squared; far level first
            part.flags = 0;
            // Three quads in a row need four vertices, so a level has 16 vertices for its 9 quads.
            const int n = grid + 1;
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x)
                    part.vertices.push_back({static_cast<float>(x) - 1.5f, static_cast<float>(y) - 1.5f, 0.0f,
                                             static_cast<float>(x * 60), static_cast<float>(y * 60), 0,
                                             static_cast<std::uint8_t>(x * 20), 0});
            for (int y = 0; y < grid; ++y)
                for (int x = 0; x < grid; ++x) {
                    // Vertices were added row by row, so column 1 of row 2 is 2 * 4 + 1 = 9.
                    // Changing the order of the vertex loops would break these indices.
                    const auto at = [](int cx, int cy) { return static_cast<std::uint16_t>(cy * (grid + 1) + cx); };
                    // The texture follows the column, so a level uses three textures and the
                    // second level is shifted by one. The highest index is 23 + 2 + 1 = 26, for
                    // the last model.
                    const auto texture = static_cast<std::uint16_t>((o + x + level) % texture_count);
                    // Each quad is split along one diagonal; the first gives the triangles 0, 1, 5
                    // and 0, 5, 4, both with the same winding.
                    part.faces.push_back({at(x, y), at(x + 1, y), at(x + 1, y + 1), texture});
                    part.faces.push_back({at(x, y), at(x + 1, y + 1), at(x, y + 1), texture});
                }
            object.parts.push_back(std::move(part));
        }
        d.objects.push_back(std::move(object));
    }
    return d;
}

// Owns everything a run needs, built in order of dependence. The renderer and its sprite callback
// refer to members of this object, so it must stay at one address; race_frame_recording keeps it
// behind a unique_ptr.
struct frame_setup {
    frame_setup() {
        if (!SDL_Init(SDL_INIT_VIDEO)) throw std::runtime_error(std::string("SDL_Init failed: ") + SDL_GetError());
        window = SDL_CreateWindow("Tarvolt frame drawing benchmark", window_width, window_height, SDL_WINDOW_VULKAN);
        if (!window) throw std::runtime_error(std::string("SDL_CreateWindow failed: ") + SDL_GetError());
        loader = std::make_unique<vulkan_loader>();
        device = std::make_unique<vulkan_device>();
        create_vulkan_device(*device, window);
        presenter_window = std::make_unique<sdl_presenter_window>(window);
        frames = std::make_unique<presenter>(*device, *presenter_window, 1);
        samplers = std::make_unique<sampler_cache>(*device, anisotropy);
        queues = std::make_unique<deletion_queues>(frames.get());
        textures = std::make_unique<texture_registry>(*device, *samplers, *queues);
        meshes = std::make_unique<model_mesh_table>(*device, *textures, plans);
        // The catalogue has to be on disk and the registry's origin set before the loader is asked
        // for by name.
        fixtures::write_catalog(folder.path(), "TRACKS/RACE", race_folder());
        registry.set_origin({folder.path(), 0});
        loader_index = load_object_loader(registry, *meshes, "TRACKS/RACE", true);

        scene_allocator = create_scene_allocator(*device);
        // There is one allocator of both kinds for each of the two frame slots, so a frame can
        // reuse its own without touching sets the other frame may still have in flight.
        for (std::size_t s = 0; s < 2; ++s) {
            frame_allocators[s] = create_frame_allocator(*device);
            texture_set_allocators[s] = create_texture_set_allocator(*device);
        }
        overlay = std::make_unique<overlay_draw_list>(nullptr, device.get(), &queues->device_queue);
        world = std::make_unique<game_display_list>(device.get(), &queues->device_queue);
        // The sources are filled by position, so their order must match the struct. The pointers
        // dereferenced here must already be set, which is why both display lists are created
        // first.
        renderer = std::make_unique<frame_renderer>(
            frame_sources{*device,
                          *samplers,
                          *scene_allocator,
                          {frame_allocators[0].get(), frame_allocators[1].get()},
                          {texture_set_allocators[0].get(), texture_set_allocators[1].get()},
                          reset_frames,
                          *textures,
                          plans,
                          *meshes,
                          registry,
                          tree,
                          *overlay,
                          *world,
                          quads,
                          staging,
                          queues.get()},
            pipeline_target_of(*frames));
        // The span is made anew at each call, so it sees the sprites that place_scene adds
        // afterwards.
        renderer->sprite_source = [this] { return std::span<const sprite_instance>(sprites); };
        // Comes last because the nodes, quads and sprites name their models and textures through
        // loader_index.
        place_scene();
    }

    ~frame_setup() {
        // The GPU may still be working on the last frame, and nothing it uses may be destroyed
        // before it is idle. The checks cover a device that was not created.
        if (device && device->device) device->device.waitIdle();
        renderer.reset();
        world.reset();
        overlay.reset();
        // The display lists were given the device queue, so it is flushed once they are gone and
        // while the device still exists.
        if (queues) queues->flush_all();
        for (auto& a : texture_set_allocators) a.reset();
        for (auto& a : frame_allocators) a.reset();
        scene_allocator.reset();
        meshes.reset();
        textures.reset();
        queues.reset();
        samplers.reset();
        frames.reset();
        presenter_window.reset();
        device.reset();
        loader.reset();
        // The tree and the quads are plain members, so these call their own reset methods and do
        // not destroy them.
        tree.reset();
        quads.reset();
        SDL_DestroyWindow(window);
        SDL_Quit();
    }

    void place_scene() {
        tree.reset();
        quads.reset();
        screen_size = {static_cast<float>(window_width), static_cast<float>(window_height)};
        projection = projection_state{};
        setup_camera_projection(projection);
        projection.far_plane = 1000.0f;
        camera.reset();
        // Nodes on a spiral in front of the camera; every third one behind it
        // or hidden, half of the drawn ones sorted by depth.
        for (int i = 0; i < node_count; ++i) {
            // The radius runs from 2 to 41 and the depth from 5 to 101, well inside the far plane
            // of 1000. The height is halved, which flattens the spiral to suit the wide window.
            const float angle = static_cast<float>(i) * 0.37f;
            const float radius = 2.0f + static_cast<float>(i % 40);
            float z = 5.0f + static_cast<float>(i % 97);
            std::uint32_t flags = (i % 2) ? 0x4000u : 0u;
            if (i % 3 == 1) z = -z;                   // culled
            // Such an index leaves 2 when divided by 3, so no node is both hidden and behind the
            // camera. That makes 1000 nodes behind, 334 hidden and 1666 left.
            if (i % 9 == 2) flags |= 0x100u;          // hidden
            // 24 is a multiple of both 2 and 3, so a given model has the same sorting flag on all
            // its nodes, and models 1, 4, 7 and so on up to 22 appear only behind the camera.
            tree.create_node({loader_index, i % model_count},
                             {radius * std::cos(angle), radius * std::sin(angle) * 0.5f, z},
                             {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, -1, flags, 0);
        }
        for (int q = 0; q < 100; ++q) {
            world_quad* w = quads.claim();
            w->vertex_count = 4;
            // 25 of the 100 quads get mode 5.
            w->mode = (q % 4 == 0) ? 5 : 0;
            w->value = 1.0f;
            // Ten quads in a row share a texture, using 0 to 9. The corners depend on q % 10
            // alone, so the ten groups lie on top of each other.
            w->texture = {loader_index, (q / 10) % texture_count};
            const float x = static_cast<float>(q % 10) - 5.0f;
            w->corners = {{{x, 0, 10}, {x + 1, 0, 10}, {x + 1, 0, 12}, {x, 0, 12}}};
        }
        for (int s = 0; s < 1000; ++s) {
            sprite_instance e;
            // 40 columns of 16 pixels fill the width of 640, and the 25 rows run from y 19 to 475.
            e.x = static_cast<float>(s % 40) * 16.0f;
            e.y = static_cast<float>(s / 40) * 19.0f + 19.0f;
            e.width = 14;
            e.height = 14;
            // Hides 20 of the 1000 sprites.
            e.hidden = s % 50 == 49;
            // Neighbouring sprites never share a texture, which gives no runs to merge if they are
            // taken in this order.
            e.texture = {loader_index, s % 10};
            sprites.push_back(e);
        }
    }

    // The tick's share: 4096 overlay items over 40 textures, text-like runs of 16.
    void write_overlay() {
        for (int i = 0; i < 4096; ++i) {
            // Items 0 to 15 use texture 10, the next 16 use 11, and after 640 items the cycle
            // starts again. The highest index is 49, the last texture of the catalogue.
            const int texture = 10 + (i / 16) % 40;
            auto item = make_quad_item({loader_index, texture}, 0xFFFFFFFFu, 0, static_cast<float>(i % 64) * 10.0f,
                                       static_cast<float>(i / 64) * 7.0f, 4.0f, 3.0f, 1.0f, 128, 128, 128, 128);
            // Making an item can yield nothing, so the result is checked before it is used.
            if (item) overlay->add_item(*item);
        }
    }

    SDL_Window* window = nullptr;
    float anisotropy = 16.0f;
    std::unique_ptr<vulkan_loader> loader;
    std::unique_ptr<vulkan_device> device;
    std::unique_ptr<sdl_presenter_window> presenter_window;
    std::unique_ptr<presenter> frames;
    std::unique_ptr<sampler_cache> samplers;
    std::unique_ptr<deletion_queues> queues;
    std::unique_ptr<texture_registry> textures;
    texture_set_plans plans;
    std::unique_ptr<model_mesh_table> meshes;
    test::temp_folder folder;
    // Must be declared before the tree, which is constructed with a reference to it.
    loader_registry registry;
    object_tree tree{registry};
    world_quad_table quads;
    scene_staging staging{2.0f};
    int reset_frames = 0;
    std::unique_ptr<descriptor_allocator> scene_allocator;
    std::array<std::unique_ptr<descriptor_allocator>, 2> frame_allocators;
    std::array<std::unique_ptr<descriptor_allocator>, 2> texture_set_allocators;
    std::unique_ptr<overlay_draw_list> overlay;
    std::unique_ptr<game_display_list> world;
    std::unique_ptr<frame_renderer> renderer;
    std::vector<sprite_instance> sprites;
    // Stays -1 until the catalogue is loaded.
    std::int32_t loader_index = -1;
};

// Replaces the draw-time command calls of the dispatcher (binds, dynamic
// state, push constants, draws) with calls that do nothing, to tell this
// program's share of the recording from the driver's. Render passes, barriers
// and copies stay real, so frames still begin, end and present.
class draw_commands_stubbed {
public:
    // The whole table is copied before any entry changes, so the destructor can put back exactly
    // what was there.
    draw_commands_stubbed() : saved_(VULKAN_HPP_DEFAULT_DISPATCHER) {
        auto& d = VULKAN_HPP_DEFAULT_DISPATCHER;
        // Lambdas without captures convert to plain function pointers, so each signature must
        // match its Vulkan entry.
        d.vkCmdBindPipeline = [](VkCommandBuffer, VkPipelineBindPoint, VkPipeline) {};
        d.vkCmdBindDescriptorSets = [](VkCommandBuffer, VkPipelineBindPoint, VkPipelineLayout, std::uint32_t,
                                       std::uint32_t, const VkDescriptorSet*, std::uint32_t, const std::uint32_t*) {};
        d.vkCmdBindVertexBuffers = [](VkCommandBuffer, std::uint32_t, std::uint32_t, const VkBuffer*,
                                      const VkDeviceSize*) {};
        d.vkCmdBindIndexBuffer = [](VkCommandBuffer, VkBuffer, VkDeviceSize, VkIndexType) {};
        d.vkCmdPushConstants = [](VkCommandBuffer, VkPipelineLayout, VkShaderStageFlags, std::uint32_t, std::uint32_t,
                                  const void*) {};
        d.vkCmdDraw = [](VkCommandBuffer, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {};
        d.vkCmdDrawIndexed = [](VkCommandBuffer, std::uint32_t, std::uint32_t, std::uint32_t, std::int32_t,
                                std::uint32_t) {};
        d.vkCmdSetDepthTestEnableEXT = [](VkCommandBuffer, VkBool32) {};
        d.vkCmdSetDepthWriteEnableEXT = [](VkCommandBuffer, VkBool32) {};
        d.vkCmdSetDepthCompareOpEXT = [](VkCommandBuffer, VkCompareOp) {};
        d.vkCmdSetCullModeEXT = [](VkCommandBuffer, VkCullModeFlags) {};
        d.vkCmdSetFrontFaceEXT = [](VkCommandBuffer, VkFrontFace) {};
    }
    ~draw_commands_stubbed() { VULKAN_HPP_DEFAULT_DISPATCHER = saved_; }
    // A copy would restore the table when it was destroyed, while the first object was still meant
    // to be active.
    draw_commands_stubbed(const draw_commands_stubbed&) = delete;
    draw_commands_stubbed& operator=(const draw_commands_stubbed&) = delete;

private:
    vk::detail::DispatchLoaderDynamic saved_;
};

void race_frame_recording(benchmark::State& state, bool stub_draw_commands) {
    std::unique_ptr<frame_setup> setup;
    try {
        setup = std::make_unique<frame_setup>();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    frame_settings settings;
    settings.game = 1;
    settings.window_width = window_width;
    settings.window_height = window_height;
    settings.sprites = {static_cast<float>(window_width), static_cast<float>(window_height), 1.0f, 1.0f};
    double cpu_total = 0.0;
    std::int64_t frames = 0;
    std::int64_t skipped = 0;
    std::size_t overlay_batches = 0;
    double overlay_us = 0.0;  // writing the 4096 overlay items (the tick's share)
    double lists_us = 0.0;    // display lists and their uploads
    double draw_us = 0.0;     // camera, uniforms, the bucket walk and the render pass
    std::optional<draw_commands_stubbed> stubbed;
    // Stubbing starts after the setup, so loading and uploading run with the real commands.
    if (stub_draw_commands) stubbed.emplace();
    for (auto _ : state) {
        SDL_PumpEvents();
        vk::CommandBuffer commands = setup->frames->begin_frame();
        if (!commands) {
            ++skipped;
            // Manual timing needs a value for each iteration, so a skipped one reports zero. It
            // still counts among the 300 iterations, while the per-frame counters divide by
            // recorded frames.
            state.SetIterationTime(0.0);
            continue;
        }
        // Kept in a variable because the same slot's queue is flushed after the presenter's
        // end_frame.
        const std::uint32_t slot = setup->frames->frame_index();
        swap_chain& chain = *setup->frames->current_swap_chain();
        const frame_target target{chain.render_pass(), chain.framebuffer(setup->frames->image_index()),
                                  chain.extent(), {0.0f, 0.0f, 0.0f}};
        const auto start = clock_type::now();
        const double cpu_start = thread_cpu_us();
        setup->renderer->begin_frame(slot);
        setup->write_overlay();
        // Each stage ends on the reading that starts the next, so the three stage times leave no
        // gap between them.
        const auto after_overlay = clock_type::now();
        setup->renderer->record_display_lists(commands);
        const auto after_lists = clock_type::now();
        setup->renderer->update_camera(chain.extent(), settings.game);
        setup->renderer->draw(commands, target, settings);
        const auto after_draw = clock_type::now();
        overlay_us += std::chrono::duration<double, std::micro>(after_overlay - start).count();
        lists_us += std::chrono::duration<double, std::micro>(after_lists - after_overlay).count();
        draw_us += std::chrono::duration<double, std::micro>(after_draw - after_lists).count();
        // Read before the iteration time is stored, so that call stays out of the CPU total.
        cpu_total += thread_cpu_us() - cpu_start;
        state.SetIterationTime(std::chrono::duration<double>(clock_type::now() - start).count());
        ++frames;
        // Taken before the renderer ends the frame, and overwritten each time, so the counter
        // shows the last recorded frame.
        overlay_batches = setup->overlay->commands.size();
        setup->frames->end_frame();
        setup->renderer->end_frame();
        setup->queues->frame_queues[slot].flush();
    }
    // Puts the real commands back before the setup is torn down.
    stubbed.reset();
    // If no frame could be recorded, the averages become 0 instead of a division by zero.
    state.counters["cpu_us_per_frame"] = frames > 0 ? cpu_total / static_cast<double>(frames) : 0.0;
    const double per_frame = frames > 0 ? 1.0 / static_cast<double>(frames) : 0.0;
    state.counters["overlay_write_us"] = overlay_us * per_frame;
    state.counters["display_lists_us"] = lists_us * per_frame;
    state.counters["draw_us"] = draw_us * per_frame;
    state.counters["nodes_written"] = setup->renderer->last_nodes_written;
    // The draw count is divided by the frames, whereas nodes_written above is reported as it
    // stands.
    state.counters["model_draws_per_frame"] =
        frames > 0 ? static_cast<double>(setup->renderer->models.draws) / static_cast<double>(frames) : 0.0;
    state.counters["sprites"] = setup->renderer->sprites.prepared_count();
    state.counters["overlay_batches"] = static_cast<double>(overlay_batches);
    state.counters["skipped"] = static_cast<double>(skipped);
}

// The fixed 300 iterations give both runs the same number of attempts, and manual time makes the
// reported time the span passed to SetIterationTime.
BENCHMARK_CAPTURE(race_frame_recording, with_driver, false)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(300);
// The second argument is just the label of the run; the final true is what turns the stubbing on.
BENCHMARK_CAPTURE(race_frame_recording, draw_commands_stubbed, true)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
