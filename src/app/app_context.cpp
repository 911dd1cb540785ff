#include "app/app_context.h"

#include <future>
#include <thread>

#include <SDL3/SDL.h>
#include <spdlog/spdlog.h>

#include "base/config.h"
#include "base/current_game.h"
#include "app/device_startup.h"
#include "app/game_hook_tables.h"
#include "app/game_settings_link.h"
#include "setup/asset_slot.h"
#include "app/loop_host.h"
#include "app/setup_screens.h"
#include "app/startup_asset_checks.h"
#include "app/window_display_control.h"
#include "app/window_manager.h"
#include "app/window_presenter_link.h"
#include "app/worker_pool.h"
#include "assets/upload/async_asset_loader.h"
#include "assets/upload/model_mesh_table.h"
#include "assets/upload/object_upload.h"
#include "assets/upload/texture_set_plans.h"
#include "audio/audio_system.h"
#include "audio/ostrel/ostrel_audio_engine.h"
#include "games/vennix/sound/session_sound.h"
#include "input/input_manager.h"
#include "render/deletion_queue.h"
#include "render/passes/display_lists.h"
#include "render/descriptor_allocator.h"
#include "render/pass_pipelines.h"
#include "render/pipeline_cache.h"
#include "render/presenter.h"
#include "render/sampler_cache.h"
#include "render/texture_registry.h"
#include "render/vulkan_device.h"
#include "runtime/draw_distance.h"
#include "runtime/game_clock.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/scene_reset.h"
#include "runtime/time_source.h"
#include "runtime/text/bitmap_font_builder.h"
#include "ui/font_texture.h"
#include "ui/logo_images.h"
#include "ui/ui_context.h"

namespace fs = std::filesystem;

namespace tvl {

namespace {

// Shown once when the program starts without sound.
std::string no_sound_notice(const std::string& reason) {
    std::string text = "No sound device could be opened, so the program runs without sound.";
    if (!reason.empty()) text += "\n\nThe system said: " + reason;
    text += "\n\nSound starts as soon as a device appears, or when one is chosen on the Audio page of the system "
            "settings.";
    return text;
}

std::future<interface_font_atlas> start_font_atlas(float scale) {
    return std::async(std::launch::async, [scale] { return build_interface_font_atlas(scale); });
}

void load_controller_mappings() {
    fs::path mappings = fs::path("..") / "share" / "gamecontrollerdb.txt";
    std::error_code ec;
    if (!fs::is_regular_file(mappings, ec)) return;
    int count = SDL_AddGamepadMappingsFromFile(mappings.c_str());
    if (count >= 0) spdlog::info("SDL: Loaded {:d} controller mappings", count);
}

}  // namespace

std::future<interface_font_atlas> start_saved_scale_fonts(const config& settings) {
    if (const std::optional<float> scale = configured_interface_scale(settings)) return start_font_atlas(*scale);
    return {};
}

app_context::app_context(std::unique_ptr<config>& settings, device_startup& device_start,
                         std::future<interface_font_atlas> fonts) {
    try {
        // The logos are decoded while the window and the device come up, and
        // so are the interface's fonts, unless the caller began them already.
        std::future<logo_images> logos = std::async(std::launch::async, decode_logo_images);
        if (!fonts.valid()) fonts = start_saved_scale_fonts(*settings);
        pool = std::make_unique<worker_pool>(worker_pool_thread_count(std::thread::hardware_concurrency()));
        settings_ = std::move(settings);

        locator.settings = settings_.get();
        current_asset_locator = &locator;
        migrate_asset_folder(*settings_);
        check_game_availability(*settings_, locator);
        save_folder = settings_->settings_file.parent_path();
        migrate_save_data(save_folder);

        windows = std::make_unique<window_manager>(*settings_);
        windows->create_window();
        // Otherwise the window's display gives it.
        if (!fonts.valid()) fonts = start_font_atlas(initial_interface_scale(*settings_, windows->display_scale));
        // Input and sound need no device: made while the worker finishes it.
        input = std::make_unique<input_manager>(
            device_profile_store{settings_->joystick_profiles, settings_->gamepad_profiles, settings_->keyboard_profile},
            game_mutex);
        audio = std::make_unique<audio_system>(audio_settings{settings_->game_volume, settings_->attract_volume,
                                                              settings_->background_volume, settings_->reverb,
                                                              settings_->stereo_compressor_qrunvx});
        audio->set_engine_body(game_vennix, make_sound_call_worker_body(audio->second_game_worker_setup()));
        audio->sound_banks().set_data_path(
            [this](std::string_view relative) { return data_path(locator.folders(), relative, game_vennix); });
        audio->set_engine_body(
            game_ostrel,
            make_ostrel_engine_body({[this](std::string_view name) { return data_path(locator.folders(), name, game_ostrel); },
                                     &audio->device(), &audio->command_buffers(), &audio->first_game_levels(), {}}));

        device = device_start.finish(windows->window());
        // The logos go up on their own while the swap chain and the
        // registries are made; the interface takes them when it starts.
        std::future<logo_textures> logo_uploads = std::async(
            std::launch::async, [this, &logos] { return upload_logo_textures(*device, logos.get()); });
        // So does the font atlas, from a copy of its texels: the interface
        // takes the atlas meanwhile. One the interface does not take (larger
        // than the device's images, say: its upload fails) is dropped there.
        interface_font_atlas first_fonts = fonts.get();
        std::future<font_texture> font_upload =
            std::async(std::launch::async, [this, coverage = std::move(first_fonts.coverage)] {
                return upload_font_texture(*device, coverage);
            });

        presenter_link = std::make_unique<window_presenter_link>(*windows);
        frames = std::make_unique<presenter>(*device, *presenter_link,
                                             static_cast<std::uint32_t>(std::max(settings_->msaa_samples, 0)));
        if (static_cast<std::int32_t>(frames->msaa_samples()) != settings_->msaa_samples) {
            settings_->msaa_samples = static_cast<std::int32_t>(frames->msaa_samples());
        }
        retired = std::make_unique<deletion_queues>(frames.get());
        staging = scene_staging(settings_->draw_distance_bias);

        // Corrects the anisotropy setting to what the device allows.
        samplers = std::make_unique<sampler_cache>(*device, settings_->anisotropic_filtering);
        textures = std::make_unique<texture_registry>(*device, *samplers, *retired);
        texture_plans = std::make_unique<texture_set_plans>();
        meshes = std::make_unique<model_mesh_table>(*device, *textures, *texture_plans);
        uploads = std::make_unique<async_asset_loader>(*device, *samplers, asset_registry());
        world_display = std::make_unique<game_display_list>(device.get(), &retired->device_queue);
        overlay = std::make_unique<overlay_draw_list>(settings_.get(), device.get(), &retired->device_queue);
        render_refs = {textures.get(), overlay.get()};

        // The game threads are started by the sessions, not here.
        sim_thread.context = this;
        sim_thread.game_mutex = &game_mutex;
        sim_thread.input = input.get();
        sim_thread.inputs = &current_sampled_inputs;
        sim_thread.clock = &game_time();
        // Drone models in the first game's data give its showroom a ninth car
        // colour (the setup wizard may install them while the program runs).
        games = std::make_unique<game_hook_tables>(
            game_mutex, &audio->sound_banks(), settings_.get(), input.get(), overlay.get(), this, uploads.get(),
            [this] { return (locator.found_slot_mask & (1u << ostrel_drone_slot)) != 0; });

        host = std::make_unique<loop_host>(*input, locator, current_game);
        const std::uint32_t atlas_side = device->properties.limits.maxImageDimension2D;
        ui = std::make_unique<ui_context>(*settings_, *host, windows->display_scale,
                                          atlas_limit{atlas_side, atlas_side}, std::move(first_fonts));
        ui->attach_window(windows->window());
        ui->attach_renderer(*device, *frames, *samplers, retired->device_queue, logo_uploads.get(),
                            std::move(font_upload));
        display_control = std::make_unique<window_display_control>(*windows, *settings_);
        draw_distance.set_bias(settings_->draw_distance_bias);
        ui->set_settings_services({input.get(), audio.get(), display_control.get(), &draw_distance,
                                   graphics_info_of(*device), [this](std::uint8_t language) -> std::string {
                                       // Only a running second game has a speech bank to change.
                                       if (current_game != game_vennix) return {};
                                       return follow_audio_language(audio->sound_banks(), language, game_mutex);
                                   }});
        ui->set_game_settings_services(game_settings_services_of(*this));
        register_setup_screens(*this);
        if (!audio->device().is_open()) ui->post_notice(no_sound_notice(audio->device().failure()));

        scene_descriptors = create_scene_allocator(*device);
        for (std::size_t slot = 0; slot < frame_descriptors.size(); ++slot) {
            frame_descriptors[slot] = create_frame_allocator(*device);
            texture_set_descriptors[slot] = create_texture_set_allocator(*device);
        }
    } catch (...) {
        tear_down();
        throw;
    }
}

app_context::~app_context() {
    // The user asked to quit: the window goes before the rest is released.
    if (windows) windows->hide_window();
    try {
        final_flush();
    } catch (const std::exception& e) {
        spdlog::error("Exception thrown while doing final deletion queue flush: {}", e.what());
    }
    tear_down();
}

void app_context::final_flush() {
    if (!device || !device->device) return;
    device->device.waitIdle();
    if (retired) retired->flush_all();
    device->device.waitIdle();
}

void app_context::start_input_devices() {
    constexpr SDL_InitFlags input_subsystems = SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC | SDL_INIT_GAMEPAD;
    if (SDL_WasInit(input_subsystems) == input_subsystems) return;
    const std::int64_t start = steady_time_source().now_ns();
    if (!SDL_InitSubSystem(input_subsystems)) {
        spdlog::error("SDL: Failed to initialize joysticks, haptics and gamepads. Error: {}", SDL_GetError());
        return;
    }
    load_controller_mappings();
    spdlog::info("SDL: Joysticks, haptics and gamepads started in {:.1f} ms",
                 static_cast<double>(steady_time_source().now_ns() - start) / 1e6);
}

void app_context::reset_scene() { tvl::reset_scene(); }

void app_context::release_loader_gpu_data(std::int32_t loader_index) {
    if (loader_index < 0 || loader_index >= texture_set_count) return;
    if (meshes && retired) meshes->release_loader(loader_index, retired->retirement_queue());
    release_loader_textures(textures.get(), texture_plans.get(), loader_index);
    // The second game's fonts must not keep naming the released textures.
    if (overlay) forget_fonts_of_set(*overlay, loader_index);
}

void app_context::tear_down() noexcept {
    if (ui) {
        // The UI's GPU objects may still be in use after a failed construction.
        if (device && device->device) VULKAN_HPP_DEFAULT_DISPATCHER.vkDeviceWaitIdle(device->device);
        ui->detach_renderer();
    }
    ui.reset();
    display_control.reset();
    host.reset();
    stop_and_join(sim_thread);
    // The games' tables go once no thread calls them, before the audio
    // system whose banks the second game's sound reads.
    games.reset();
    // Their buffers go to the device queue, flushed before the device goes.
    render_refs = {};
    overlay.reset();
    world_display.reset();
    // The worker goes before the tables it fills are gone; a request it is
    // loading ends at its next step.
    uploads.reset();
    meshes.reset();
    texture_plans.reset();
    // The registry retires its textures into the deletion queues, which must
    // therefore outlive it; samplers go when their last texture does.
    textures.reset();
    for (auto& allocator : texture_set_descriptors) allocator.reset();
    for (auto& allocator : frame_descriptors) allocator.reset();
    scene_descriptors.reset();
    samplers.reset();
    if (audio) audio->shutdown_audio();
    audio.reset();
    input.reset();
    retired.reset();
    frames.reset();
    presenter_link.reset();
    device.reset();
    windows.reset();
    save_folder.clear();
    current_asset_locator = nullptr;
    // The settings are saved by their destructor, which never throws.
    settings_.reset();
    if (pool) pool->join();
    pool.reset();
}

}  // namespace tvl
