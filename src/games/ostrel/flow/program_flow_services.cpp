/*
 * Answers the flow's requests by forwarding them to the game clock, input manager, steering and
 * lamp globals, random source, sound sender and cabinet link. Calls that touch the simulation
 * thread's steering and pedal state go through lock_game, while the inputs and clock are read with
 * atomic-style loads and no lock. Only the input manager and the mutex may be null; the link and
 * clock are held by reference and must outlive this object.
 */
#include "games/ostrel/flow/program_flow_services.h"

#include <algorithm>

#include "games/ostrel/link/ostrel_link_session.h"
#include "games/ostrel/ostrel_random.h"
#include "games/ostrel/sound/sound_output.h"
#include "input/input_manager.h"
#include "runtime/frame_helpers.h"
#include "runtime/game_clock.h"
#include "runtime/steering_filter.h"
#include "runtime/wheel_forces.h"

namespace tvl {

program_flow_services::program_flow_services(std::mutex* game_mutex, input_manager* input, ostrel_link_system& link,
                                             game_clock& clock)
    : game_mutex_(game_mutex), input_(input), link_(link), clock_(clock) {}

// With no mutex this returns a lock that owns nothing, so callers need no special case. The mutex
// is not recursive: a caller already holding it must not use the methods that lock.
std::unique_lock<std::mutex> program_flow_services::lock_game() const {
    return game_mutex_ ? std::unique_lock(*game_mutex_) : std::unique_lock<std::mutex>();
}

std::int64_t program_flow_services::now_ms() { return clock_.now_ms.load(); }

double program_flow_services::session_ms() { return clock_.session_ms.load(); }

std::int64_t program_flow_services::steady_ns() { return clock_.source().now_ns(); }

void program_flow_services::pause_ns(std::int64_t ns) {
    // A sleep on the steady clock: it ends whether or not the game clock moves.
    if (ns > 0) clock_.source().sleep_for_ns(ns);
}

frame_inputs program_flow_services::read_inputs() {
    frame_inputs in;
    // Without an input manager the button and gear fields keep their defaults, but the steering
    // below is still filled in.
    if (input_) {
        in.held = input_->game_inputs.held.load();
        in.pressed = input_->game_inputs.pressed.load();
        in.released = input_->game_inputs.released.load();
        in.current_gear = input_->game_inputs.gear.load();
        in.held_gears = input_->gear_buttons_ignored;
    }
    in.steering_position = published_steering.position.load();
    in.steering_rate = published_steering.rate.load();
    return in;
}

void program_flow_services::set_current_gear(std::uint8_t gear) {
    if (input_) input_->set_game_gear(gear);
}

// The lock is held until the return value has been computed.
bool program_flow_services::accelerator_pressed() {
    const auto lock = lock_game();
    return tvl::accelerator_pressed();
}

void program_flow_services::compute_detent_force(std::int32_t phase, std::uint16_t n, std::int16_t limit,
                                                 std::int16_t span) {
    const auto lock = lock_game();
    tvl::compute_detent_force(phase, n, limit, span);
}

void program_flow_services::set_wheel_force(float force) { wheel_force = force; }

std::int32_t program_flow_services::wheel_zone(std::int32_t zone, std::int32_t limit) {
    // The half-zone index is shared with the steering code, so it is used only under the game
    // mutex.
    const auto lock = lock_game();
    return move_wheel_zone(driving.detent_half_index, zone, limit);
}

void program_flow_services::set_lamps(std::uint64_t lamp_bits, std::uint64_t hold_mask) {
    tvl::set_lamps(lamp_bits, hold_mask);
}

// Only the given bits change here and in clear_lamps; lamps outside them keep their state.
void program_flow_services::light_lamps(std::uint64_t lamp_bits) { cabinet_lamps |= lamp_bits; }

void program_flow_services::clear_lamps(std::uint64_t lamp_bits) { cabinet_lamps &= ~lamp_bits; }

void program_flow_services::leds_off() { set_leds(0, 0, 0); }

void program_flow_services::set_leds(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    // Sets every connected device to the same colour, and does nothing without an input manager.
    if (!input_) return;
    for (std::size_t i = 0; i < input_->device_count(); ++i) input_->device(i).set_led(red, green, blue);
}

std::uint32_t program_flow_services::random15() { return ostrel_random().next(); }

void program_flow_services::seed_random(std::uint32_t seed) { ostrel_random().seed(seed); }

ostrel_sound_output& program_flow_services::sound() { return sender_sound_output(); }

bool program_flow_services::link_active() { return link_.link.enabled(); }

void program_flow_services::dispatch_link_messages() { link_.link.dispatch_link_messages(false); }

void program_flow_services::send_link_status() { link_.stations.send_link_status(); }

void program_flow_services::reset_link_state() { link_.stations.reset_link_state(); }

void program_flow_services::mark_own_station_present() { link_.stations.set_station_state(0, station_state::present); }

std::uint32_t program_flow_services::claimed_station_number() { return link_.link.claim.claimed_station_number.load(); }

// Finds the longest time left among the cabinets the link lists for track select, slot 0 included.
// With none listed, any keeps its default and the time has no meaning.
track_select_report program_flow_services::track_select_cabinets(std::int64_t now_ms) {
    track_select_report report;
    const std::uint8_t entries = link_.stations.track_select_entries();
    for (std::size_t slot = 0; slot < link_slot_count; ++slot) {
        if ((entries & (1u << slot)) == 0) continue;
        // The end comes from a peer: compared before it is subtracted.
        const std::int64_t end = link_.stations.reported_timer_end(slot);
        // With end > now_ms >= 0 the subtraction can't overflow, which a negative clock and a huge
        // end could cause. At 9000, ends of 12000 and 8000 give 3000 and 0, so 3000 is reported.
        const std::int64_t left = end > now_ms && now_ms >= 0 ? end - now_ms : 0;
        // The first cabinet's value is taken as it is, so the report's initial number never enters
        // the comparison.
        report.longest_remaining_ms = report.any ? std::max(report.longest_remaining_ms, left) : left;
        report.any = true;
    }
    return report;
}

bool program_flow_services::race_extended() { return link_.stations.flow.extended_time != 0; }

}  // namespace tvl
