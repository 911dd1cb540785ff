#pragma once

#include <array>
#include <cstdint>

#include "runtime/game_math.h"
#include "runtime/impact_slots.h"

namespace tvl {

class game_clock;
class ostrel_sound_output;

// The six update channels that pace the car sounds (A-F), the phase they
// fire against and the warm-up ramp.
struct sound_update_channel {
    std::uint8_t fired = 0;
    std::uint32_t next = 0;
    std::uint32_t period = 0;
};

namespace sound_channel {
enum : std::size_t { a, b, c, d, e, f, count };
}

struct sound_rates {
    std::array<sound_update_channel, sound_channel::count> channels{};
    std::uint16_t phase = 0;
    std::uint16_t warm_up = 0;
    std::uint16_t ramp = 64;
};

struct tyre_voice {
    std::int16_t volume = 0;
    std::int16_t pitch = 0;
    std::uint8_t active = 0;
};

struct ambient_entry {
    std::uint8_t table_index = 0;
    std::uint8_t active = 0;
};

// A world object's sound source (filled by the world objects).
struct sound_emitter {
    std::uint16_t sound_word = 0;
    std::int32_t x = 0, y = 0, z = 0;
    std::int32_t radius_squared = 0;
    std::uint8_t active = 0;
    std::uint8_t channel = 0;
};

inline constexpr std::size_t sound_emitter_capacity = 32;
inline constexpr std::size_t sound_player_slots = 8;

// Race facts the car sounds read that other code keeps: the race flow, the
// race view (the viewed car's squared speed, each frame) and the settings.
struct car_sound_facts {
    std::uint8_t race_time_out = 0;
    std::uint8_t race_aborted = 0;
    std::uint8_t player_finished = 0;
    std::uint8_t engine_sound_index = 0;  // 0-3
    // Swaps the two side values of the surface command's arguments. No
    // setting of the program asks for that, so it stays 0 (first side first).
    std::uint8_t stereo_swap = 0;
    vector3 attract_camera_position{};   // listener of a demo race
    std::uint32_t squared_speed = 0;     // units of 1/2.56
};

// Surface voice numbers of `surface_voice`.
namespace surface_voice_id {
inline constexpr std::int16_t voice4 = 0;
inline constexpr std::int16_t voice5 = 1;
inline constexpr std::int16_t voice7 = 2;
inline constexpr std::int16_t none = 6;
}  // namespace surface_voice_id

// The first game's race sounds: every command the viewed car, the other
// cars, the track's ambient sounds and the world objects make.
//
// Threads: the simulation thread calls update_car_sounds,
// update_tire_sounds and record_impact with the game mutex held; every other
// caller (car resets, race set-up on the main thread) holds it too.
class ostrel_car_sounds {
public:
    ostrel_car_sounds();

    // Kind 0 race start, 1 ramp step, 2 phase step.
    void update_sound_rates(int kind);
    void update_car_sounds(int engine_on, int warm_up_only);
    void record_impact(int slot, const vector3& vector);
    void update_tire_sounds(int player_slot);
    void set_engine_volumes(int player_slot);
    void silence_tire_voices(int player_slot);
    // A hit on a world object of this model index at this drawing-axes position.
    void play_object_impact_sound(std::int32_t model_index, const vector3& object_position, int player_slot);
    void send_reset_sound_commands();
    // The local player's car was reset: the collected hits are forgotten and
    // a playing scrape is stopped (0x807E sent whatever the command queue holds).
    void reset_impact_sounds();

    // Where commands go and which clock the sounds read (seams for tests).
    ostrel_sound_output* output;
    game_clock* clock;

    sound_rates rates;
    std::int64_t last_pass_ms = 0;
    impact_slots impacts{};
    std::int64_t hard_hit_ms = 0;
    std::int16_t scrape_state = 0;
    std::int64_t scrape_start_ms = 0;
    std::int16_t surface_voice = surface_voice_id::none;
    std::int16_t surface_volume = 0;
    std::array<std::uint8_t, 2> surface_parameter{};
    std::array<std::array<tyre_voice, 4>, sound_player_slots> tyre_voices{};
    std::array<std::array<std::int16_t, 4>, sound_player_slots> skid_marks{};
    std::array<std::array<std::int16_t, 4>, sound_player_slots> smoke_marks{};
    std::array<ambient_entry, 33> ambients{};
    std::int16_t ambient_count = 0;
    std::int16_t active_positional = 0;  // ambients and emitters playing, at most 2
    std::int16_t emitter_count = 0;
    std::array<sound_emitter, sound_emitter_capacity> emitters{};
    std::array<std::uint8_t, sound_player_slots> engine_voice_state{};  // 0 off, 1 chosen, 2 playing
    std::array<std::uint8_t, sound_player_slots> engine_voice_channel{8, 9, 10, 11, 12, 13, 14, 15};
    std::int16_t engine_voice_limit = 3;
    std::uint8_t surface_class_latch = 0;
    std::uint16_t last_surface_value = 0;
    car_sound_facts facts;

private:
    void impacts_and_scrapes(int viewed, bool silent);
    void stop_scrape();
    void play_scrape(std::int16_t state);
    void road_sounds(int viewed, bool silent, bool warm_up_only);
    void stop_surface_voice();
    void engine(int viewed);
    void positional_sounds(const vector3& listener);
    void other_engines(int viewed, bool engine_on, const vector3& listener);
    void listener_command(int viewed, const vector3& listener);
    void queue(std::initializer_list<std::uint16_t> words);
    std::int64_t now() const;
    bool is_viewed(int player_slot) const;

    std::uint16_t speed_word_ = 0;
    std::uint16_t velocity_heading_ = 0;
    std::uint16_t body_heading_ = 0;
};

// The process-wide car sounds of the first game.
ostrel_car_sounds& ostrel_car_sound_state();

// The calls of the car code, the race flow and the simulation thread, on the
// process-wide state. Callers hold the game mutex.
void update_sound_rates(int kind);
void update_car_sounds(int engine_on, int warm_up_only);
void record_impact(int slot, const vector3& vector);
void update_tire_sounds(int player_slot);
void set_engine_volumes(int player_slot);
void silence_tire_voices(int player_slot);
void play_object_impact_sound(std::int32_t model_index, const vector3& object_position, int player_slot);
void send_reset_sound_commands();
void reset_impact_sounds();

}  // namespace tvl
