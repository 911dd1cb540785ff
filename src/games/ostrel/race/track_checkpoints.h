#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "games/ostrel/race/race_track.h"

namespace tvl {

struct car_state;
struct player_race_state;
struct road_block;
class ostrel_sound_output;

// One track's race timing as built into the game: the start time and the
// time the checkpoints add on top of the course, by difficulty 0 (Easiest)
// to 7 (Hardest), in seconds; the checkpoint the ring wraps to after its
// last one, the checkpoint that counts laps, and the one whose passing on
// the last lap changes the world.
struct track_time_row {
    std::array<std::int32_t, 8> initial_s{};
    std::array<std::int32_t, 8> allowance_s{};
    std::int16_t wrap_index = 0;
    std::int16_t finish_index = 0;
    std::int16_t final_lap_trigger = 0;
};

// One built-in checkpoint: its place (world units), squared radius, order
// value along the lap and its times on the first and on later laps (s).
struct checkpoint_row {
    float x, y, z;
    std::int32_t squared_radius;
    std::int16_t order;
    float first_lap_s;
    float later_lap_s;
};

inline constexpr std::int32_t ostrel_track_count = 8;

// Track 0..7's rows; an unknown track gives track 0's.
const track_time_row& track_time_row_of(std::int32_t track);
std::span<const checkpoint_row> checkpoint_rows_of(std::int32_t track);

// The laps of a race: 99 in an explorer race, else the setting, and one more
// on the track whose start lies just before its finish line.
std::int16_t race_lap_count(std::int32_t track, std::int32_t lap_setting, bool explorer);

// The lap callouts by laps left (1 the final lap .. 9).
std::uint16_t lap_callout_sound(std::int32_t laps_left);

// The race-wide side of the checkpoints and what the HUD reads of them. The
// race preparation resets it; main thread.
struct ostrel_checkpoint_race {
    std::int16_t race_checkpoint = 1;  // the next checkpoint any player is to reach
    std::int16_t race_lap = 0;
    std::uint8_t closing = 0;          // the ten-minute extension closed the race
    std::int16_t final_lap_trigger = 0;
    std::array<std::int64_t, 8> initial_ms{};    // the running track's row, in ms
    std::array<std::int64_t, 8> allowance_ms{};
    std::int64_t bonus_shown_until_ms = 0;
    std::uint8_t extension_marked = 0;

    // The extension earned so far, before scaling (ms), and the scale it
    // goes through: an earned checkpoint adds its scaled time, the rounding
    // carried along the race so that a whole race earns exactly the budget.
    std::array<std::int64_t, track_checkpoint_capacity> raw_first_ms{};
    std::array<std::int64_t, track_checkpoint_capacity> raw_later_ms{};
    std::int64_t raw_earned_ms = 0;
    std::int64_t scale_numerator = 1;    // the budget
    std::int64_t scale_denominator = 1;  // the course's time without its last arrival

    // The split time on screen, its digits (minutes, tens of seconds,
    // seconds, tenths, hundredths), and when the lap started.
    std::int64_t split_shown_until_ms = 0;
    std::array<std::uint8_t, 5> split_digits{};
    std::int64_t lap_start_ms = 0;
    // The lap counter, laps left, and where the start checkpoint's marker sits.
    std::uint8_t lap_counter_visible = 0;
    std::uint8_t laps_left = 0;
    float start_marker_x = 0.0f;
    float start_marker_z = 0.0f;
    std::uint8_t first_lap_display = 0;
};

inline ostrel_checkpoint_race ostrel_checkpoints;

// The track map's placement values (scale and offset per axis, the marker's
// size) that the start checkpoint's marker is placed with; the race HUD owns
// their values.
struct track_map_frame {
    float scale_x = 0.0f;
    float scale_z = 0.0f;
    float offset_x = 0.0f;
    float offset_z = 0.0f;
    float size_x = 1.0f;
    float size_z = 1.0f;
};
inline track_map_frame ostrel_track_map_frame;

// The centre-line range (first and last node) of a loaded road, checked
// against its segments, with the wrap node inside it; anything else throws
// std::runtime_error "Invalid road data file".
struct road_node_range {
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::int32_t wrap = 0;
};
road_node_range checked_road_range(const road_block* road);

// The running track's checkpoints from the built-in tables and the loaded
// road's centre line: the timing row, each checkpoint's nearest road node
// (x negated in a mirrored race), the direction of travel along the nodes
// and the road's direction at each checkpoint. A road without a usable
// centre-line range throws std::runtime_error "Invalid road data file".
void set_up_track_checkpoints(ostrel_track_route& track, ostrel_checkpoint_race& race, std::int32_t track_number,
                              const road_block* road, bool mirrored);
// The same for the selected track, the loaded road and the race's mirror mode.
void set_up_track_checkpoints();

// Scales the checkpoints' times to the race: the laps (already in
// `track.lap_count`) and difficulty give the budget, the course's time sum
// less the start time plus the allowance, which the checkpoints then add up
// to over the race. Returns the budget (ms).
std::int64_t scale_checkpoint_times(ostrel_track_route& track, ostrel_checkpoint_race& race,
                                    std::int32_t difficulty);

// What the checkpoint work of a frame reads besides the race records.
struct checkpoint_frame {
    std::int64_t now_ms = 0;
    std::int64_t race_clock_start_ms = 0;
    bool demo = false;
    // The callouts and the lap sounds; null runs silently.
    ostrel_sound_output* sound = nullptr;
    // The local player finished: the game-over screen goes up.
    std::function<void()> show_game_over;
    // The world change of the last lap (the node a world object registered).
    std::function<void()> final_lap_world_change;
};

// The car crossed its next checkpoint: laps, the local player's lap counter,
// callouts and split, and a finish time corrected for the part of the frame
// after the crossing.
void advance_checkpoint(ostrel_track_route& track, ostrel_checkpoint_race& race, car_state& car,
                        player_race_state& player, const checkpoint_frame& frame);

// True when the player lies inside the checkpoint's circle (x and z) and
// ahead of its plane.
bool crosses_checkpoint(const track_checkpoint& checkpoint, const player_race_state& player);

// Every frame: car 0 and this cabinet's drones cross their next checkpoint.
void cross_checkpoints(ostrel_track_route& track, ostrel_checkpoint_race& race, const checkpoint_frame& frame);

// Every frame: the players' cars in race order earn the race's next
// checkpoint's time, at most one checkpoint per car and frame; the time
// goes on the race timer less what the track's time bonuses gave ahead.
void extend_race_time(ostrel_track_route& track, ostrel_checkpoint_race& race, ostrel_race_time& times,
                      const checkpoint_frame& frame);

}  // namespace tvl
