#pragma once

#include <cstdint>

namespace tvl {

class session_services;
struct sampled_inputs;

// What the runtime calls in one game. Each game registers one table; every
// hook has an empty default, so a game runs with whatever it has filled in.
class game_hooks {
public:
    virtual ~game_hooks() = default;

    // Session start, main thread; the simulation thread is not running.
    // After the shared state was reset and the game's loaders were registered:
    // the game's own data and start values (road data, race globals, flow).
    virtual void load_session(session_services& services) { (void)services; }
    // After the game clock was reset, before the simulation thread starts:
    // settings, the cabinet link, save data.
    virtual void finish_session_start(session_services& services) { (void)services; }
    // Main thread, after the simulation thread was joined on a game switch:
    // what the session set up for the game's threads is let go.
    virtual void end_session() {}

    // Main thread, once per presented frame of the running game: the game's
    // tick (the first game's mode tick, the second game's frame function).
    virtual void run_frame() {}

    // One simulation period, simulation thread, game mutex held; in call order.
    // The cabinet status exchange, while the game's link peer exists.
    virtual void exchange_cabinet_status(std::int64_t now_ms) { (void)now_ms; }
    // The first game's deferred sound commands.
    virtual void drain_sound_commands() {}
    // The periodic station-number step and the race set-up command.
    virtual void run_link_steps() {}
    // Outside a race: the queued remote car states are dropped (the first game
    // also dispatches its link messages); the period ends.
    virtual void discard_remote_updates() {}
    // In a race, once the cars are placed:
    virtual void dispatch_link_messages() {}
    virtual void apply_remote_car_updates() {}
    virtual void update_car_speeds() {}
    // Dead reckoning of cars driven elsewhere, from the tick count. In the
    // second game every joined car is flown, local ones too.
    virtual void fly_remote_cars(std::int64_t ticks) { (void)ticks; }
    // Car 0's pedals and, in the race mode, steering (twice the filtered value).
    virtual void set_player_inputs(const sampled_inputs& inputs, std::int16_t filtered_steering, bool race_mode) {
        (void)inputs;
        (void)filtered_steering;
        (void)race_mode;
    }
    virtual void step_player_car(std::int64_t ticks) { (void)ticks; }
    // One drone due this period (its step, then its tyre or skid sounds).
    virtual void step_drone(std::int16_t car, std::int64_t ticks) {
        (void)car;
        (void)ticks;
    }
    // The period's car sounds.
    virtual void finish_period() {}

    // Application command 7, main thread: what the abort needs of the game.
    virtual std::int32_t race_player_count() { return 0; }
    virtual std::int32_t player_car_kind() { return 0; }
    virtual bool race_abort_flag() { return false; }
    virtual void set_race_abort_flag() {}
    // The second game's music after an abort.
    virtual void select_abort_music() {}
};

// Registers a game's table (1 first game, 2 second game); null restores the
// empty one. Done before any session starts or while no game runs.
void register_game_hooks(std::uint8_t game, game_hooks* hooks);
// The registered table of a game, or an empty one.
game_hooks& hooks_for(std::uint8_t game);

}  // namespace tvl
