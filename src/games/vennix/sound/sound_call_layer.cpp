/*
 * Turns race state into words for the sound worker: music with its fade, engine voices for the
 * cars, a four-layer engine for the player, and looping or single car sounds. The music, voice and
 * handle state sits in one process-wide vennix_sound_calls object, reached through the forwarding
 * functions near the end. Engine and music calls go straight to send_sound_call, while cues and
 * positional sounds go through the replaceable services object and come back as handles. An engine
 * voice starts with its first update and is only adjusted later, so a stop must clear its started
 * mark.
 */
#include "games/vennix/sound/sound_call_layer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <initializer_list>

#include "audio/ostrel/sound_senders.h"
#include "audio/vennix/music_flags.h"
#include "games/vennix/sound/sound_call_sending.h"
#include "runtime/car_state.h"
#include "runtime/game_clock.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

// Each code must go out with the argument count sound_call_accepted expects, or the call is
// dropped: four for a voice update, none for music on, one for the others.
constexpr std::uint16_t code_music_tag = 0x5501;
constexpr std::uint16_t code_music_on = 0x5511;
constexpr std::uint16_t code_music_level = 0x5513;
constexpr std::uint16_t code_voice_update = 0x5516;
constexpr std::uint16_t code_voice_stop = 0x551B;
constexpr std::uint16_t code_music_select = 0x5520;
constexpr std::uint16_t music_tag = 0xA1A1;
// A start sets playing and started, and looping for a looped track.
constexpr std::uint16_t music_flags_loop = music_flag_playing | music_flag_loop | music_flag_started;
constexpr std::uint16_t music_flags_once = music_flag_playing | music_flag_started;
static_assert(music_flags_loop == 37 && music_flags_once == 33);
constexpr std::int32_t first_finish_row = 21;
constexpr std::int32_t last_finish_row = 25;
constexpr float fade_ms = 1500.0f;
constexpr std::uint64_t all_levels_mask = 0x1FFFFFFFFull;
constexpr std::uint64_t levels_mask = 0x1FFFFFFFEull;

constexpr std::uint16_t special_loop_cue = 2126;
constexpr std::uint8_t special_loop_priority = 64;
constexpr std::uint8_t mode_sound_priority = 16;
constexpr float near_radius = 50.0f;
constexpr float far_radius = 1000.0f;
// The (car type choice, car colour choice) pairs that own a special loop.
constexpr std::array<std::array<std::int16_t, 2>, 3> special_loop_owners = {{{3, 6}, {6, 5}, {6, 7}}};

std::atomic<std::uint16_t> sound_game_state{0};

bool valid_car(int car) { return car >= 0 && car < static_cast<int>(vennix_sound_cars); }

// Level bytes and 16.16 pitches from float arithmetic over the banks'
// parameters; a value that is not a number gives 0 rather than an undefined
// conversion.
std::uint8_t level_byte(float value) {
    return value > 0.0f ? static_cast<std::uint8_t>(std::min(value, 255.0f)) : std::uint8_t{0};
}

std::uint32_t pitch_fixed_of(float pitch) {
    // 65535 is the largest whole pitch whose 16.16 form fits 32 bits (4294901760); 65536 would
    // overflow. A pitch of 1.5 gives 98304.
    return pitch > 0.0f ? static_cast<std::uint32_t>(std::min(pitch, 65535.0f) * 65536.0f) : 0u;
}

// Linear interpolation of a curve at a float index (integer part and fraction).
float interpolate(std::span<const float> curve, float at) {
    if (curve.empty()) return 0.0f;
    const auto i = static_cast<std::size_t>(std::max(at, 0.0f));
    // From the last point on the curve stays flat, which also keeps curve[i + 1] inside the array.
    // At 1.25 the result lies a quarter of the way from point 1 to point 2. Callers pass 0 or
    // more; a negative index would extrapolate before point 0.
    if (i + 1 >= curve.size()) return curve.back();
    const float f = at - static_cast<float>(i);
    return curve[i] + (curve[i + 1] - curve[i]) * f;
}

void send(std::initializer_list<std::uint16_t> words, bool force = false) {
    send_sound_call(std::span<const std::uint16_t>(words.begin(), words.size()), nullptr, force);
}

bool game_sound_on() { return game_sound_enabled.load(std::memory_order_relaxed) != 0; }

vennix_sound_services& default_services() {
    static vennix_sound_services services;
    return services;
}

}  // namespace

std::int32_t engine_load_of(std::uint16_t load) {
    // In the upper half 0xFFFF counts as zero, so 0xFD57 stands for -680 and gives -680 * 2 / 17 =
    // -80, the floor. In the lower half 700 * 4 / 7 = 400 is the ceiling, which the send functions
    // cap again at 399.
    if (load & 0x8000) return std::max(static_cast<std::int32_t>((static_cast<std::int32_t>(load) - 0xFFFF) * 2.0 / 17.0), -80);
    return std::min(static_cast<std::int32_t>(load * 4.0 / 7.0), 400);
}

vennix_sound_calls::vennix_sound_calls() : services(&default_services()), clock(&game_time()) {}

void vennix_sound_calls::play_music_track(std::uint8_t volume, bool loop, std::int32_t row, bool force) {
    const bool on = game_sound_on();
    // Force gets past the sound switch only: a track already playing is left alone until its
    // playing bit is cleared.
    if ((!on && !force) || (race_music_flags.load() & music_flag_playing) || !services->music_loaded()) return;
    race_music_flags.store(loop ? music_flags_loop : music_flags_once);
    // The worker clears "playing" when a one-shot track ends only while it is
    // asked to; else the next track would wait for an end it never hears.
    music_end_notify.store(loop ? 0 : 1);
    music.sequence = next_sound_sequence();
    music.row = row;
    music.volume = volume;
    reset_music_fade();
    send({code_music_level, volume}, force);
    if (on || force) send({code_music_select, static_cast<std::uint16_t>(row)}, force);
    send({code_music_on}, force);
    if (on || force) send({code_music_tag, music_tag}, force);
}

void vennix_sound_calls::send_music_volume(std::uint8_t volume) {
    if (game_sound_on()) send({code_music_level, volume});
}

void vennix_sound_calls::switch_race_music(const std::array<std::uint8_t, 2>& levels, std::int32_t on) {
    if (on == 0) {
        services->reset_sound_system();
        music.levels_dirty = 1;
        services->send_volume_levels(music.race_sound_switch == 0 ? all_levels_mask : levels_mask, levels[0], levels[1]);
        music.race_sound_switch = 0;
        return;
    }
    // The same non-zero switch does nothing again unless `restart` asks for one more pass, and
    // that request is used up here.
    if (on == music.race_sound_switch && music.restart == 0) return;
    music.restart = 0;
    music.race_sound_switch = on;
    // Rows 21 to 25 are faded out and get no levels now; for any other row the levels go out at
    // once, without a fade.
    if (music.row < first_finish_row || music.row > last_finish_row) {
        music.levels_dirty = 1;
        services->send_volume_levels(levels_mask, levels[0], levels[1]);
        return;
    }
    fade_music_out();
}

void vennix_sound_calls::fade_music_out() {
    if (music.level != 0.0f) {
        // The rate scales with the level now, so the fade lasts 1500 ms from wherever it begins:
        // level 0.6 gives -0.0004 per ms and stands at 0.3 after 750 ms.
        start_music_fade(-music.level / fade_ms);
    } else {
        send_music_volume(0);
    }
}

void vennix_sound_calls::start_music_fade(float rate_per_ms) {
    music.fade_from = music.level;
    music.fade_rate = std::isfinite(rate_per_ms) ? rate_per_ms : 0.0f;
    music.fade_start_ms = clock->now_ms.load();
}

void vennix_sound_calls::silence_music() {
    music.fade_rate = 0.0f;
    music.level = 0.0f;
    send_music_volume(0);
}

void vennix_sound_calls::reset_music_fade() {
    music.fade_rate = 0.0f;
    music.level = 1.0f;
}

void vennix_sound_calls::step_music_fade() {
    if (music.fade_rate == 0.0f) return;
    const auto elapsed = static_cast<float>(std::max<std::int64_t>(clock->now_ms.load() - music.fade_start_ms, 0));
    // Worked out from the start of the fade and not from the last step, so uneven or missed calls
    // do not change its length.
    const float moved = music.fade_from + music.fade_rate * elapsed;
    const float target = music.fade_rate < 0.0f ? 0.0f : 1.0f;
    const float level = std::clamp(moved, 0.0f, 1.0f);
    // An unchanged level ends the step only short of the target. At the target the fade must still
    // be ended below, as when a rise begins at 1.0.
    if (level == music.level && level != target) return;
    const bool changed = level != music.level;
    music.level = level;
    if (changed) send_music_volume(static_cast<std::uint8_t>(static_cast<float>(music.volume) * level));
    if (level == target) {
        // The rate is cleared before the services are told, so a fade they start in reply is not
        // wiped out.
        music.fade_rate = 0.0f;
        if (level == 0.0f) services->music_fade_finished();
    }
}

void vennix_sound_calls::update_car_mode_sound(int car, std::uint32_t mode) {
    if (!valid_car(car)) return;
    const auto c = static_cast<std::size_t>(car);
    // Only a change of mode gets further, so the crash flag counts as it stands then; a crash
    // within the same mode changes no sound here.
    if (mode == previous_mode[c]) return;
    previous_mode[c] = mode;
    const bool crashed = player_race_states[c].crashed != 0;
    const bool loop_mode = mode == 0x100001 || mode == 0x200001 || mode == 0x300001;

    const auto choice = services->car_choice(car);
    for (std::size_t loop = 0; loop < special_loop_owners.size(); ++loop) {
        if (special_loop_owners[loop] != choice) continue;
        // The handle belongs to the pair of choices, not to the car. While the loop is alive it
        // takes the place of a new mode sound in the loop modes; any other mode releases it and
        // goes on to the choice below.
        std::uint32_t& handle = special_loop[loop];
        if (handle != 0 && services->touch_sound(handle)) {
            if (loop_mode) return;
            services->release_sound(handle);
            handle = 0;
        } else {
            handle = 0;
            if (loop_mode && !crashed) {
                handle = services->add_positional_sound(special_loop_cue, special_loop_priority, car,
                                                        special_loop_position, near_radius, far_radius);
                return;
            }
        }
        break;
    }

    // Mode 0 leaves the last mode sound alone, while an unknown mode releases it and starts
    // nothing new.
    if (mode == 0) return;
    if (mode_sound[c] != 0) {
        services->release_sound(mode_sound[c]);
        mode_sound[c] = 0;
    }
    std::int32_t cue = -1;
    switch (mode) {
    case 0x100000: cue = 4116; break;
    case 0x100001: cue = crashed ? 4117 : 4115; break;
    case 0x200000: cue = 4118; break;
    case 0x200001: cue = crashed ? 4117 : services->place_region(car) == 15 ? 51 : 4112; break;
    case 0x300000: cue = 4113; break;
    case 0x300001: cue = crashed ? 4117 : 4114; break;
    default: return;
    }
    // Car 0 gets its sound without a position; for the others it goes on only while
    // mode_sound_position returns true.
    mode_sound[c] = car == 0 ? services->play_sound_cue(cue, mode_sound_priority)
                             : services->add_positional_sound(cue, mode_sound_priority, car, mode_sound_position,
                                                              near_radius, far_radius);
}

void vennix_sound_calls::send_engine_voice_update(int car, const engine_voice_input& input) {
    if (!valid_car(car)) return;
    engine_voice& v = engine_voices[static_cast<std::size_t>(car)];
    // The load stops at 399 so that the curve index (399 + 80) / 20 = 23.95 stays below the last
    // of the 25 points; load 0 falls on point 4.
    const std::int32_t p = std::clamp(input.pitch, 0, 9999);
    const std::int32_t l = std::clamp(input.load, -80, 399);
    v.pitch_input = p;
    v.load_input = l;
    // A voice without a table is allowed: the factor is then 1.0 and the empty curve gives volume
    // 0.
    const float pitch_factor = v.table.size() > 1 ? v.table[1] : 1.0f;
    v.pitch = pitch_factor * static_cast<float>(p) * input.pitch_factor;
    v.pitch_fixed = pitch_fixed_of(v.pitch);
    const std::span<const float> curve = v.table.size() > 2 ? v.table.subspan(2) : std::span<const float>{};
    v.volume = interpolate(curve, static_cast<float>(l + 80) * 0.05f) * static_cast<float>(p) * 0.001f;
    v.levels = {level_byte(v.volume * input.levels[0]), level_byte(v.volume * input.levels[1])};
    v.pans = input.pans;
    v.active = 1;
    // The first update sends the voice's cue as its code, which starts it; later ones send the
    // update code instead.
    const std::uint16_t code = v.started ? code_voice_update : static_cast<std::uint16_t>(v.cue);
    v.started = 1;
    // The slot sits in bits 7 to 10, so slot 3 goes as 384. The pitch drops two fraction bits: 1.0
    // goes as 16384, and the word has room for pitches below 4.0. Level 0 and pan 1 take the high
    // bytes.
    send({code, static_cast<std::uint16_t>((v.slot & 15) << 7), static_cast<std::uint16_t>(v.pitch_fixed >> 2),
          static_cast<std::uint16_t>(v.levels[1] | v.levels[0] << 8),
          static_cast<std::uint16_t>(v.pans[1] << 8 | v.pans[0])});
}

void vennix_sound_calls::stop_engine_voice(int car) {
    if (!valid_car(car)) return;
    engine_voice& v = engine_voices[static_cast<std::size_t>(car)];
    if (!v.active) return;
    // With `started` cleared the next update sends the cue again, rather than an update for a
    // voice that has been stopped.
    v.active = 0;
    v.started = 0;
    send({code_voice_stop, v.slot});
}

void vennix_sound_calls::stop_sound_slot(int slot) {
    // Slots 1 to 7 share their number with the car whose engine voice and source are given up
    // here; slot 0 is refused.
    if (slot < 1 || slot > 7 || !services->race_sounds_on()) return;
    const auto s = static_cast<std::size_t>(slot);
    if (!slot_in_use[s]) return;
    stop_engine_voice(slot);
    services->free_engine_source(slot);
    slot_in_use[s] = 0;
}

void vennix_sound_calls::set_player_engine_inputs(std::int32_t speed, std::uint16_t load) {
    engine_layers& b = player_engine;
    const auto type = static_cast<std::size_t>(std::clamp<std::int16_t>(car_states[0].car_type, 0, 11));
    const std::size_t set = car_type_engine_set[type];
    const auto row = static_cast<std::size_t>(std::clamp(services->environment_row(), 0, 2));
    const engine_environment env = engine_environments[row];
    auto scaled = [](std::uint8_t volume, float scale) {
        return scale == 1.0f ? volume : static_cast<std::uint8_t>(static_cast<float>(volume) * scale);
    };
    b.engine_set = static_cast<std::int32_t>(set);
    b.cue_base = engine_set_cue_base[set];
    b.volumes = {scaled(engine_set_volume1[set], env.volume1_scale), scaled(engine_set_volume2[set], env.volume2_scale)};
    b.pitch_input = static_cast<std::int32_t>(speed * 1.23);
    b.load = engine_load_of(load);
    b.pan = 0x7F7F;
}

int vennix_sound_calls::update_player_engine_sound(std::int32_t speed, std::uint16_t load) {
    if (!services->race_sounds_on()) return 1;
    engine_layers& b = player_engine;
    set_player_engine_inputs(speed, load);
    // The layer set is chosen only at the start. While the engine runs, the cue base and levels
    // follow the inputs, but the curves stay until stop_engine_layers has run.
    if (!b.running) {
        const auto sets = services->engine_sets();
        b.set = engine_layer_set{};
        if (!sets.empty()) {
            // The last set is the fallback when none has the wanted cue base; without any sets the
            // default one stays.
            b.set = sets.back();
            for (const auto& s : sets) {
                if (s.cue == b.cue_base) {
                    b.set = s;
                    break;
                }
            }
        }
        b.running = 1;
        for (std::size_t k = 0; k < 4; ++k) {
            b.layer_running[k] = b.set.present[k] ? 1 : 0;
            b.layer_started[k] = 0;
            b.smoothed[k] = 0.0f;
        }
    }
    send_engine_layers(b);
    return 0;
}

void vennix_sound_calls::send_engine_layers(engine_layers& b) {
    if (!b.running) return;
    const std::int32_t p = std::clamp(b.pitch_input, 0, 9999);
    const std::int32_t l = std::clamp(b.load, -80, 399);
    const float at_load = static_cast<float>(l + 80) * 0.025f;
    const float at_pitch = static_cast<float>(p) * 0.001f;
    for (std::size_t k = 0; k < 4; ++k) {
        if (!b.layer_running[k]) continue;
        // A zero divisor counts as 1. With a pitch factor of 1, input 6000 over divisor 4000 gives
        // pitch 1.5, sent as 24576.
        const float divisor = b.set.divisor[k] != 0.0f ? b.set.divisor[k] : 1.0f;
        const float pitch = static_cast<float>(p) / divisor * b.pitch_factor;
        const std::uint32_t fixed = pitch_fixed_of(pitch);
        float r = 0.0f;
        // Layers 0 and 1 add their pitch curve from load 1 upwards, layers 2 and 3 below it; the
        // other pair is left with its load curve alone.
        if ((k < 2 && l >= 1) || (k >= 2 && l < 1)) r = interpolate(b.set.pitch_curve[k], at_pitch);
        const float t = interpolate(b.set.load_curve[k], at_load);
        // Each call halves the gap to t + r, so a layer swells in from 0: a steady sum of 1.0
        // gives 0.5, 0.75, 0.875. The pace therefore depends on how often this is called.
        b.smoothed[k] = (t + r + b.smoothed[k]) * 0.5f;
        const std::uint8_t level1 = level_byte(b.smoothed[k] * b.volumes[0]);
        const std::uint8_t level2 = level_byte(b.smoothed[k] * b.volumes[1]);
        const std::uint16_t code =
            b.layer_started[k] ? code_voice_update : static_cast<std::uint16_t>(b.cue_base + k);
        b.layer_started[k] = 1;
        // Each layer goes as its own entry: an entry holds four arguments.
        send({code, static_cast<std::uint16_t>((b.slots[k] & 15) << 7), static_cast<std::uint16_t>(fixed >> 2),
              static_cast<std::uint16_t>(level2 | level1 << 8), b.pan});
    }
}

void vennix_sound_calls::stop_engine_layers(int car) {
    if (!valid_car(car)) return;
    // The car is only range-checked; the layers stopped are those of the single player block.
    // Clearing `running` makes the next update choose the set anew.
    engine_layers& b = player_engine;
    for (std::size_t k = 0; k < 4; ++k) {
        if (!b.layer_running[k]) continue;
        b.layer_running[k] = 0;
        b.layer_started[k] = 0;
        send({code_voice_stop, b.slots[k]});
    }
    b.running = 0;
}

void vennix_sound_calls::reset_car_skid_voices(int car) {
    if (!valid_car(car)) return;
    const auto c = static_cast<std::size_t>(car);
    // Voice k takes the levels of two wheels.
    constexpr std::array<std::array<std::size_t, 2>, 4> wheels = {{{1, 3}, {2, 0}, {0, 1}, {3, 2}}};
    const bool viewed = car == race_globals.viewed_car.load();
    for (std::size_t k = 0; k < 4; ++k) {
        skid_voice& v = skid_voices[c][k];
        if (v.state != 0 || v.value != 0 || v.flag != 0 || v.level != 1.0f) {
            v.level = 1.0f;
            v.flag = 0;
            v.state = 0;
        }
        for (std::size_t w : wheels[k]) {
            skid_levels[c][w] = 0;
            particle_levels[c][w] = 0;
        }
        if (viewed) {
            // The sound may have ended already, so it is released only if touch_sound still finds
            // it. Other cars keep their handles.
            if (v.handle != 0 && services->touch_sound(v.handle)) services->release_sound(v.handle);
            v = skid_voice{};
        }
    }
}

void vennix_sound_calls::stop_car_sounds(int car) {
    if (!valid_car(car)) return;
    surface_state = 0;
    // The surface loops are not kept per car but go with the viewed one, so stopping another car
    // leaves them playing.
    if (car == race_globals.viewed_car.load()) {
        for (auto& handle : surface_loops) {
            if (handle != 0 && services->touch_sound(handle)) services->release_sound(handle);
            handle = 0;
        }
    }
    reset_car_skid_voices(car);
}

void vennix_sound_calls::reset_sound_calls() {
    // The slots give back their sources before the pool is rebuilt. After that the old handles
    // mean nothing and are dropped without a release.
    for (int slot = 1; slot <= 7; ++slot) stop_sound_slot(slot);
    services->reset_call_pool();
    special_loop = {};
    mode_sound = {};
}

void vennix_sound_calls::forget_sounds() {
    // The assignment below gives every member its constructed value, which would also bring back
    // the default services and clock.
    vennix_sound_services* const kept_services = services;
    game_clock* const kept_clock = clock;
    *this = vennix_sound_calls{};
    services = kept_services;
    clock = kept_clock;
}

namespace {

// The three bytes the callbacks test.
struct source_flags {
    bool restart;
    bool crashed;
    std::uint8_t not_racing;
};

source_flags flags_of(const player_race_state& source, vector3& position) {
    position = source.position;
    return {source.reset_requested != 0, source.crashed != 0, source.not_racing};
}

}  // namespace

bool special_loop_position(const player_race_state& source, vector3& position) {
    const source_flags f = flags_of(source, position);
    // Needs the byte at 0 where mode_sound_position needs it non-zero, so the two never both go on
    // for the same source state.
    return !f.restart && !f.crashed && f.not_racing == 0;
}

bool mode_sound_position(const player_race_state& source, vector3& position) {
    return flags_of(source, position).not_racing != 0;
}

bool car_sound_position(const player_race_state& source, vector3& position) {
    const source_flags f = flags_of(source, position);
    // Tests for 1 and not for non-zero, so other values of the byte let the sound go on; state 14
    // ends it for every car.
    return sound_game_state.load() != 14 && !f.restart && !f.crashed && f.not_racing != 1;
}

bool crash_sound_position(const player_race_state& source, vector3& position) {
    return flags_of(source, position).not_racing == 0;
}

void set_sound_game_state(std::uint16_t state) { sound_game_state.store(state); }

vennix_sound_calls& vennix_sound_call_state() {
    static vennix_sound_calls calls;
    return calls;
}

void play_music_track(std::uint8_t volume, bool loop, std::int32_t row, bool force) {
    vennix_sound_call_state().play_music_track(volume, loop, row, force);
}
void send_music_volume(std::uint8_t volume) { vennix_sound_call_state().send_music_volume(volume); }

std::uint8_t radio_music_level(std::uint8_t level, std::int32_t channel) {
    if (channel < 0 || channel >= static_cast<std::int32_t>(radio_music_factors.size())) return level;
    const std::uint8_t factor = radio_music_factors[static_cast<std::size_t>(channel)];
    if (factor == 0) return 0;
    if (factor == 255) return level;
    // The product is formed as an int and cannot overflow: level 200 on channel 1 gives 200 * 160
    // / 255 = 125.
    return static_cast<std::uint8_t>(level * factor / 255);
}
void switch_race_music(const std::array<std::uint8_t, 2>& levels, std::int32_t on) {
    vennix_sound_call_state().switch_race_music(levels, on);
}
void update_car_mode_sound(int car, std::uint32_t mode) { vennix_sound_call_state().update_car_mode_sound(car, mode); }
void send_engine_voice_update(int car, const engine_voice_input& input) {
    vennix_sound_call_state().send_engine_voice_update(car, input);
}
void stop_engine_voice(int car) { vennix_sound_call_state().stop_engine_voice(car); }
void stop_sound_slot(int slot) { vennix_sound_call_state().stop_sound_slot(slot); }
int update_player_engine_sound(std::int32_t speed, std::uint16_t load) {
    return vennix_sound_call_state().update_player_engine_sound(speed, load);
}
void send_engine_layers(engine_layers& block) { vennix_sound_call_state().send_engine_layers(block); }
void stop_engine_layers(int car) { vennix_sound_call_state().stop_engine_layers(car); }
void reset_car_skid_voices(int car) { vennix_sound_call_state().reset_car_skid_voices(car); }
void stop_car_sounds(int car) { vennix_sound_call_state().stop_car_sounds(car); }
void reset_sound_calls() { vennix_sound_call_state().reset_sound_calls(); }

}  // namespace tvl
