#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>

#include "games/ostrel/link/link_commands.h"
#include "games/ostrel/link/link_stations.h"
#include "games/ostrel/link/remote_car_record.h"
#include "runtime/link/cabinet_link.h"

namespace tvl {

class ostrel_status_exchange;
class world_object_link;

// The first game's side of the cabinet link: the station table, station
// numbering, the group address, the tagged commands and the five message
// handlers. Linked cabinets negotiate their races through it; because the
// link is looped back, a lone cabinet runs through the same commands as
// station slot 0.
//
// Threads: commands, the status and the handlers of ids 15, 21, 22 and 29 run
// on the main thread; the numbering step, the race set-up command, the
// car-state handler and the intake of remote cars run on the simulation
// thread with the game mutex held.
class ostrel_link {
public:
    // `game_mutex` (may be null in tests) is taken around the main thread's
    // changes to the car records.
    explicit ostrel_link(cabinet_link& link, std::mutex* game_mutex = nullptr);

    void set_game_mutex(std::mutex* game_mutex) { game_mutex_ = game_mutex; }
    void set_world_objects(world_object_link* objects) { objects_ = objects; }
    cabinet_link& link() { return link_; }

    // Session start: the message layer's start, the five handlers, a link
    // reset and dispatch ready.
    void start_session();

    // Main thread, never with the game mutex held: a station dropped here
    // (its silence found by the status, or a reset) has the race list rebuilt
    // under that mutex. The game-mode tick, their one caller in the frame,
    // runs without it.
    void reset_link_state();
    void send_link_status();
    void drop_link_station(std::uint8_t slot);
    void set_group_address();
    // The address of station `number`'s group (broadcast for an unclaimed
    // station; unchanged while the link is off) and this cabinet's group
    // number.
    void set_group_for_station(std::uint32_t number, std::uint32_t group_number);
    void set_station_state(std::uint8_t slot, std::uint32_t state);
    // Sends a tagged command; nothing when it would carry more than 24 pairs.
    void send_link_command(std::uint32_t command, std::span<const link_pair> pairs);
    void send_link_command(std::uint32_t command, std::initializer_list<link_pair> pairs) {
        send_link_command(command, std::span<const link_pair>(pairs.begin(), pairs.size()));
    }
    // A world object's event (id 29) to the group; this cabinet gets it too.
    void send_object_event(std::uint16_t object_index, std::uint32_t argument);
    void extend_race_time(std::uint32_t flag);
    void record_link_race_result(std::uint8_t slot, std::uint32_t time, std::uint32_t flag);
    void compute_start_positions();

    // Station numbering: kind 0 reset, kind 1 report `value` as the group's
    // station number, kind 2 one step (simulation thread, every period).
    void negotiate_link_station(int kind, std::uint32_t value = 0);

    // The message handlers; each returns a status nobody reads.
    std::int32_t handle_link_car_state(link_frame_view frame);
    std::int32_t handle_link_ack(link_frame_view frame);
    std::int32_t handle_link_command(link_frame_view frame);
    std::int32_t handle_link_station_message(link_frame_view frame);
    std::int32_t handle_link_object_event(link_frame_view frame);

    // Simulation thread: what the cabinet status table says that the main
    // thread's handlers read (which entries report track select, and each
    // entry's mode-timer end in this cabinet's clock).
    void publish_cabinet_status(const ostrel_status_exchange& status);
    // Sends the race set-up (275) once while the set-up this cabinet built
    // waits for it; the per-frame byte stops a second one until the
    // game-mode machine clears it.
    void send_race_setup_when_due();
    // In a race with the cars placed, the fresh remote records of joined
    // cars 1..7 that are not drones go into their snapshots; at any other
    // time every fresh flag is cleared.
    void take_remote_cars(bool race_running);

    // What the simulation thread last published of the cabinet status table,
    // for the main thread: one bit per station whose fresh status reports
    // track select, and when a station's mode timer runs out (ms of this
    // cabinet's clock).
    std::uint8_t track_select_entries() const { return track_select_entries_.load(); }
    std::int64_t reported_timer_end(std::size_t slot) const { return reported_timer_end_.at(slot).load(); }
    // One bit per station whose status is fresh; the game mode and race seed
    // each station reported last.
    std::uint8_t fresh_entries() const { return fresh_entries_.load(); }
    std::uint16_t reported_mode(std::size_t slot) const { return reported_mode_.at(slot).load(); }
    std::uint32_t reported_race_seed(std::size_t slot) const { return reported_seed_.at(slot).load(); }
    // The track and the slot 0 flags (ready, solo) each station reported last.
    std::uint8_t reported_track(std::size_t slot) const { return reported_track_.at(slot).load(); }
    std::uint8_t reported_flags(std::size_t slot) const { return reported_flags_.at(slot).load(); }

    // The seed this cabinet reports in its status (the track select sets it).
    std::atomic<std::uint32_t> race_seed{0};

    std::array<link_station, link_slot_count> stations{};
    std::atomic<std::uint32_t> link_heard_mask{0};
    std::atomic<std::uint8_t> link_join_open{0};
    std::atomic<std::uint32_t> group_station_number{255};
    std::uint8_t master_slot = 255;
    std::array<station_roster_entry, link_slot_count> station_roster{};
    std::array<remote_car_record, link_slot_count> remote_cars{};
    ostrel_link_flow flow;

    // Entries of the resend table (nothing in the program fills it).
    struct resend_entry {
        link_chain chain;
        std::int64_t value = 0;
        std::uint32_t pending_slots = 0;
    };
    std::array<resend_entry, 16> resend_table{};

private:
    std::int64_t now() const { return link_.now_ms(); }
    void refresh(std::uint8_t slot) { set_station_state(slot, station_state::refresh); }
    void recompute_join_open();
    std::int64_t remaining_ms() const;
    void set_timer_from_now(std::int64_t ms);
    bool in_race_mask(std::uint8_t slot) const;
    void clear_present_of_others();
    void run_command(const link_command_pairs& p);
    void run_join_reply(std::uint8_t slot, const link_command_pairs& p);
    void run_choice_done(std::uint8_t slot, const link_command_pairs& p);
    void run_car_chosen(std::uint8_t slot, const link_command_pairs& p);
    void run_roster(std::uint8_t slot, const link_command_pairs& p, bool with_car);
    void run_race_setup(std::uint8_t slot, const link_command_pairs& p);
    void rebuild_participants();

    cabinet_link& link_;
    std::mutex* game_mutex_;
    world_object_link* objects_ = nullptr;

    // Published by the simulation thread from the cabinet status table.
    std::atomic<std::uint8_t> track_select_entries_{0};
    std::array<std::atomic<std::int64_t>, link_slot_count> reported_timer_end_{};
    std::atomic<std::uint8_t> fresh_entries_{0};
    std::array<std::atomic<std::uint16_t>, link_slot_count> reported_mode_{};
    std::array<std::atomic<std::uint32_t>, link_slot_count> reported_seed_{};
    std::array<std::atomic<std::uint8_t>, link_slot_count> reported_track_{};
    std::array<std::atomic<std::uint8_t>, link_slot_count> reported_flags_{};
    // Cars whose snapshot has taken a first record (the next ones blend).
    std::array<bool, link_slot_count> snapshot_started_{};
};

}  // namespace tvl
