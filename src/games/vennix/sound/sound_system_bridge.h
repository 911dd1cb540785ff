#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "audio/vennix/engine_sound_services.h"
#include "audio/vennix/race_music_calls.h"
#include "audio/vennix/sound_call_sender.h"
#include "audio/vennix/vennix_sound_layer.h"
#include "games/vennix/sound/player_car_sounds.h"
#include "games/vennix/sound/sound_call_layer.h"

namespace tvl {

class game_clock;
class sound_bank_loader;
struct drone_sound_params;

// The cue layer's way into the ring: every call goes through
// send_sound_call, so it is checked and its reply numbered by the one
// sequence counter of the sound calls.
class checked_sound_call_sender final : public sound_call_sender {
public:
    int send(std::span<const std::uint16_t> words, sound_reply* reply, bool force) override;
    void push(std::uint16_t code, std::uint16_t a0, std::uint16_t a1, std::uint16_t a2, std::uint16_t a3,
              std::uint16_t count) override;
    bool game_sound_on() const override;
};

// What the race code's sound calls need, from the audio side's cue layer:
// its call pool, emitters, environment and the banks' engine sets.
class layer_sound_services final : public vennix_sound_services {
public:
    layer_sound_services(vennix_sound_layer& layer, const sound_bank_loader* banks) : layer_(layer), banks_(banks) {}

    bool race_sounds_on() override;
    void reset_sound_system() override;
    void send_volume_levels(std::uint64_t mask, std::uint8_t level1, std::uint8_t level2) override;
    std::uint32_t play_sound_cue(std::int32_t cue, std::uint8_t priority) override;
    std::uint32_t add_positional_sound(std::int32_t cue, std::uint8_t priority, int car,
                                       sound_position_callback position, float near_radius,
                                       float far_radius) override;
    bool touch_sound(std::uint32_t handle) override;
    void release_sound(std::uint32_t handle) override;
    void free_engine_source(int car) override;
    void reset_call_pool() override;
    std::span<const engine_layer_set> engine_sets() override;
    int environment_row() override;
    std::uint16_t game_state() override;
    void music_fade_finished() override;

private:
    vennix_sound_layer& layer_;
    const sound_bank_loader* banks_;
    std::vector<engine_layer_set> sets_;
};

// What the cue layer needs of the race code's engine voices. Another car's
// engine voice plays its engine set's cue with the matching drone bank's
// parameters as its table.
class race_engine_voices final : public engine_sound_services {
public:
    race_engine_voices(vennix_sound_calls& calls, vennix_sound_layer& layer, const sound_bank_loader* banks)
        : calls_(calls), layer_(layer), banks_(banks) {}

    void stop_engine_voices(int car) override;
    void stop_engine_layers(int car) override;
    void refresh_engine_voice(int car) override;
    void update_engine_emitter(std::int32_t car_row, float level, float doppler, std::uint8_t left_right,
                               std::uint8_t front_back, std::int64_t elapsed_ms) override;

private:
    // Returns a car's held engine call record to the pool once its voice
    // has stopped; held records are never reclaimed by the pool itself.
    void release_engine_call(std::size_t car);

    vennix_sound_calls& calls_;
    vennix_sound_layer& layer_;
    const sound_bank_loader* banks_;
    std::array<sound_call*, vennix_sound_cars> engine_calls_{};
};

// The audio side's music selection starts tracks through the race code's
// one music start.
class race_music_bridge final : public race_music_calls {
public:
    explicit race_music_bridge(vennix_sound_calls& calls) : calls_(calls) {}
    void play_music_track(std::uint8_t level, bool loop, int track, bool forced) override;
    void send_music_volume(std::uint8_t level) override;
    void fade_music_out() override;
    void reset_music_fade() override;

private:
    vennix_sound_calls& calls_;
};

// The second game's sound, connected both ways: the audio side's cue layer
// over the checked sender, told of the race code's engine voices and music
// calls, and the race code's sound calls served by the cue layer. Lives
// while the second game runs; callers hold the game mutex.
class vennix_sound_connection {
public:
    vennix_sound_connection(vennix_sound_calls& calls, game_clock& clock, const sound_bank_loader* banks);
    ~vennix_sound_connection();
    vennix_sound_connection(const vennix_sound_connection&) = delete;
    vennix_sound_connection& operator=(const vennix_sound_connection&) = delete;

    checked_sound_call_sender sender;
    vennix_sound_layer layer;
    // The followed car's sounds over the layer's call pool.
    player_car_sounds player_car;

private:
    vennix_sound_calls& calls_;
    vennix_sound_services* previous_services_;
    layer_sound_services services_;
    race_engine_voices engines_;
    race_music_bridge music_;
};

// The engine sets of the banks' trailers as the layered engine reads them.
std::vector<engine_layer_set> engine_layer_sets_of(const sound_bank_loader& banks);

// Another car's engine level (0..255) from its emitter level: a player's car
// (`participant_kind` 2) plays it as it is; any other is scaled by 0.95 and
// fades in, silent through the first 1000 ms after the race start, then
// rising with the time since it until 5000 ms.
float other_engine_level(float emitter_level, std::int16_t participant_kind, std::int64_t since_race_start_ms);

// A drone bank's trailer as an engine voice table; values that are not
// finite numbers read as 0, so a damaged bank cannot poison the levels.
engine_voice_table engine_voice_table_of(const drone_sound_params& params);
// The drone bank whose first code is the engine's cue, else the last one;
// null when there is none.
const drone_sound_params* drone_params_for(std::span<const drone_sound_params> drones, std::uint16_t cue);

// The process-wide connection over vennix_sound_call_state() and the game
// clock: built (or rebuilt) when the second game's session starts, with the
// audio system's banks; dropped when it ends. Main thread, game mutex held.
vennix_sound_connection& connect_vennix_sound(const sound_bank_loader* banks);
void disconnect_vennix_sound();
// The connection while it exists, else null.
vennix_sound_connection* vennix_sound();

// A reset of the local player's car: its playing skid calls (the four
// tyre channels) are released and their channels forgotten. Game mutex
// held; nothing without a connection.
void release_skid_sound();

}  // namespace tvl
