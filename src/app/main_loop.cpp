#include "app/main_loop.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include <SDL3/SDL.h>
#include <spdlog/spdlog.h>

#include "app/app_context.h"
#include "base/config.h"
#include "base/current_game.h"
#include "base/frame_request.h"
#include "app/frame_pacer.h"
#include "app/loop_host.h"
#include "app/screen_metrics.h"
#include "app/window_manager.h"
#include "assets/upload/async_asset_loader.h"
#include "audio/audio_system.h"
#include "input/input_manager.h"
#include "input/profiles/control_ids.h"
#include "input/scripted_gamepad.h"
#include "render/deletion_queue.h"
#include "render/descriptor_allocator.h"
#include "render/passes/display_lists.h"
#include "render/passes/frame_renderer.h"
#include "render/presenter.h"
#include "render/texture_registry.h"
#include "app/session_services.h"
#include "assets/object_tree.h"
#include "assets/upload/model_mesh_table.h"
#include "assets/upload/texture_set_plans.h"
#include "runtime/frame_helpers.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/screen/screen_element_list.h"
#include "runtime/race_globals.h"
#include "runtime/world_quad_table.h"
#include "runtime/clear_colour.h"
#include "runtime/game_clock.h"
#include "runtime/game_hooks.h"
#include "runtime/game_session.h"
#include "runtime/steering_filter.h"
#include "runtime/time_source.h"
#include "ui/screen_id.h"
#include "ui/ui_context.h"

namespace tvl {

namespace {

bool game_running() { return current_game == game_ostrel || current_game == game_vennix; }

bool pressed(const game_input_block& inputs, std::int32_t control) {
    return (inputs.pressed & (std::uint64_t{1} << control)) != 0;
}

// A game's session (audio engine, resets, data, clock and simulation
// threads), or the launcher's main menu.
void start_session(app_context& context, std::uint8_t game) {
    app_session_services services(context);
    lamp_input_manager = context.input.get();
    start_game_session(game, services, context.sim_thread);
}

void switch_game(app_context& context) {
    if (game_running()) {
        context.audio->stop_audio_engine(current_game);
        stop_and_join(context.sim_thread);
        hooks_for(current_game).end_session();
        // A failure the simulation thread handed over before it was stopped
        // still ends the program.
        context.sim_thread.failure.rethrow_pending();
    } else {
        context.ui->close_screen(static_cast<std::uint8_t>(screen_id::main_menu));
    }
    current_game = context.host->requested_game;
    start_session(context, current_game);
}

// An exception on the simulation thread takes the crash path here.
void rethrow_thread_failures(app_context& context) {
    context.sim_thread.failure.rethrow_pending();
}

// The running game's tick, counted as one game frame, then the wheel's force.
void run_game_tick(app_context& context) {
    if (!game_running()) return;
    hooks_for(current_game).run_frame();
    // The frame's timing is taken as the frame ends.
    game_clock& clock = game_time();
    clock.count_frame();
    clock.run_pass();
    context.input->update_force_feedback(wheel_force.load());
}

bool is_alt_return(const SDL_Event& event) {
    return event.type == SDL_EVENT_KEY_DOWN && !event.key.repeat && event.key.key == SDLK_RETURN &&
           (event.key.mod & SDL_KMOD_ALT);
}

bool is_device_arrival_or_removal(const SDL_Event& event) {
    switch (event.type) {
        case SDL_EVENT_JOYSTICK_ADDED:
        case SDL_EVENT_JOYSTICK_REMOVED:
        case SDL_EVENT_GAMEPAD_ADDED:
        case SDL_EVENT_GAMEPAD_REMOVED:
            return true;
        default:
            return false;
    }
}

void route_event(app_context& context, const SDL_Event& event) {
    if (is_device_arrival_or_removal(event)) {
        context.input->handle_event(event);
        return;
    }
    if (event.type == SDL_EVENT_KEY_DOWN && event.key.key == SDLK_ESCAPE && !event.key.repeat && game_running()) {
        context.ui->handle_escape();
        context.input->handle_event(event);
        return;
    }
    const ui_event_result ui = context.ui->process_event(event);
    if (!ui.taken || (!ui.wants_mouse && !ui.wants_keyboard)) {
        if (event.type == SDL_EVENT_QUIT) {
            context.host->running = false;
        } else if (is_alt_return(event)) {
            context.windows->toggle_fullscreen();
        } else {
            context.input->handle_event(event);
        }
        return;
    }
    // The UI has the mouse or the keyboard: only key changes still reach the devices.
    if (is_alt_return(event)) {
        context.windows->toggle_fullscreen();
    } else if ((event.type == SDL_EVENT_KEY_DOWN || event.type == SDL_EVENT_KEY_UP) && !event.key.repeat) {
        context.input->handle_event(event);
    }
}

// The first game's levels follow the volume settings every frame, limited to
// the background volume while the window has no input focus.
void update_first_game_levels(app_context& context) {
    if (context.audio->engine_running(game_ostrel)) context.audio->update_levels(context.windows->has_focus);
}

// The second game's levels follow a change of focus or of the volume settings.
void update_second_game_levels(app_context& context, bool focus_changed) {
    const bool settings_changed = context.audio->take_levels_changed();
    if ((focus_changed || settings_changed) && context.audio->engine_running(game_vennix)) {
        context.audio->refresh_second_game_levels(context.windows->has_focus);
    }
}

ui_menu_input menu_input(input_manager& input) {
    return {static_cast<std::uint16_t>(input.merged_menu.pressed),
            static_cast<std::uint16_t>(input.merged_menu.released),
            static_cast<std::uint16_t>(input.keyboard().state.menu.pressed),
            static_cast<std::uint16_t>(input.merged_menu.held)};
}

frame_sources frame_sources_of(app_context& context) {
    return frame_sources{*context.device,
                         *context.samplers,
                         *context.scene_descriptors,
                         {context.frame_descriptors[0].get(), context.frame_descriptors[1].get()},
                         {context.texture_set_descriptors[0].get(), context.texture_set_descriptors[1].get()},
                         context.descriptor_reset_frames,
                         *context.textures,
                         *context.texture_plans,
                         *context.meshes,
                         asset_registry(),
                         scene_tree(),
                         *context.overlay,
                         *context.world_display,
                         world_quads,
                         context.staging,
                         context.retired.get()};
}

frame_settings settings_of(app_context& context) {
    frame_settings settings;
    settings.game = current_game;
    settings.mirrored = current_game == game_vennix && race_globals.mirrored_track.load() != 0;
    settings.window_width = static_cast<float>(context.windows->size_in_pixels.first);
    settings.window_height = static_cast<float>(context.windows->size_in_pixels.second);
    settings.hud_position_bias = context.settings().hud_position_bias;
    settings.sprites = {full_area.width, full_area.height, classic_area.scale_x, classic_area.scale_y};
    return settings;
}

// The event that ends an idle launcher's wait when another thread asks for a
// frame (a setup job's progress); registered with SDL once.
std::uint32_t frame_request_event = 0;

void post_frame_request() {
    SDL_Event event{};
    event.type = frame_request_event;
    SDL_PushEvent(&event);
}

void register_frame_requests() {
    if (frame_request_event == 0) frame_request_event = SDL_RegisterEvents(1);
    if (frame_request_event != 0) set_frame_request_poster(&post_frame_request);
}

// Events after which the window may show nothing of what was presented.
bool window_contents_lost(const SDL_Event& event) {
    switch (event.type) {
        case SDL_EVENT_WINDOW_SHOWN:
        case SDL_EVENT_WINDOW_EXPOSED:
        case SDL_EVENT_WINDOW_RESTORED:
        case SDL_EVENT_WINDOW_MAXIMIZED:
        case SDL_EVENT_WINDOW_RESIZED:
        case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED:
        case SDL_EVENT_WINDOW_DISPLAY_CHANGED:
        case SDL_EVENT_WINDOW_ENTER_FULLSCREEN:
        case SDL_EVENT_WINDOW_LEAVE_FULLSCREEN:
            return true;
        default:
            return false;
    }
}

// Benchmarks end the program after this many presented frames
// (TARVOLT_QUIT_AFTER_FRAMES); none otherwise.
std::uint64_t frames_before_quit() {
    const char* text = std::getenv("TARVOLT_QUIT_AFTER_FRAMES");
    if (text == nullptr) return 0;
    char* end = nullptr;
    const unsigned long long frames = std::strtoull(text, &end, 10);
    return end != text && *end == '\0' ? frames : 0;
}

// Acquire, the game's tick, display lists, camera, UI, commands, draw and
// present. A failed acquire skips it all; false then.
bool present_game_frame(app_context& context, frame_renderer& renderer) {
    vk::CommandBuffer commands = context.frames->begin_frame();
    if (!commands) return false;
    const std::uint32_t slot = context.frames->frame_index();
    renderer.begin_frame(slot);
    run_game_tick(context);
    renderer.record_display_lists(commands);
    swap_chain& chain = *context.frames->current_swap_chain();
    renderer.update_camera(chain.extent(), current_game);
    context.ui->begin_frame(menu_input(*context.input));
    context.ui->draw_screens();
    context.ui->run_commands();
    const frame_target target{chain.render_pass(), chain.framebuffer(context.frames->image_index()), chain.extent(),
                              clear_colour};
    renderer.draw(commands, target, settings_of(context), [&](vk::CommandBuffer buffer) { context.ui->render(buffer); });
    context.frames->end_frame();
    renderer.end_frame();
    context.retired->frame_queues[slot].flush();
    return true;
}

// The launcher's built interface, presented. Its main menu covers the whole
// window with an opaque colour, so nothing of a scene would show: the image
// is cleared to that colour and the interface goes straight into it,
// single-sampled, without the scene's passes. False when the acquire failed.
bool present_interface_frame(app_context& context) {
    vk::CommandBuffer commands = context.frames->begin_frame();
    if (!commands) return false;
    const std::uint32_t slot = context.frames->frame_index();
    const swap_chain& chain = *context.frames->current_swap_chain();
    const frame_target target{chain.interface_pass(), chain.interface_framebuffer(context.frames->image_index()),
                              chain.extent(), context.ui->backdrop().value_or(clear_colour)};
    begin_frame_render_pass(commands, target);
    context.ui->record(commands, true);
    commands.endRenderPass();
    context.frames->end_frame();
    context.retired->frame_queues[slot].flush();
    return true;
}

// A game's frame: every pass presents one, with one tick of the game.
bool run_game_frame(app_context& context, frame_renderer& renderer) {
    const bool presented = present_game_frame(context, renderer);
    context.ui->end_frame();
    return presented;
}

// The launcher's frame: the interface first, and the frame is presented only
// when it draws something the window does not show yet.
bool run_launcher_frame(app_context& context, frame_pacer& pacer) {
    const std::uint64_t builds = context.frames->swap_chain_builds();
    context.ui->begin_frame(menu_input(*context.input));
    context.ui->draw_screens();
    context.ui->run_commands();
    const bool changed = context.ui->finish_frame();
    pacer.note_launcher_frame(changed, context.ui->input_held());
    const bool presented = changed && present_interface_frame(context);
    // A rebuilt swap chain has images that show nothing yet.
    if (context.frames->swap_chain_builds() != builds) context.ui->forget_drawing();
    context.ui->end_frame();
    return presented;
}

// An idle launcher waits until an event comes (input, a window change, a
// frame request) or the idle interval has passed; then, as every frame, until
// the next frame is due.
void wait_for_next_frame(const frame_pacer& pacer, bool launcher) {
    if (launcher && pacer.idle()) {
        constexpr auto idle_ms = static_cast<Sint32>(frame_pacer::idle_interval_ns / 1'000'000);
        SDL_WaitEventTimeout(nullptr, idle_ms);
    }
    time_source& time = steady_time_source();
    const std::int64_t due = pacer.next_frame_ns();
    if (time.now_ns() < due) time.sleep_until_ns(due);
}

void stop_threads(app_context& context) {
    context.final_flush();
    context.sim_thread.running.exchange(false);
    context.audio->clear_running_flags();
    stop_and_join(context.sim_thread);
    context.audio->join_audio_engines();
    if (context.uploads) context.uploads->stop_thread();
}

}  // namespace

// The start-up time goes to the log once the first frame is on screen: with
// the steady time itself, so a benchmark can count from the moment it
// started the program.
void log_first_frame(std::int64_t started_ns) {
    const std::int64_t now = steady_time_source().now_ns();
    spdlog::info("First frame presented {:.1f} ms after start (steady clock {} ns)",
                 static_cast<double>(now - started_ns) / 1e6, now);
}

namespace {

// The scene's renderer, built when the first game frame needs it: the
// launcher draws only its interface, so its first frame does not wait for the
// scene's pipelines.
frame_renderer& scene_renderer(app_context& context, std::optional<frame_renderer>& renderer) {
    if (renderer) return *renderer;
    const std::int64_t start = steady_time_source().now_ns();
    renderer.emplace(frame_sources_of(context), pipeline_target_of(*context.frames));
    spdlog::info("Render: the scene's passes built in {:.1f} ms",
                 static_cast<double>(steady_time_source().now_ns() - start) / 1e6);
    renderer->sprite_source = [] {
        const std::vector<sprite_instance>& sprites = screen_elements().collect_sprites();
        return std::span<const sprite_instance>(sprites);
    };
    return *renderer;
}

}  // namespace

void run_main_loop(app_context& context, std::int64_t started_ns) {
    std::optional<frame_renderer> renderer;
    start_session(context, current_game);
    spdlog::flush_on(spdlog::level::err);
    context.host->requested_game = current_game;
    context.host->running = true;
    register_frame_requests();
    frame_pacer pacer;
    const std::uint64_t quit_after = frames_before_quit();
    std::uint64_t presented = 0;
    // The end-to-end tests' gamepad, when they ask for one; made once the
    // joysticks are up.
    std::unique_ptr<scripted_gamepad> scripted;
    bool input_devices_started = false;

    try {
        while (true) {
            wait_for_next_frame(pacer, !game_running());
            pacer.set_refresh_rate(context.windows->refresh_hz());
            pacer.start_frame(steady_time_source().now_ns());
            // Whatever was asked for so far, this frame shows.
            take_frame_request();

            context.input->clear_edges();
            rethrow_thread_failures(context);
            if (context.host->requested_game != current_game) {
                switch_game(context);
                context.ui->forget_drawing();
                pacer.note_activity();
            }

            if (scripted) scripted->poll();
            SDL_Event event;
            while (SDL_PollEvent(&event)) {
                pacer.note_activity();
                if (event.type == frame_request_event) continue;
                if (window_contents_lost(event)) context.ui->forget_drawing();
                route_event(context, event);
            }
            if (!game_running()) context.ui->ensure_main_menu();

            context.input->merge();
            const game_input_block& inputs = context.input->game_inputs;
            if (pressed(inputs, game_control::quit)) context.host->running = false;
            const bool focus_changed = context.windows->focus_changed.exchange(false);
            // Started without sound: a device that appears is opened.
            context.audio->open_arrived_device();
            update_first_game_levels(context);
            update_second_game_levels(context, focus_changed);
            if (pressed(inputs, game_control::start) && game_running()) {
                context.ui->push_screen(static_cast<std::uint8_t>(screen_id::pause_menu));
            }

            const bool shown = game_running() ? run_game_frame(context, scene_renderer(context, renderer))
                                              : run_launcher_frame(context, pacer);
            if (shown && presented == 0) log_first_frame(started_ns);
            if (shown && ++presented == quit_after) context.host->running = false;
            if (!context.host->running) break;
            // After the first pass, which shows the first frame: the devices
            // arrive as events from the next pass on.
            if (!input_devices_started) {
                input_devices_started = true;
                context.start_input_devices();
                scripted = scripted_gamepad::from_environment();
            }
        }
    } catch (...) {
        // Nothing the GPU still uses may go while it runs.
        try {
            if (context.device) context.final_flush();
        } catch (...) {
        }
        set_frame_request_poster(nullptr);
        throw;
    }
    set_frame_request_poster(nullptr);
    stop_threads(context);
}

}  // namespace tvl
