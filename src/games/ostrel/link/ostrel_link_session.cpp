/*
 * Drives the cabinet link through a session and each simulation period. The start function readies
 * the status exchange, message layer and station numbering, after which the period functions run
 * the exchange first and the numbering step next. Car states are then either dispatched and
 * applied, or dispatched and discarded.
 */
#include "games/ostrel/link/ostrel_link_session.h"

#include "runtime/link/link_frame.h"
#include "runtime/race_globals.h"

namespace tvl {

ostrel_link_system& ostrel_cabinet_link() {
    // Numbers its station with the claim record the second game uses too.
    static ostrel_link_system system(nullptr, &shared_station_claim());
    return system;
}

void cabinet_status_link::deliver_status(std::span<const std::uint8_t> message) { link_.deliver_raw_status(message); }

std::optional<std::vector<std::uint8_t>> cabinet_status_link::take_status() {
    const link_chain chain = link_.take_raw_status();
    if (!chain) return std::nullopt;
    // The status body sits behind the frame header; it is copied out, so the result does not
    // depend on the chain's lifetime.
    const auto* body = chain->data.data() + link::frame_header_size;
    return std::vector<std::uint8_t>(body, body + status_message::size);
}

std::int32_t cabinet_status_link::time_base(std::uint8_t station) {
    return static_cast<std::int32_t>(link_.last_heard_ms(station));
}

void start_ostrel_link_session(ostrel_link_system& system, std::mutex* game_mutex) {
    // The mutex goes in first because the link reset inside start_session may rebuild the race
    // list under it.
    system.stations.set_game_mutex(game_mutex);
    system.status.reset(system.link.now_ms());
    system.stations.start_session();
    system.stations.negotiate_link_station(0);
}

void exchange_ostrel_cabinet_status(ostrel_link_system& system) {
    cabinet_link& link = system.link;
    ostrel_own_status own;
    own.game_mode = race_globals.game_mode.load();
    own.track = static_cast<std::uint8_t>(race_globals.selected_track.load());
    own.link_flags = system.stations.stations[0].flags;
    own.timer_start_ms = race_globals.timer.start_ms.load();
    own.timer_duration_ms = race_globals.timer.duration_ms.load();
    cabinet_status_link status_link(link);
    system.status.run(own, status_link, link.now_ms());
    // Publishing follows the run so that the main thread's handlers see this period's table, not
    // the previous one.
    system.stations.publish_cabinet_status(system.status);
}

void run_ostrel_link_steps(ostrel_link_system& system) {
    system.stations.negotiate_link_station(2);
    system.stations.send_race_setup_when_due();
}

void dispatch_ostrel_car_states(ostrel_link_system& system) { system.link.dispatch_link_messages(true); }

void apply_ostrel_remote_cars(ostrel_link_system& system) { system.stations.take_remote_cars(true); }

void discard_ostrel_remote_updates(ostrel_link_system& system) {
    // Dispatching first lets the next call clear flags raised by these very messages.
    system.link.dispatch_link_messages(true);
    system.stations.take_remote_cars(false);
}

}  // namespace tvl
