#pragma once

#include <array>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>

#include "app/asset_locator.h"
#include "assets/asset_library.h"
#include "render/passes/scene_staging.h"
#include "runtime/thread_control.h"
#include "ui/ui_style.h"

namespace tvl {

class async_asset_loader;
class audio_system;
class config;
class deletion_queues;
class device_startup;
class game_hook_tables;
class descriptor_allocator;
class game_display_list;
class overlay_draw_list;
class sampler_cache;
class texture_registry;
class input_manager;
class loop_host;
class model_mesh_table;
class texture_set_plans;
class ui_context;
class presenter;
class vulkan_device;
class window_display_control;
class window_manager;
class window_presenter_link;
class worker_pool;

// The interface's fonts, built on a thread of their own, begun as soon as the
// settings are read when they hold the interface scale, so that their tens of
// milliseconds pass while the device comes up. Not valid otherwise (on a
// first start the window's display gives the scale).
std::future<interface_font_atlas> start_saved_scale_fonts(const config& settings);

// Owns everything long-lived. Members are built in declaration order and torn
// down in a fixed order; the context is never copied or moved, since other
// objects keep pointers into it. It is also what dropping loaders does to the
// scene and the GPU (begin_scene, clear_asset_library).
class app_context final : public scene_services {
public:
    // Takes the settings over (the caller's pointer is left empty) and the
    // device from `device_start`, begun by the caller before SDL's video. On
    // any failure the members built so far are torn down, the settings saved,
    // and the exception passed on. `fonts` are those begun by
    // start_saved_scale_fonts, when it began any.
    app_context(std::unique_ptr<config>& settings, device_startup& device_start,
                std::future<interface_font_atlas> fonts = {});
    ~app_context();
    app_context(const app_context&) = delete;
    app_context& operator=(const app_context&) = delete;

    // Waits for the GPU to go idle and empties every deletion queue.
    void final_flush();
    // Starts SDL's joystick, haptic and gamepad subsystems and loads the
    // controller mappings; the devices then arrive as events. Called once the
    // first frame is shown: starting them costs start-up time and nothing
    // reads a device before. A failure is logged; keyboard and mouse still work.
    void start_input_devices();

    void reset_scene() override;
    // Retires the loader's meshes and GPU textures into the retirement queue.
    void release_loader_gpu_data(std::int32_t loader_index) override;
    void request_descriptor_reset(int frames) override { descriptor_reset_frames = frames; }

    config& settings() { return *settings_; }

    std::unique_ptr<worker_pool> pool;
    std::unique_ptr<config> settings_;
    asset_locator locator;
    std::filesystem::path save_folder;
    std::unique_ptr<window_manager> windows;
    std::unique_ptr<vulkan_device> device;
    std::unique_ptr<window_presenter_link> presenter_link;
    std::unique_ptr<presenter> frames;
    std::unique_ptr<deletion_queues> retired;
    // The CPU source of the frame's scene uniforms.
    scene_staging staging;
    // Held by the simulation thread for each step; input takes it to change devices.
    std::mutex game_mutex;
    std::unique_ptr<input_manager> input;
    std::unique_ptr<audio_system> audio;
    std::unique_ptr<sampler_cache> samplers;
    std::unique_ptr<texture_registry> textures;
    std::unique_ptr<texture_set_plans> texture_plans;
    std::unique_ptr<model_mesh_table> meshes;
    // The asset upload worker; its thread runs from construction until the
    // main loop stops it after the last frame.
    std::unique_ptr<async_asset_loader> uploads;
    // The games' world quads and overlay items on their way to the GPU; both
    // go before the deletion queues and the device, into which they retire
    // their buffers.
    std::unique_ptr<game_display_list> world_display;
    std::unique_ptr<overlay_draw_list> overlay;
    sim_thread_control sim_thread;
    // Both games' hook tables, registered while they live.
    std::unique_ptr<game_hook_tables> games;
    std::unique_ptr<loop_host> host;
    // The window as the Display settings page drives it.
    std::unique_ptr<window_display_control> display_control;
    std::unique_ptr<ui_context> ui;
    // Descriptor allocators: set 0 of the scene, and per frame slot the frame's
    // own sets and the texture sets; built last.
    std::unique_ptr<descriptor_allocator> scene_descriptors;
    std::array<std::unique_ptr<descriptor_allocator>, 2> frame_descriptors;
    std::array<std::unique_ptr<descriptor_allocator>, 2> texture_set_descriptors;
    // Frames in which the frame slot's texture-set allocator is still to be
    // cleared after loaders were dropped.
    int descriptor_reset_frames = 0;

private:
    void tear_down() noexcept;
};

}  // namespace tvl
