#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/game_math.h"

namespace tvl {

class object_tree;
struct dob;
struct player_record;
struct dob_scene_context;

// The second game's race cars and what hangs off them, prepared when a
// race is about to start: checkpoint times and the race route, the car
// records and participants, the cars' own dobs, the coins of the track and
// the start values of the HUD and fog. Main thread.

// One checkpoint record of the track as the race flow built it.
struct checkpoint_record {
    std::int16_t road_node = 0;  // bit 15 set: none
    float first_lap_time = 0.0f;
    float later_lap_time = 0.0f;
    vector3 position{};  // drawing axes; the finish's places the HUD's lap flag
};

// The checkpoint ring of the track: records 0..n-1, the record after the
// last is `wrap`; `finish` the finish record; the difficulty's starting and
// allowance times.
struct checkpoint_ring {
    std::vector<checkpoint_record> records;
    std::int32_t wrap = 0;
    std::int32_t finish = 0;
    std::int32_t direction = 1;  // +1 or -1
    float initial_time = 0.0f;
    float allowance_time = 0.0f;
};

// The race's times: the budget and T and T' of the walk.
struct race_times {
    std::int32_t budget = 0;
    float total = 0.0f;            // T
    float before_last_finish = 0.0f;  // T'
    bool finish_found = true;      // false: the finish is not on the ring (logged)
};

// Walks the ring for `laps` laps (at most one pass of the records per lap,
// so bad data cannot loop), fills the budget and scales every record's
// times by budget / T'.
race_times compute_race_times(checkpoint_ring& ring, std::int32_t laps);

inline constexpr std::size_t route_capacity = 1500;
inline constexpr std::size_t checkpoint_arrival_capacity = 64;
inline constexpr std::size_t sample_distance_capacity = 1999;

// The race route along the road's centre line and its checkpoint arrivals.
struct race_route {
    std::vector<std::int16_t> nodes;
    std::vector<std::int16_t> distance;
    std::vector<std::int16_t> checkpoint_index;  // entry 0 is 2
    std::vector<std::int16_t> sample;            // per entry: drone path table 0's sample
    std::vector<std::uint16_t> sample_distance;  // per sample, then 32767
    float lap_distance = 0.0f;
};

// The road's centre line as the route walks it: node positions by index,
// the range first..last and the wrap node.
struct route_road {
    std::vector<vector3> positions;
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::int32_t wrap = 0;
};

// Builds the route from two nodes before record 0's node until the second
// arrival at a record already passed (or 1500 entries).
race_route build_race_route(const checkpoint_ring& ring, const route_road& road);
// The distances along a path (x, y per sample; `successor` of the last is
// the loop) and each route entry's sample, then the lap distance.
void measure_route_on_path(race_route& route, const route_road& road, std::span<const vector3> samples,
                           std::int32_t loop_index, const checkpoint_ring& ring);

// The race's route: the road-point table the demo race's start points are
// drawn from (a point is a route entry: its road node and its sample of
// drone path table 0).
inline race_route vennix_route;
// The route's checkpoint arrivals become the track's road markers (the
// intervals a demo start point is drawn from); the rest are 0.
void publish_route_markers(const race_route& route);

// --- Car dobs ---

inline constexpr std::size_t car_dob_list_capacity = 16;
struct car_dob_lists {
    std::array<dob*, car_dob_list_capacity> view{};
    std::size_t view_count = 0;
    std::array<dob*, car_dob_list_capacity> body{};
    std::size_t body_count = 0;
    dob* flame = nullptr;
    std::int32_t parent_node = -1;
};
inline std::array<car_dob_lists, 8> car_dobs{};

// Model names beginning with this mark a car's flame dobs.
inline constexpr std::string_view flame_prefix = "RFLAME";

// Reads a car's "dobs.rom" image: static parts and dobs under the car's dob
// parent. A file of 4 bytes or less holds nothing; a record cut short or a
// bad token throws std::runtime_error naming `file`.
void load_car_dobs(int car, std::span<const std::uint8_t> bytes, std::string_view file,
                   const dob_scene_context& scene);
// The car folder of a model and colour: "CARS/CAR<m+1>/COL<c+1>".
std::string car_folder(std::int32_t model, std::int32_t colour);
// The flame's scale at a speed: 0.25 standing, 3.5 at about 170 units.
float flame_scale(float speed);

// The set-up marks car bodies and reflecting dobs with this in their second
// texture set's place; the renderer would take it for a texture of the
// node's own set, so the set-up's end turns every mark into the sky's
// reflection ("REF_BCLOUD"), or into nothing when no loaded set has it.
inline constexpr std::int32_t reflection_mark = 252;
void convert_reflection_marks(const dob_scene_context& scene);

// Shows, fades and moves every joined car's dobs; per race frame.
void update_car_attached_objects();

// --- Participants and the track's coins ---

// Step by step for slots 0-7: the car records cleared, the race list, the
// drones this cabinet drives, the cars of other cabinets, the drone tables,
// and the cars put at the start.
void set_up_race_participants(std::mutex& game_mutex, std::int64_t now_ms);
// The bounding radius of another cabinet's car.
inline constexpr float remote_car_radius = 7.172168f;

// Coins: the player's 13 bytes of the track.
using coin_bits = std::array<std::uint8_t, 13>;
// Hides every coin of the track; shows again those not yet collected when
// `show` is set. Returns the race's coin count (0 when hidden).
std::int32_t set_up_coins(const coin_bits* collected, bool show);
// The race's coins: set_up_coins with the signed-in player's bits of the
// track (a track outside 0-7: every coin shown, none counted), and the race
// state a collected coin changes (race_coins: count, the player whose bits
// it sets, the track, the timed race mode). Returns the coin count.
std::int32_t set_up_race_coins(player_record* player, int track, bool shown, bool timed_race);

// The fog of a track: packed colour, start, end, far density.
struct track_fog {
    std::uint32_t colour;
    float start;
    float end;
    float far_density;
};
track_fog fog_of_track(int track);
// The race HUD map: scale x, y, origin x, y.
std::array<float, 4> map_of_track(int track);

// What the race set-up reads of the race flow, the cabinet's settings and
// the loaded track; the race loading fills it.
struct race_car_setup_inputs {
    bool full = true;  // false: the attract demo race
    std::int64_t now_ms = 0;
    std::mutex* game_mutex = nullptr;
    checkpoint_ring* checkpoints = nullptr;  // null: no times or route
    const route_road* road = nullptr;
    const coin_bits* collected_coins = nullptr;  // null: the player's own
    bool coins_shown = false;  // a signed-in player's solo race outside trials
    // The signed-in player (null: the guest), whose coin bits collected
    // coins set; the timed race mode, in which coins add time.
    player_record* player = nullptr;
    bool timed_race = false;
    // Per car: the scene context and its car model and colour (-1 none).
    const dob_scene_context* scene = nullptr;
    std::array<std::int32_t, 8> car_model{-1, -1, -1, -1, -1, -1, -1, -1};
    std::array<std::int32_t, 8> car_colour{-1, -1, -1, -1, -1, -1, -1, -1};
    // Reads a file of the game's data (empty: missing).
    std::vector<std::uint8_t> (*read_data)(const std::string& path) = nullptr;
    std::uint8_t view_mode = 3;
    std::int32_t preset = 0;  // car 0's
    std::uint8_t ghost_opacity = 79;
    std::size_t ghost_count = 0;  // the race's ghost cars given scene nodes
    // Per ghost car: the model loader of its car (-1: car 0's models).
    std::array<std::int32_t, 9> ghost_loader{-1, -1, -1, -1, -1, -1, -1, -1, -1};
};

struct race_car_setup_result {
    std::int32_t coin_count = 0;
    race_times times;
};

race_car_setup_result set_up_race_cars(const race_car_setup_inputs& in);

}  // namespace tvl
