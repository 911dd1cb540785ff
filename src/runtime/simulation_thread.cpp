#include "runtime/simulation_thread.h"

#include <spdlog/spdlog.h>

#include "base/current_game.h"
#include "input/input_manager.h"
#include "runtime/car_state.h"
#include "runtime/drone_schedule.h"
#include "runtime/game_clock.h"
#include "runtime/game_hooks.h"
#include "runtime/period_pacer.h"
#include "runtime/race_globals.h"
#include "runtime/steering_filter.h"
#include "runtime/wheel_forces.h"

namespace tvl {

namespace {

constexpr std::int64_t start_delay_ns = 50'000'000;
constexpr std::int64_t paused_recheck_ns = 100'000;
// Timed sleeps of this thread wake within this of their deadline.
constexpr std::int64_t timer_slack_ns = 20'000;
// Outside a race the periods of about this span run together in one wake-up:
// a wake-up costs several times a period's work, and nothing outside a race
// needs its periods spread out, only all of them run.
constexpr std::int64_t idle_batch_span_us = 20'000;

bool racing(std::uint16_t mode) {
    return mode == game_mode_race || mode == game_mode_linked_race || race_globals.demo_race_active.load() == 1;
}

}  // namespace

std::int64_t idle_periods_per_wake(std::uint8_t game) { return idle_batch_span_us / period_pacer::base_us(game); }

void start_simulation_thread(sim_thread_control& control) {
    if (control.running.load()) return;
    if (!control.clock) control.clock = &game_time();
    if (!control.inputs) control.inputs = &current_sampled_inputs;
    if (control.thread.joinable()) control.thread.join();
    control.periods.store(0);
    control.running.store(true);
    try {
        control.thread = std::thread(simulation_thread, std::ref(control));
    } catch (...) {
        control.running.store(false);
        throw;
    }
}

void join_simulation_thread(sim_thread_control& control) { stop_and_join(control); }

bool run_simulation_period(sim_thread_control& control, std::uint8_t game, bool devices_current) {
    game_hooks& hooks = hooks_for(game);
    game_clock& clock = *control.clock;
    sampled_inputs& inputs = *control.inputs;

    hooks.exchange_cabinet_status(clock.now_ms.load());
    hooks.drain_sound_commands();
    if (control.input) control.input->sample_game_inputs(inputs, devices_current);
    hooks.run_link_steps();
    const std::int64_t ticks = clock.advance_ticks_10us();

    const bool mirrored = race_globals.mirrored_track.load() != 0;
    driving.filtered_steering = filter_steering(driving, inputs, game, mirrored);
    published_steering.position = driving.filtered_steering;
    published_steering.rate = driving.steering_rate;

    const std::uint16_t mode = race_globals.game_mode.load();
    const bool race_force = mode == game_mode_finish || mode == game_mode_linked_race;
    if (race_force) wheel_force = race_wheel_force(driving.filtered_steering, driving.steering_rate, game, mirrored);

    if (!racing(mode)) {
        hooks.discard_remote_updates();
        return race_force;
    }
    if (race_globals.cars_ready.load() != 1) return race_force;

    hooks.dispatch_link_messages();
    hooks.apply_remote_car_updates();
    hooks.update_car_speeds();
    hooks.fly_remote_cars(ticks);
    hooks.set_player_inputs(inputs, driving.filtered_steering, mode == game_mode_race);
    hooks.step_player_car(ticks);
    step_due_drones(drone_steps, [&](std::int16_t car) { hooks.step_drone(car, ticks); });
    hooks.finish_period();
    // The player's car's steering feel drives the wheel from the next period's
    // drive force on.
    if (mode == game_mode_race) take_steering_feel(driving, car_states[0].steering_torque, car_states[0].centring);
    return true;
}

void simulation_thread(sim_thread_control& control) {
    std::exception_ptr failure;
    try {
        time_source& time = control.clock->source();
        name_this_thread("tvl-simulation");
        set_thread_timer_slack(timer_slack_ns);
        time.sleep_for_ns(start_delay_ns);
        if (!control.running.load()) return;
        period_pacer pacer;
        const std::int64_t cpu_start = this_thread_cpu_ns();
        const std::int64_t wall_start = time.now_ns();
        while (control.running.load(std::memory_order_relaxed)) {
            if (control.paused.load(std::memory_order_relaxed)) {
                time.sleep_for_ns(paused_recheck_ns);
                continue;
            }
            // One wake-up: a period and, while no period keeps the beat, the
            // next ones up to the batch's span, back to back.
            std::uint8_t game = current_game.load();
            const std::int64_t batch_periods = idle_periods_per_wake(game);
            std::int64_t batch_start = 0;
            std::int64_t work_start = 0;
            std::int64_t work_end = 0;
            std::int64_t ran = 0;
            bool on_beat = false;
            do {
                if (ran > 0) game = current_game.load();
                {
                    std::lock_guard lock(*control.game_mutex);
                    work_start = time.now_ns();
                    on_beat = run_simulation_period(control, game, ran > 0);
                }
                work_end = time.now_ns();
                if (ran == 0) batch_start = work_start;
                ++ran;
                control.periods.fetch_add(1, std::memory_order_relaxed);
            } while (!on_beat && ran < batch_periods && control.running.load(std::memory_order_relaxed) &&
                     !control.paused.load(std::memory_order_relaxed));
            if (on_beat) {
                // A race's period waits as the pacing rules say, from its own work.
                const std::int64_t target_us =
                    period_pacer::wait_target_us(period_pacer::base_us(game), work_end - work_start);
                pacer.wait(time, work_end, target_us);
            } else {
                // The batch's periods keep their beat on average: the next
                // wake-up comes when its first period is due.
                const std::int64_t target_us =
                    period_pacer::wait_target_us(ran * period_pacer::base_us(game), work_end - batch_start);
                period_pacer::wait_in_one_sleep(time, work_end, target_us);
            }
        }
        // What the thread cost while it ran: the figure to watch for idle wake-ups.
        const double cpu_ms = static_cast<double>(this_thread_cpu_ns() - cpu_start) / 1e6;
        const double wall_ms = static_cast<double>(time.now_ns() - wall_start) / 1e6;
        spdlog::info("Simulation: thread stopped after {:d} periods; {:.1f} ms of processor time in {:.0f} ms "
                     "({:.2f} % of a core)",
                     control.periods.load(), cpu_ms, wall_ms, wall_ms > 0.0 ? 100.0 * cpu_ms / wall_ms : 0.0);
    } catch (const std::exception& e) {
        spdlog::error("Simulation error occurred: {}", e.what());
        failure = std::current_exception();
    } catch (...) {
        spdlog::error("Simulation error occurred: unknown exception");
        failure = std::current_exception();
    }
    // Handed over only once the handler has ended and dropped its own hold on
    // the exception: the main thread's last reference then ends its life.
    if (failure) control.failure.store(std::move(failure));
}

}  // namespace tvl
