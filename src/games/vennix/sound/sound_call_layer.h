#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "games/vennix/sound/engine_sets.h"
#include "runtime/game_math.h"

namespace tvl {

class game_clock;
struct player_race_state;

// Returns a positional sound's position from its source record; false ends it.
using sound_position_callback = bool (*)(const player_race_state& source, vector3& position);

// What the sound-call layer needs of the second game's audio side (cues,
// positional sounds, the sound bank, the music streams) and of the race
// (car choices, place names). The audio side puts its own in place.
class vennix_sound_services {
public:
    virtual ~vennix_sound_services() = default;
    virtual bool race_sounds_on() { return true; }
    // At least one music stream is loaded. The audio side opens its streams
    // on demand from the music table and keeps no table of loaded ones, so
    // the connection leaves this true.
    virtual bool music_loaded() { return true; }
    virtual void reset_sound_system() {}
    virtual void send_volume_levels(std::uint64_t mask, std::uint8_t level1, std::uint8_t level2) {
        (void)mask, (void)level1, (void)level2;
    }
    virtual std::uint32_t play_sound_cue(std::int32_t cue, std::uint8_t priority) { return (void)cue, (void)priority, 0; }
    virtual std::uint32_t add_positional_sound(std::int32_t cue, std::uint8_t priority, int car,
                                               sound_position_callback position, float near_radius,
                                               float far_radius) {
        return (void)cue, (void)priority, (void)car, (void)position, (void)near_radius, (void)far_radius, 0;
    }
    // Stamps the call with this handle when it is still active; false when not.
    virtual bool touch_sound(std::uint32_t handle) { return (void)handle, false; }
    // Stops the call with this handle and frees its record.
    virtual void release_sound(std::uint32_t handle) { (void)handle; }
    // Returns a car's positional engine sound record to the free list.
    virtual void free_engine_source(int car) { (void)car; }
    // The call pool of 64 records rebuilt, the positional lists emptied.
    virtual void reset_call_pool() {}
    // The sound bank's engine sets (up to 6).
    virtual std::span<const engine_layer_set> engine_sets() { return {}; }
    // The track's sound environment row, 0-2.
    virtual int environment_row() { return 0; }
    // A car's (car type choice, car colour choice) of the race start state;
    // {-1, -1} (not chosen) until the race set-up keeps them.
    virtual std::array<std::int16_t, 2> car_choice(int car) { return (void)car, std::array<std::int16_t, 2>{-1, -1}; }
    // The region of the car's place-name record (0 until place names exist).
    virtual std::uint8_t place_region(int car) { return (void)car, 0; }
    // The game state word (14 = countdown).
    virtual std::uint16_t game_state() { return 0; }
    // The music fade has reached silence (a track may wait for it).
    virtual void music_fade_finished() {}
};

// What a car's engine source hands to its voice each frame.
struct engine_voice_input {
    std::int32_t pitch = 0;   // engine speed word
    std::int32_t load = 0;    // load word
    float pitch_factor = 1.0f;
    std::array<float, 2> levels{};
    std::array<std::uint8_t, 2> pans{};
};

// A drone bank's parameters as floats: the pitch factor at index 1, the
// volume curve by load from index 2 (25 points for loads -80..399).
inline constexpr std::size_t engine_voice_table_size = 27;
using engine_voice_table = std::array<float, engine_voice_table_size>;

struct engine_voice {
    std::int32_t active = 0;
    std::uint8_t started = 0;
    std::uint16_t slot = 0;
    std::int16_t cue = 0;
    std::int32_t pitch_input = 0, load_input = 0;
    float volume = 0.0f;
    float pitch = 0.0f;
    std::uint32_t pitch_fixed = 0;  // 16.16
    std::array<std::uint8_t, 2> levels{};
    std::array<std::uint8_t, 2> pans{};
    // Pitch factor at index 1, the volume curve by load from index 2.
    std::span<const float> table;
};

struct engine_layers {
    std::int32_t engine_set = 0;
    std::array<std::uint16_t, 4> slots{12, 13, 14, 15};
    std::uint16_t cue_base = 0;
    std::int32_t pitch_input = 0;
    std::int32_t load = 0;
    std::array<std::uint8_t, 2> volumes{};
    std::uint16_t pan = 0x7F7F;
    float pitch_factor = 1.0f;
    std::uint8_t running = 0;
    std::array<std::uint8_t, 4> layer_running{};
    std::array<std::uint8_t, 4> layer_started{};
    std::array<float, 4> smoothed{};
    engine_layer_set set;
};

struct skid_voice {
    std::int16_t state = 0;
    std::int16_t value = 0;
    float level = 1.0f;
    std::uint8_t flag = 0;
    std::uint32_t handle = 0;
};

// The one music fade of the second game, here because the race code carries
// it out; the audio side's music selection starts it through
// fade_music_out, the race start's countdown through start_music_fade.
struct race_music_state {
    std::int32_t row = 0;
    std::uint8_t volume = 0;  // the level the track started at
    float level = 1.0f;       // fade factor on `volume`, 1.0 full
    float fade_rate = 0.0f;   // per millisecond; 0 while no fade runs
    std::int64_t fade_start_ms = 0;
    float fade_from = 0.0f;
    std::int32_t race_sound_switch = 0;
    // Set when the music was stopped from outside (a game start, a fade's
    // end): the next switch_race_music acts even when its switch is already
    // where it is asked to be, so the levels of the coming mode are sent.
    std::uint8_t restart = 0;
    std::uint32_t sequence = 0;
    std::uint8_t levels_dirty = 0;
};

inline constexpr std::size_t vennix_sound_cars = 8;

// The second game's game side of the sound calls: music, the cars' engine
// voices, the player's layered engine, the car mode sounds and the resets.
// Threads: update_player_engine_sound and send_engine_layers run on the
// simulation thread with the game mutex held; every main-thread caller of a
// function that changes the same state holds the mutex too.
class vennix_sound_calls {
public:
    vennix_sound_calls();

    void play_music_track(std::uint8_t volume, bool loop, std::int32_t row, bool force);
    void send_music_volume(std::uint8_t volume);
    void switch_race_music(const std::array<std::uint8_t, 2>& levels, std::int32_t on);
    // Starts the 1500 ms fade of the music to silence from its level now, or
    // sends volume 0 when it is silent already.
    void fade_music_out();
    // Starts a fade from the level now at `rate_per_ms`: a negative rate
    // fades to silence, a positive one back to the full level; 0 fades
    // nothing.
    void start_music_fade(float rate_per_ms);
    // The music at silence at once, any fade ended.
    void silence_music();
    // Ends any fade; the music is at its full level again.
    void reset_music_fade();
    // Carries a running fade on: the music volume follows it to silence or
    // full; a fade that reaches silence tells the services it has finished.
    void step_music_fade();

    void update_car_mode_sound(int car, std::uint32_t mode);
    void send_engine_voice_update(int car, const engine_voice_input& input);
    void stop_engine_voice(int car);
    void stop_sound_slot(int slot);
    // 0 when the layers run; non-zero while race sounds are off.
    int update_player_engine_sound(std::int32_t speed, std::uint16_t load);
    // The player's layered engine's inputs from the engine speed and load
    // word: its engine set (by car 0's type), cue base, the set's two levels
    // scaled by the track's sound environment row, pitch input, load and
    // pan. The start above and each later pass both take them from here.
    void set_player_engine_inputs(std::int32_t speed, std::uint16_t load);
    void send_engine_layers(engine_layers& block);
    void stop_engine_layers(int car);
    void reset_car_skid_voices(int car);
    void stop_car_sounds(int car);
    void reset_sound_calls();
    // Everything but the services and the clock back to its start, sending
    // nothing: the worker has started afresh.
    void forget_sounds();

    vennix_sound_services* services;
    game_clock* clock;

    race_music_state music;
    std::array<engine_voice, vennix_sound_cars> engine_voices{};
    // What each car's engine voice `table` points at: the drone bank
    // parameters bound when the voice starts.
    std::array<engine_voice_table, vennix_sound_cars> engine_voice_tables{};
    engine_layers player_engine;
    std::array<std::uint32_t, vennix_sound_cars> previous_mode{};
    std::array<std::uint32_t, vennix_sound_cars> mode_sound{};
    std::array<std::uint32_t, 3> special_loop{};
    std::array<std::array<skid_voice, 4>, vennix_sound_cars> skid_voices{};
    // Per car and wheel: the skid-mark and the particle levels.
    std::array<std::array<std::int16_t, 4>, vennix_sound_cars> skid_levels{};
    std::array<std::array<std::int16_t, 4>, vennix_sound_cars> particle_levels{};
    std::array<std::uint8_t, vennix_sound_cars> slot_in_use{};
    std::array<std::uint32_t, 2> surface_loops{};
    std::uint8_t surface_state = 0;
};

// The load word as the layered engine takes it: -80..400.
std::int32_t engine_load_of(std::uint16_t load);

// The process-wide layer and its calls; callers hold the game mutex.
vennix_sound_calls& vennix_sound_call_state();
void play_music_track(std::uint8_t volume, bool loop, std::int32_t row, bool force);
void send_music_volume(std::uint8_t volume);
void switch_race_music(const std::array<std::uint8_t, 2>& levels, std::int32_t on);
void update_car_mode_sound(int car, std::uint32_t mode);
void send_engine_voice_update(int car, const engine_voice_input& input);
void stop_engine_voice(int car);
void stop_sound_slot(int slot);
int update_player_engine_sound(std::int32_t speed, std::uint16_t load);
void send_engine_layers(engine_layers& block);
void stop_engine_layers(int car);
void reset_car_skid_voices(int car);
void stop_car_sounds(int car);
void reset_sound_calls();

// Position callbacks of positional sounds: the source's published position
// and whether the sound goes on.
bool special_loop_position(const player_race_state& source, vector3& position);
bool mode_sound_position(const player_race_state& source, vector3& position);
bool car_sound_position(const player_race_state& source, vector3& position);
bool crash_sound_position(const player_race_state& source, vector3& position);
// The game state car_sound_position reads (14 = countdown).
void set_sound_game_state(std::uint16_t state);

// The radio channel's share of the music level (0 silent, 255 full), by
// channel 0-2; another channel leaves the level as it is.
inline constexpr std::array<std::uint8_t, 3> radio_music_factors{255, 160, 0};
std::uint8_t radio_music_level(std::uint8_t level, std::int32_t channel);

}  // namespace tvl
