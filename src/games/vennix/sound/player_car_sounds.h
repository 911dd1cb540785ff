#pragma once

#include <array>
#include <cstdint>

#include "runtime/game_math.h"
#include "runtime/impact_slots.h"

namespace tvl {

class sound_call_pool;
class vennix_sound_calls;

// What the pass reads of the followed car each period.
struct followed_car_sound_input {
    std::int16_t engine_word = 0;  // negative while the engine should sound
    float engine_speed = 0.0f;
    std::int16_t engine_load = 0;
    float road_speed_mph = 0.0f;
    float speed = 0.0f;
    std::array<vector3, 4> wheel_impacts{};
    vector3 body_impact{};
    std::uint8_t crashed = 0;
    std::int32_t damage_level = 0;
    std::uint16_t pan_word = 0;  // 0..511
};

// The game's switches the pass follows.
struct player_car_sound_switches {
    bool paused = false;
    bool engine_sounds_suppressed = false;
    // The player's engine kind (its engine set, 0-11); kind 4 has a wind voice.
    std::uint8_t engine_kind = 0;
};

// The sounds of the followed car in the second game: the player's layered
// engine with its wind voice, wheel and body hits, the side scrape and the
// damage cues. Simulation thread, once per period, game mutex held.
class player_car_sounds {
public:
    player_car_sounds(sound_call_pool& calls, vennix_sound_calls& engine) : calls_(calls), engine_(engine) {}

    void update(const followed_car_sound_input& car, const player_car_sound_switches& switches, std::int64_t now_ms);
    // Forgets the hits, the scrape, the wind call and the damage level (a
    // new race); the calls themselves belong to the pool's reset.
    void reset();

    std::int64_t last_car_sound_ms = 0;
    std::int64_t last_hit_ms = 0;  // the last soft wheel hit, 0 none
    std::int16_t scrape_state = 0;  // 1-3 starting, 4-6 held, by side
    std::int64_t scrape_start_ms = 0;
    std::uint32_t wind_call = 0;
    std::int32_t previous_damage_level = 0;
    impact_slots impacts{};

private:
    // Returns false when the layered engine could not start this period.
    bool update_engine(const followed_car_sound_input& car, const player_car_sound_switches& switches);
    void update_wind(float road_speed_mph);
    void play_hits(std::int64_t now_ms);
    bool play_wheel_hit(std::int64_t now_ms, bool fresh);
    bool play_body_hit();
    void update_scrape(const followed_car_sound_input& car, std::int64_t now_ms);
    void play_scrape(std::int16_t state);
    void end_scrape();
    void play_damage_cues(const followed_car_sound_input& car);

    sound_call_pool& calls_;
    vennix_sound_calls& engine_;
};

// Pan positions of a hit by its direction mask.
extern const std::array<std::uint16_t, 16> body_hit_pan;
extern const std::array<std::uint16_t, 16> wheel_hit_pan;

// The followed car's sound words that the second game's race code keeps
// besides its car record; written and read with the game mutex held.
struct followed_car_sound_words {
    std::int16_t engine_word = 0;
    std::int16_t engine_load = 0;
    std::int32_t damage_level = 0;
    std::uint16_t pan_word = 0;
};
inline followed_car_sound_words vennix_followed_car_words;
inline player_car_sound_switches vennix_car_sound_switches;

// The simulation thread's sound step of a second-game period (its last
// step, game mutex held): the followed car's sounds through the connected
// sound layer; nothing while the second game's sound is not connected.
void vennix_update_player_car_sounds(std::int64_t now_ms);

}  // namespace tvl
