#pragma once

#include <mutex>

#include "games/ostrel/link/ostrel_link.h"
#include "runtime/cabinet_status.h"
#include "runtime/link/cabinet_link.h"

namespace tvl {

class game_clock;

// The first game's cabinet link as one object: the message layer, the
// station side and the cabinet status exchange that rides on raw frames.
struct ostrel_link_system {
    explicit ostrel_link_system(game_clock* clock = nullptr, station_claim* claim = nullptr)
        : link(clock, claim), stations(link) {}

    cabinet_link link;
    ostrel_link stations;
    ostrel_status_exchange status;
};

// The process-wide link of the first game, on the game clock.
ostrel_link_system& ostrel_cabinet_link();

// The session start's link set-up (main thread, before the simulation thread
// runs): the status exchange with its link active, the message layer with the
// five handlers, a link reset that sends the first status, the claim record
// reset, dispatch ready.
void start_ostrel_link_session(ostrel_link_system& system, std::mutex* game_mutex);

// A simulation period's link work (simulation thread, game mutex held), one
// function per step of the game's hook table, in call order:
// The cabinet status exchange over raw frames (every period).
void exchange_ostrel_cabinet_status(ostrel_link_system& system);
// One station-numbering step and the race set-up command when due (every
// period).
void run_ostrel_link_steps(ostrel_link_system& system);
// Outside a race, or before its cars are placed: the newest car state of each
// car is handled and every remote record's fresh flag cleared.
void discard_ostrel_remote_updates(ostrel_link_system& system);
// In a race with the cars placed: the newest car state of each car, then the
// fresh remote records of joined cars 1..7 that are not drones into their
// snapshots.
void dispatch_ostrel_car_states(ostrel_link_system& system);
void apply_ostrel_remote_cars(ostrel_link_system& system);

// The status exchange's view of the link: raw frames in and out, and the
// last-heard time of each raw frame id as the station's time base.
class cabinet_status_link final : public status_link {
public:
    explicit cabinet_status_link(cabinet_link& link) : link_(link) {}
    void deliver_status(std::span<const std::uint8_t> message) override;
    std::optional<std::vector<std::uint8_t>> take_status() override;
    std::int32_t time_base(std::uint8_t station) override;

private:
    cabinet_link& link_;
};

}  // namespace tvl
