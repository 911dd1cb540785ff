#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/style_presets.h"
#include "runtime/game_math.h"

namespace tvl {

class overlay_draw_list;

// What the race display reads of the race in one frame: a plain snapshot the
// program gathers once per frame (gather_race_view) and tests fill by hand.
// Names are views of at most 13 bytes into storage that outlives the frame.
struct race_view_station {
    std::uint16_t role = 0;       // 1 drone, 2 player
    std::uint32_t flag_word = 0;  // bits 0, 20 and 21: an event worth a blink
    std::string_view name;
    std::uint8_t mark = 0;
    std::int32_t car_type = 0;
    std::int32_t paint = 0;
    vector3 position{};
    matrix3 orientation{1, 0, 0, 0, 1, 0, 0, 0, 1};  // rows: right, up, forward
    bool in_race = false;
    bool settled = false;
    float progress = 0.0f;
    std::uint8_t result = 0;  // 1 once finished
    std::int32_t finish_time = 0;
    std::int16_t tachometer = 0;  // 10000 = full
    float speed = 0.0f;           // miles per hour
    float distance = 0.0f;        // miles this race
    std::int8_t place = 0;        // 0 = first
    std::int16_t gear = 0;        // -1 reverse
};

struct race_view_ghost {
    bool inactive = true;
    std::uint8_t kind = 0;
    std::string_view name;
    std::uint8_t mark = 0;
    std::int32_t car_type = 0;
    std::int32_t paint = 0;
    // The frame's sample at the race time; no sample: not drawn.
    bool sampled = false;
    vector3 position{};
    matrix3 orientation{1, 0, 0, 0, 1, 0, 0, 0, 1};
    float progress = 0.0f;
};

// The player's lap table: lap times in ms (laps 0-98, the best lap at 99)
// and whether each lap set a record.
struct race_view_laps {
    std::int32_t count = 0;
    std::array<std::int32_t, 100> times{};
    std::array<std::uint8_t, 99> record{};
};

// The split-time popup of the lap timer.
struct race_view_lap_popup {
    std::int64_t shown_at = -100000;
    bool lap_line = false;
    bool record = false;
    bool ahead = false;
    std::string_view timer_text;
    std::string_view split_text;
};

// The current track region's texts (record 0 of the region table).
struct race_view_region {
    std::string_view line1;
    std::string_view line2;
    std::uint32_t colour1 = 0xFFFFFFFFu;
    std::uint32_t colour2 = 0xFFFFFFFFu;
    float value = 0.0f;
    std::uint8_t kind = 0;  // 0 texts, 1 jump height, 2 half-pipe height
};

struct race_view {
    std::int64_t now_ms = 0;
    std::uint16_t state = 0;
    std::int64_t race_time_ms = 0;  // now - the race start
    std::int64_t time_left_ms = 0;  // on the state timer
    float frame_seconds = 0.0f;     // since the previous frame

    std::int32_t car_count = 0;
    std::array<std::int16_t, 8> cars{};  // station numbers in list order
    std::int32_t human_count = 0;
    std::int32_t drone_count = 0;
    std::array<race_view_station, 8> stations{};
    std::int16_t viewed = 0;
    std::int32_t ghost_count = 0;
    std::array<race_view_ghost, 9> ghosts{};
    // The time shown per race slot (0-7 stations, 8-16 ghosts; 0 none).
    std::array<std::uint32_t, 17> slot_times{};
    std::uint32_t link_mask = 1;
    std::array<std::uint8_t, 8> link_slot_order{0, 1, 2, 3, 4, 5, 6, 7};

    std::int16_t track = 0;
    bool mirrored_track = false;
    bool solo = false;
    bool drones_on = false;  // station 0's drones option
    bool label_enable = true;
    bool demo_race = false;
    bool explorer = false;
    bool cheat = false;
    bool unlimited_time = false;
    bool free_game = false;
    float lap_length = 1.0f;  // 0: the place comes from the place byte
    // The lap target on the track map.
    bool laps_left = false;
    std::int16_t remaining_laps = 0;
    std::array<float, 2> lap_line{};

    race_view_laps laps;
    bool wrong_way = false;
    std::int32_t view_mode = 1;
    race_view_lap_popup popup;
    race_view_region region;

    bool guest = true;
    std::int32_t mileage = 0;  // whole miles before this race
    std::int32_t coins = 0;    // the player's coin value of the track
    bool automatic_gearbox = true;
    std::uint8_t race_gearbox = 1;  // the copy taken at the race start
    std::uint8_t selected_gear = 0;
    std::uint8_t option_class = 0;
    std::uint8_t landing_hints = 0;
    std::uint32_t driving_hint_flags = 0;
    bool options_hint_due = false;
    bool metric = false;
    std::uint8_t language = 0;

    style_flag_set style = default_style_flags;
    float ghost_opacity = 1.0f;  // 0 to 2
};

// Where the race display reaches out of itself: sounds, the leader lamp and
// the shared 2-D routines of the selection screens. The program's
// implementation talks to the real ones; tests record.
class race_display_effects {
public:
    virtual ~race_display_effects() = default;
    virtual void play_cue(std::int32_t cue) = 0;
    // A sound request code (0x8015 stops cue 21).
    virtual void request_cue(std::int32_t code) = 0;
    // Lamp bit 32 and the devices' LEDs: lit (32, 16, 0) or off.
    virtual void set_leader_lamp(bool lit) = 0;
    virtual void draw_coin_count(overlay_draw_list& list, std::int32_t coins, std::uint32_t alpha, float x, float y,
                                 float size, float angle) = 0;
    virtual void draw_player_stats_block(overlay_draw_list& list, std::int32_t slot, float x_offset,
                                         float y_offset) = 0;
    // The results hide the lap target on the track map (the laps-left flag).
    virtual void hide_lap_target() = 0;
};

// The frame's snapshot: what the map and radar behaviours read during the
// screen-element update and the race display draws from.
inline race_view current_race_view;

}  // namespace tvl
