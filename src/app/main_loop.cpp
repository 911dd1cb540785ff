#include "app/main_loop.h"

#include <algorithm>
#include <cmath>

#include <SDL3/SDL.h>
#include <spdlog/spdlog.h>

#include "app/app_context.h"
#include "app/base/config.h"
#include "app/base/current_game.h"
#include "app/window_manager.h"
#include "audio/audio_system.h"
#include "input/input_manager.h"
#include "input/profiles/control_ids.h"
#include "render/presenter.h"
#include "runtime/clear_colour.h"

namespace tvl {

namespace {

struct loop_state {
    std::uint8_t requested_game = game_launcher;
    bool running = true;
};

// Starts what a session of `game` needs that exists so far: its sound engine.
void start_session(app_context& context, std::uint8_t game) {
    if (game == game_ostrel || game == game_vennix) context.audio->start_audio_engine(game);
}

void switch_game(app_context& context, loop_state& state) {
    const std::uint8_t running_game = current_game;
    if (running_game == game_ostrel || running_game == game_vennix) {
        context.audio->stop_audio_engine(running_game);
        stop_and_join(context.sim_thread);  // the clock thread keeps running
    }
    current_game = state.requested_game;
    start_session(context, state.requested_game);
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

void route_event(app_context& context, loop_state& state, const SDL_Event& event) {
    if (is_device_arrival_or_removal(event)) {
        context.input->handle_event(event);
        return;
    }
    // The launcher's screens take events here once the UI exists; until then no
    // screen ever captures the mouse or the keyboard.
    if (event.type == SDL_EVENT_QUIT) {
        state.running = false;
    } else if (is_alt_return(event)) {
        context.windows->toggle_fullscreen();
    } else {
        context.input->handle_event(event);
    }
}

void apply_focus_volumes(app_context& context) {
    const config& s = context.settings();
    const bool focus = context.windows->has_focus;
    if (context.audio->engine_running(game_ostrel)) {
        auto& levels = context.audio->ostrel_levels();
        levels.game_level = focus_level(s.game_volume, s.background_volume, focus, 120.0);
        levels.attract_level = focus_level(s.attract_volume, s.background_volume, focus, 120.0);
    }
}

void draw_frame(app_context& context) {
    vk::CommandBuffer commands = context.frames->begin_frame();
    if (!commands) return;  // the swap chain was rebuilt; this pass draws nothing
    context.frames->begin_render_pass(commands, clear_colour);
    commands.endRenderPass();
    context.frames->end_frame();
}

void stop_threads(app_context& context) {
    context.final_flush();
    context.sim_thread.running.exchange(false);
    context.clock_thread.running.exchange(false);
    context.audio->clear_running_flags();
    stop_and_join(context.sim_thread);
    stop_and_join(context.clock_thread);
    context.audio->join_audio_engines();
}

}  // namespace

std::int32_t focus_level(float volume, float background_volume, bool has_focus, double scale) {
    std::int32_t level = round_level(volume * scale);
    if (!has_focus) level = std::min(level, round_level(background_volume * scale));
    return level;
}

void run_main_loop(app_context& context) {
    start_session(context, current_game);
    spdlog::flush_on(spdlog::level::err);
    loop_state state{current_game, true};

    try {
        while (true) {
            context.input->clear_edges();
            if (state.requested_game != current_game) switch_game(context, state);

            SDL_Event event;
            while (SDL_PollEvent(&event)) route_event(context, state, event);

            context.input->merge();
            if (context.input->game_inputs.pressed & (std::uint64_t{1} << game_control::quit)) state.running = false;

            if (context.windows->focus_changed.exchange(false)) apply_focus_volumes(context);

            draw_frame(context);
            if (!state.running) break;
        }
    } catch (...) {
        // Nothing the GPU still uses may go while it runs.
        try {
            if (context.device) context.final_flush();
        } catch (...) {
        }
        throw;
    }
    stop_threads(context);
}

}  // namespace tvl
