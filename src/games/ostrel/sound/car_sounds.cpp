/*
 * Turns the state of the cars into command words and voice settings for the sound output.
 * update_car_sounds is the main path: it latches impacts on every call, but at most every 10 ms
 * makes a pass, in which six rate channels decide which groups of sounds are refreshed. The
 * channels start slow and speed up as update_sound_rates ramps them, so kind 0 has to run before
 * the first pass. Most groups compare the present state with what was last sent, so starts and
 * stops stay paired. The free functions at the end forward to one shared object.
 */
#include "games/ostrel/sound/car_sounds.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "games/ostrel/sound/car_sound_tables.h"
#include "games/ostrel/sound/sound_output.h"
#include "runtime/car_state.h"
#include "runtime/drones/drone_path_state.h"
#include "runtime/fixed_atan2.h"
#include "runtime/game_clock.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

constexpr std::int64_t pass_interval_ms = 10;
constexpr std::int64_t hard_hit_interval_ms = 1001;
constexpr std::int64_t scrape_hold_ms = 100;
constexpr std::int64_t positional_delay_ms = 7000;
// One limit for the track's ambient sounds and the emitters together.
constexpr std::int16_t max_positional = 2;
// Tested on each horizontal axis separately, so the range is a square and a car in its corner may
// be about 1414 away.
constexpr float other_engine_range = 1000.0f;
constexpr std::uint32_t rough_damage_bits = 0xF0000;
// Contains the rough bits too, so one clearing removes both the rough-ground and the tyre-source
// marks.
constexpr std::uint32_t tyre_damage_bits = 0x2 | 0x4 | 0x200 | 0x400 | 0xF0000;

// Warm-up: passes that only count, then the ramp's step limit.
constexpr std::uint16_t warm_up_passes = 16;
// The ramp rises by 1 a pass once the warm-up is over.
constexpr std::uint16_t ramp_start = 64;
constexpr std::uint16_t ramp_top = 2048;
// Initial periods of channels A-F and the ramp factors (per cent) of A-E.
constexpr std::array<std::uint32_t, 6> initial_periods = {1560, 4681, 1560, 1872, 1872, 65536};
// The initial periods of A to E follow from these at ramp 64: A has 64 * 67 / 100 = 42 firings a
// cycle, and 65536 / 42 = 1560.
constexpr std::array<std::uint32_t, 5> ramp_factors = {67, 23, 66, 55, 55};

// Keeps the low 16 bits, so negative values travel in two's complement: -1 becomes 0xFFFF.
std::uint16_t word_of(std::int32_t value) { return static_cast<std::uint16_t>(value); }

std::int16_t to_int16(float value) {
    // Written as a negation so that a value that is not a number also ends here; casting it, or
    // one out of range, would be undefined.
    if (!(value > -32768.0f)) return -32768;
    if (value > 32767.0f) return 32767;
    return static_cast<std::int16_t>(value);
}

// Heading of a horizontal vector scaled into the arctangent's 16-bit range.
std::uint16_t heading_of(float x, float y) { return fixed_atan2(to_int16(x), to_int16(y)); }

// A position in the sound board's units: value x 128 x 3 / 10, truncated.
std::int32_t board_units(float value) { return static_cast<std::int32_t>(value * 128.0f * 3.0f / 10.0f); }

bool valid_slot(int slot) { return slot >= 0 && slot < static_cast<int>(sound_player_slots); }

}  // namespace

ostrel_car_sounds::ostrel_car_sounds() : output(&sender_sound_output()), clock(&game_time()) {}

std::int64_t ostrel_car_sounds::now() const { return clock->now_ms.load(); }

bool ostrel_car_sounds::is_viewed(int player_slot) const { return player_slot == race_globals.viewed_car.load(); }

void ostrel_car_sounds::queue(std::initializer_list<std::uint16_t> words) {
    // The span points into the list's temporary array, which lives only until the call returns.
    output->queue(std::span<const std::uint16_t>(words.begin(), words.size()));
}

// Kind 0 resets the rates and gathers the selected track's ambient sounds, kind 1 moves the ramp
// on by a step, and any other kind advances the phase and decides which channels fire. A pass uses
// the last at its start and kind 1 at its end, so new periods are not seen by the pass that sets
// them.
void ostrel_car_sounds::update_sound_rates(int kind) {
    if (kind == 0) {
        rates.phase = 0;
        rates.warm_up = 0;
        active_positional = 0;
        ambient_count = 0;
        const auto track = race_globals.selected_track.load();
        for (std::size_t i = 0; i < ambient_sound_table.size(); ++i) {
            if (ambient_sound_table[i].track != track) continue;
            // Only the table index is kept, with the sound marked as not playing.
            ambients[static_cast<std::size_t>(ambient_count++)] = {static_cast<std::uint8_t>(i), 0};
        }
        rates.ramp = ramp_start;
        for (std::size_t c = 0; c < sound_channel::count; ++c) {
            rates.channels[c] = {0, initial_periods[c], initial_periods[c]};
        }
        return;
    }
    if (kind == 1) {
        // The first 16 steps leave the ramp and all periods as they are.
        if (rates.warm_up < warm_up_passes) {
            ++rates.warm_up;
            return;
        }
        rates.ramp = static_cast<std::uint16_t>(std::min<int>(rates.ramp + 1, ramp_top));
        const std::uint32_t v = rates.ramp;
        for (std::size_t c = 0; c < ramp_factors.size(); ++c) {
            // d is the number of firings in one cycle of 65536, which is 256 passes. At 256 the
            // period equals the phase step and the channel fires on nearly every pass; A gets
            // there at ramp 383, B only at 1114.
            std::uint32_t d = std::min<std::uint32_t>(v * ramp_factors[c] / 100, 256);
            // Keeps d at 2 or more, so the division below never meets zero.
            if (v * ramp_factors[c] < 200) d = 2;
            rates.channels[c].period = 65536 / d;
        }
        // F stays far slower than the others: at the top of the ramp it has 2048 / 50 = 40 firings
        // a cycle.
        const std::uint32_t f = v >= 100 ? v / 50 : 2;
        rates.channels[sound_channel::f].period = 65536 / f;
        return;
    }
    // 16-bit arithmetic makes the phase wrap to 0 after 256 passes; the due points are then set
    // afresh, as they would otherwise lie beyond any phase.
    rates.phase = static_cast<std::uint16_t>(rates.phase + 256);
    if (rates.phase == 0) {
        for (auto& channel : rates.channels) channel.next = channel.period;
    }
    for (auto& channel : rates.channels) {
        // With period 1560 a channel fires at phase 1792, the first multiple of 256 above it, and
        // is next due at 3120. A changed period counts only from the next firing or wrap, because
        // next is not recomputed when the period changes.
        channel.fired = channel.next < rates.phase ? 1 : 0;
        if (channel.fired) channel.next += channel.period;
    }
}

void ostrel_car_sounds::record_impact(int slot, const vector3& u) {
    // Slots 0 to 3 are the car's corners and slot 4 its body contact; any other number is ignored.
    if (slot < 0 || slot >= static_cast<int>(impacts.size())) return;
    tvl::record_impact(impacts[static_cast<std::size_t>(slot)], u, now());
}

void ostrel_car_sounds::update_car_sounds(int engine_on, int warm_up_only) {
    const int viewed = race_globals.viewed_car.load();
    if (!valid_slot(viewed)) return;
    const car_state& v = car_states[static_cast<std::size_t>(viewed)];
    // Recorded before the interval test, so a short impact between two passes is still latched
    // when channel C next fires.
    for (int k = 0; k < 4; ++k) record_impact(k, v.corner_force[static_cast<std::size_t>(k)]);
    record_impact(4, v.contact_force);

    const std::int64_t t = now();
    // A zero time means that no pass has been made yet, so the first call goes through.
    if (last_pass_ms != 0 && t - last_pass_ms < pass_interval_ms) return;
    last_pass_ms = t;

    const bool demo = race_globals.demo_race_active.load() != 0;
    const vector3 listener = demo ? facts.attract_camera_position : v.view_position;
    const auto& o = v.view_orientation;
    // The orientation's entries are scaled to fill the 16-bit range without leaving it; the
    // velocity below needs only a common factor, since a heading depends on the ratio.
    body_heading_ = heading_of(o[0] * 16384.0f, o[3] * 16384.0f);
    velocity_heading_ = heading_of(v.view_velocity[0] * 2.56f, v.view_velocity[1] * 2.56f);
    speed_word_ = static_cast<std::uint16_t>(std::abs(static_cast<std::int32_t>(v.speedometer)));
    // Sets the fired flags that all the tests below read.
    update_sound_rates(2);

    const bool warm = warm_up_only != 0;
    const bool silent = v.crashed != 0 || engine_on == 0;
    if (!warm && rates.channels[sound_channel::c].fired) impacts_and_scrapes(viewed, silent);
    // Runs in warm-up as well, because a crashed car or a stopped engine must still silence its
    // voices; otherwise road_sounds returns early then.
    if (rates.channels[sound_channel::b].fired) road_sounds(viewed, silent, warm);
    if (!warm && rates.channels[sound_channel::a].fired) engine(viewed);
    if (!warm && rates.channels[sound_channel::f].fired &&
        t - race_globals.timer.start_ms.load() > positional_delay_ms) {
        positional_sounds(listener);
    }
    if (!warm && rates.channels[sound_channel::e].fired) other_engines(viewed, engine_on != 0, listener);
    if (!warm && rates.channels[sound_channel::d].fired) listener_command(viewed, listener);
    // Called in warm-up too, so the passes made there count towards the ramp.
    update_sound_rates(1);
}

void ostrel_car_sounds::stop_scrape() {
    // Either a state or a start time is enough for the stop to be sent; with both at zero the call
    // does nothing and may be repeated freely.
    if (scrape_state != 0 || scrape_start_ms != 0) queue({car_sound_word::scrape_stop, 0, 0});
    scrape_state = 0;
    scrape_start_ms = 0;
}

// States 1 to 3 are a new scrape on the right, the left or both sides; 4 to 6 are the same sides
// held. A new one sends the start and a rattle, a held one just the hold word, and state 0 sends
// nothing.
void ostrel_car_sounds::play_scrape(std::int16_t state) {
    const bool right = state == 1 || state == 3 || state == 4 || state == 6;
    const bool left = state == 2 || state == 3 || state == 5 || state == 6;
    if (state >= 1 && state <= 3) {
        if (right) {
            queue({car_sound_word::scrape_start, 0x80, 0xA5});
            queue({car_sound_word::hit_rattle, 0x80, 0xA5});
        }
        if (left) {
            queue({car_sound_word::scrape_start, 0x180, 0xA5});
            queue({car_sound_word::hit_rattle, 0x180, 0xA5});
        }
    } else if (state >= 4) {
        if (right) queue({car_sound_word::scrape_hold, 0x80, 0xA5});
        if (left) queue({car_sound_word::scrape_hold, 0x180, 0xA5});
    }
}

// Takes the strongest claim first: wheel impacts, then body contact, then scraping. Any impact
// that sounds ends a running scrape. Bumps are handled after these, whichever was chosen.
void ostrel_car_sounds::impacts_and_scrapes(int viewed, bool silent) {
    car_state& v = car_states[static_cast<std::size_t>(viewed)];
    const std::int64_t t = now();
    if (silent) {
        // Impacts latched while the car is silent are dropped, so they do not sound when it comes
        // back.
        impacts = {};
        stop_scrape();
        return;
    }
    float strongest = 0.0f;
    for (int k = 0; k < 4; ++k) {
        if (impacts[static_cast<std::size_t>(k)].latched) strongest = std::max(strongest, impacts[static_cast<std::size_t>(k)].magnitude);
    }
    unsigned mask = 0;
    for (unsigned k = 0; k < 4; ++k) {
        impact_slot& s = impacts[k];
        if (!s.latched) continue;
        // Corners above half the strongest share in the direction: with 20000, 12000 and 8000 the
        // first two set their bits and the third does not.
        if (s.magnitude > strongest * 0.5f) mask |= 1u << k;
        // Every taken latch is spent, weaker corners included.
        take_impact(s);
    }
    impact_slot& contact = impacts[4];
    if (mask != 0) {
        const std::uint16_t direction = wheel_impact_directions[mask];
        // A hundredth of the force within 150 to 235, so 20000 gives 200.
        const auto level = static_cast<std::uint16_t>(std::clamp(strongest * 0.01f, 150.0f, 235.0f));
        // A hit within 1001 ms of a hard one is sent as soft and clears the time, so the hit after
        // it is hard again.
        if (hard_hit_ms == 0 || t - hard_hit_ms >= hard_hit_interval_ms) {
            const auto quieter = static_cast<std::int8_t>(static_cast<std::int32_t>(level * 0.8f));
            queue({car_sound_word::hard_hit, word_of(quieter), direction});
            queue({car_sound_word::hit_rattle, level, direction});
            hard_hit_ms = t;
        } else {
            queue({car_sound_word::soft_hit, level, direction});
            queue({car_sound_word::hit_rattle, level, direction});
            hard_hit_ms = 0;
        }
        stop_scrape();
    } else if (contact.latched) {
        const vector3 u = contact.vector;
        const float m = std::max({std::fabs(u[0]), std::fabs(u[1]), std::fabs(u[2])});
        unsigned body = 0;
        // A component counts when it exceeds half the largest. For (-250000, 200000, 10000) the
        // first adds 1 and the second 8, giving direction 9 at level 250.
        if (std::fabs(u[0]) > m * 0.5f) body += u[0] < 0.0f ? 1 : 2;
        if (std::fabs(u[1]) > m * 0.5f) body += u[1] >= 0.0f ? 8 : 4;
        if (std::fabs(u[2]) > m * 0.5f) body += 1;
        take_impact(contact);
        // A contact without any force has no direction and makes no sound; it leaves a running
        // scrape alone.
        if (body != 0) {
            const auto level = static_cast<std::uint16_t>(std::clamp(m * 0.001f, 190.0f, 255.0f));
            const std::uint16_t direction = body_impact_directions[body & 15];
            queue({car_sound_word::soft_hit, level, direction});
            queue({car_sound_word::hit_rattle, level, direction});
            stop_scrape();
        }
    } else if (v.speed <= 20.0f) {
        stop_scrape();
    } else {
        std::int16_t sides = 0;
        // A side scrapes only when both of its corners feel a lateral force; the sum, 0 to 3, is
        // used directly as the scrape state.
        if (v.corner_force[0][1] != 0.0f && v.corner_force[2][1] != 0.0f) sides += 1;
        if (v.corner_force[1][1] != 0.0f && v.corner_force[3][1] != 0.0f) sides += 2;
        if (scrape_state >= 1 && scrape_state <= 3) {
            if (sides == 0) {
                // A scrape lasting more than 100 ms moves from its start state to the held one, 3
                // higher, and the hold word is sent once. The sides stay those it began with, even
                // if others touch later.
                stop_scrape();
            } else if (t - scrape_start_ms > scrape_hold_ms) {
                scrape_state = static_cast<std::int16_t>(scrape_state + 3);
                play_scrape(scrape_state);
            }
        } else if (scrape_state >= 4) {
            if (sides == 0) stop_scrape();
        } else {
            // With no side touching, the state remains 0 and play_scrape stays silent.
            scrape_start_ms = t;
            scrape_state = sides;
            play_scrape(scrape_state);
        }
    }

    // Bumps: a level that falls is followed silently, one that rises sounds.
    if (v.bump_level < v.bump_level_ack) {
        v.bump_level_ack = v.bump_level;
    } else if (v.bump_level > v.bump_level_ack) {
        // Acknowledged at once, so a level sounds once however long it lasts; a rise from 1 to 3
        // plays just the sound of 3.
        v.bump_level_ack = v.bump_level;
        const auto sound = word_of(v.bump_sound);
        switch (v.bump_level) {
        case 3:
            queue({car_sound_word::bump_big, 0x8C, sound});
            queue({car_sound_word::hit_rattle, 0x8C, sound});
            break;
        case 2:
            queue({car_sound_word::bump_medium});
            queue({car_sound_word::hit_rattle, 0x8C, sound});
            break;
        case 1: queue({car_sound_word::bump_small, 0xFF, sound}); break;
        default: break;
        }
    }
}

// Turns off the voice that carries the present surface but leaves surface_voice as it is; the
// caller sets the new one.
void ostrel_car_sounds::stop_surface_voice() {
    switch (surface_voice) {
    case surface_voice_id::voice4: output->voice(4, 0, 0); break;
    case surface_voice_id::voice5: output->voice(5, 0, 0); break;
    case surface_voice_id::voice7: output->voice(7, 0, 0); break;
    default: break;
    }
}

// Keeps one surface voice (4, 5 or 7) sounding along with voice 6, and then updates the viewed
// car's tyres. Which voice was last used is remembered, so that a change of surface first turns
// the old one off.
void ostrel_car_sounds::road_sounds(int viewed, bool silent, bool warm_up_only) {
    car_state& v = car_states[static_cast<std::size_t>(viewed)];
    if (silent) {
        surface_voice = surface_voice_id::none;
        surface_volume = 0;
        surface_parameter = {};
        for (std::uint8_t channel : {5, 4, 7, 6}) output->voice(channel, 0, 0);
        silence_tire_voices(viewed);
        return;
    }
    if (warm_up_only) return;
    // The launch state is a handshake: 1 asks for the start sound and becomes 2, 3 asks for the
    // end sound and goes back to 0, so each sounds once.
    if (v.launch_state == 3) {
        queue({car_sound_word::launch_end});
        v.launch_state = 0;
    } else if (v.launch_state == 1) {
        queue({car_sound_word::launch_start});
        v.launch_state = 2;
    }
    // Both of these wheels must be on kind 6 for the road to fall silent; update_tire_sounds
    // already stops the tyres when one is.
    if (v.surface_kind[0] == 6 && v.surface_kind[2] == 6) {
        stop_surface_voice();
        output->voice(6, 0x400, 0);
        surface_voice = surface_voice_id::none;
        silence_tire_voices(viewed);
        return;
    }
    const std::uint32_t squared = facts.squared_speed;
    // Volume follows the squared speed: 102400 gives 100 here and 400 for loud. The voice is mute
    // unless the speedometer is above zero.
    output->voice(6, 0x400, v.speedometer > 0.0f ? static_cast<std::int16_t>(std::min<std::uint32_t>(336, squared >> 10)) : 0);
    const float s = std::fabs(v.speedometer);
    const auto loud = static_cast<std::int16_t>(std::min<std::uint32_t>(896, squared >> 8));
    const auto pitch = static_cast<std::uint16_t>(std::clamp(s, 256.0f, 1023.0f));
    // Kind 1 wins when the two wheels stand on different surfaces, then kind 2; the last branch
    // takes everything else.
    if (v.surface_kind[0] == 1 || v.surface_kind[2] == 1) {
        if (surface_voice == surface_voice_id::voice7 || surface_voice == surface_voice_id::voice4) stop_surface_voice();
        // This surface follows the speed itself rather than its square: 200 gives volume 300 and
        // pitch 400.
        surface_volume = static_cast<std::int16_t>(std::clamp(1.5f * s, 0.0f, 896.0f));
        output->voice(5, static_cast<std::uint16_t>(std::clamp(2.0f * s, 256.0f, 1023.0f)), surface_volume);
        surface_voice = surface_voice_id::voice5;
    } else if (v.surface_kind[0] == 2 || v.surface_kind[2] == 2) {
        if (surface_voice == surface_voice_id::voice4 || surface_voice == surface_voice_id::voice5) stop_surface_voice();
        // Sent on the change to this surface, not while staying on it; it has to be tested before
        // surface_voice is set below.
        if (surface_voice != surface_voice_id::voice7) queue({car_sound_word::gravel_enter});
        surface_volume = loud;
        output->voice(7, pitch, loud);
        surface_voice = surface_voice_id::voice7;
    } else {
        if (surface_voice == surface_voice_id::voice7 || surface_voice == surface_voice_id::voice5) stop_surface_voice();
        surface_volume = loud;
        output->voice(4, pitch, loud);
        surface_voice = surface_voice_id::voice4;
    }
    // Low byte first.
    surface_parameter = {static_cast<std::uint8_t>(pitch & 0xFF), static_cast<std::uint8_t>(pitch >> 8)};
    update_tire_sounds(viewed);
}

void ostrel_car_sounds::engine(int viewed) {
    const car_state& v = car_states[static_cast<std::size_t>(viewed)];
    if (race_globals.demo_race_active.load() == 0) {
        // The mask keeps the index within the table's four entries.
        const std::uint16_t command = player_engine_commands[facts.engine_sound_index & 3];
        if (facts.race_time_out) {
            queue({command, 0, 0});
        } else {
            const int revs = std::min(std::abs(static_cast<int>(v.tachometer)), 9000) >> tachometer_shift;
            queue({command, word_of(revs), word_of(static_cast<std::int32_t>(v.engine_torque) & 0x7FFF)});
        }
    }
    const player_race_state& published = player_race_states[static_cast<std::size_t>(viewed)];
    if (v.car_status == -1) {
        surface_class_latch = published.surface_class;
        const std::uint16_t value = published.published_surface_value;
        // The low six bits are ignored, so a change in them alone sends nothing.
        if ((value & 0xFFC0) != last_surface_value) {
            last_surface_value = static_cast<std::uint16_t>(value & 0xFFC0);
            const std::uint16_t inverse = static_cast<std::uint16_t>(~value);
            // Bit 0x2000 switches this gain on and the inverse of bits 8 and 9 sets its size in
            // steps of 0xAAA: 0x2100 has inverse bits 2, giving 0x1554. The second gain works the
            // same way with bit 0x1000 and bits 6 and 7.
            const std::uint16_t first = (value & 0x2000) ? static_cast<std::uint16_t>(((inverse >> 8) & 3) * 0xAAA) : 0;
            const std::uint16_t second = (value & 0x1000) ? static_cast<std::uint16_t>(((inverse >> 6) & 3) * 0xAAA) : 0;
            const bool swap = facts.stereo_swap != 0;
            // The command table takes two arguments for this command: the two
            // side gains the engine-sound node sets its reverb targets from.
            queue({car_sound_word::environment, swap ? second : first, swap ? first : second});
        }
    } else if (surface_class_latch != 0) {
        // Clears the latch, so the reset goes out once and not on every firing.
        send_reset_sound_commands();
    }
}

void ostrel_car_sounds::positional_sounds(const vector3& listener) {
    // The listener in the tables' drawing axes; the tables are laid out for
    // the mirrored track, so the lateral axis flips on a plain one.
    const bool mirrored = race_globals.mirrored_track.load() != 0;
    const double lx = mirrored ? listener[1] : -listener[1];
    const double ly = -listener[2];
    const double lz = listener[0];
    // Worked in double, since the squares of such coordinates can exceed 32 bits.
    auto distance_squared = [&](double x, double y, double z) {
        return (x - lx) * (x - lx) + (y - ly) * (y - ly) + (z - lz) * (z - lz);
    };
    const bool last_lap = last_lap_marker_flag.load() != 0;
    for (std::int16_t i = 0; i < ambient_count; ++i) {
        ambient_entry& entry = ambients[static_cast<std::size_t>(i)];
        const ambient_sound& a = ambient_sound_table[entry.table_index];
        const bool inside = distance_squared(a.x, a.y, a.z) < static_cast<double>(a.radius_squared);
        if (!inside || last_lap) {
            // Stopping frees a place that a later entry in this same loop may take. Sounds already
            // playing keep their places; a nearer one does not push them out, but starts on a
            // later pass when a place is free.
            if (entry.active) {
                output->send(a.stop_word);
                entry.active = 0;
                --active_positional;
            }
        } else if (!entry.active && active_positional < max_positional) {
            output->send(a.start_word);
            entry.active = 1;
            ++active_positional;
        }
    }
    // Emitters end with the race in any of these ways, while the ambient sounds above look only at
    // the last-lap flag.
    const bool race_over = facts.race_time_out || facts.race_aborted || facts.player_finished || last_lap;
    const auto count = std::clamp<std::int16_t>(emitter_count, 0, static_cast<std::int16_t>(emitters.size()));
    for (std::int16_t i = 0; i < count; ++i) {
        sound_emitter& e = emitters[static_cast<std::size_t>(i)];
        const bool inside = distance_squared(e.x, e.y, e.z) < static_cast<double>(e.radius_squared);
        if (e.active) {
            if (!inside || race_over) {
                queue({car_sound_word::silence, static_cast<std::uint16_t>(e.channel << 7)});
                e.active = 0;
                --active_positional;
            }
        } else if (inside && !race_over && active_positional < max_positional) {
            // The second word holds the channel above seven set bits: channel 5 gives 0x2FF.
            // Positions are sent at three tenths, so 1000 becomes 300.
            queue({e.sound_word, static_cast<std::uint16_t>((e.channel << 7) | 0x7F), word_of(e.x * 3 / 10),
                   word_of(e.z * 3 / 10)});
            e.active = 1;
            ++active_positional;
        }
    }
}

// Gives the engine voices to the nearest cars in range, up to engine_voice_limit, and sends a
// fresh command for each at every firing. A car that drops out, for distance or any other reason,
// is silenced once, as stop also clears its state.
void ostrel_car_sounds::other_engines(int viewed, bool engine_on, const vector3& listener) {
    auto stop = [&](std::size_t slot) {
        queue({car_sound_word::silence, static_cast<std::uint16_t>(engine_voice_channel[slot] << 7)});
        engine_voice_state[slot] = 0;
    };
    if (!engine_on) {
        for (std::size_t slot = 0; slot < sound_player_slots; ++slot) {
            if (engine_voice_state[slot] != 0) stop(slot);
        }
        return;
    }
    const bool demo = race_globals.demo_race_active.load() != 0;
    struct candidate {
        float distance_squared;
        std::size_t slot;
    };
    std::array<candidate, sound_player_slots> near{};
    std::size_t found = 0;
    for (std::size_t slot = 0; slot < sound_player_slots; ++slot) {
        const car_state& c = car_states[slot];
        if (!c.joined || c.respawning || c.crashed || c.car_status != -1) continue;
        // The viewed car has its own engine command, except in the demo, where engine() sends none
        // and it is treated like the others.
        if (static_cast<int>(slot) == viewed && !demo) continue;
        const float dx = c.view_position[0] - listener[0];
        const float dy = c.view_position[1] - listener[1];
        // (A position that is not a number is in no range.)
        if (!(std::fabs(dx) < other_engine_range) || !(std::fabs(dy) < other_engine_range)) continue;
        near[found++] = {dx * dx + dy * dy, slot};
    }
    // Nearest first, equal distances in slot order; std::sort, unlike
    // stable_sort, takes no heap buffer on the simulation thread.
    std::sort(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(found),
              [](const candidate& a, const candidate& b) {
                  return a.distance_squared != b.distance_squared ? a.distance_squared < b.distance_squared
                                                                  : a.slot < b.slot;
              });
    const std::size_t limit = static_cast<std::size_t>(std::clamp<std::int16_t>(engine_voice_limit, 0, sound_player_slots));
    std::array<bool, sound_player_slots> chosen{};
    // With a limit of 2 and cars at 100, 300 and 500, the third is left unchosen even though it is
    // in range.
    for (std::size_t i = 0; i < std::min(found, limit); ++i) chosen[near[i].slot] = true;
    // Stops go out before the new commands, so a voice is given up before another car's is
    // requested.
    for (std::size_t slot = 0; slot < sound_player_slots; ++slot) {
        if (!chosen[slot] && engine_voice_state[slot] != 0) stop(slot);
    }
    for (std::size_t slot = 0; slot < sound_player_slots; ++slot) {
        if (!chosen[slot]) continue;
        engine_voice_state[slot] = 1;
        const car_state& c = car_states[slot];
        // A torque of -1 is sent as 0; masked, it would become 0x7FFF, the largest value.
        const std::int32_t torque = c.engine_torque == -1.0f ? 0 : static_cast<std::int32_t>(c.engine_torque);
        const std::int32_t y = board_units(c.view_position[1]);
        const std::int32_t x = board_units(c.view_position[0]);
        const float horizontal = std::sqrt(c.view_velocity[0] * c.view_velocity[0] + c.view_velocity[1] * c.view_velocity[1]);
        const auto speed = static_cast<std::int32_t>(std::sqrt((horizontal * 0.64f) * (horizontal * 0.64f)));
        const std::uint16_t heading = heading_of(c.view_velocity[0] * 2.56f, c.view_velocity[1] * 2.56f);
        // A coordinate is split into a part above its low seven bits and those bits themselves,
        // with y and x sharing one word for the latter: 12.0 is 460 units, sent as 3 and 76. The
        // shift rounds down, so negative positions join up again too.
        queue({other_engine_command, word_of((c.tachometer >> tachometer_shift) & 0x7FFF), word_of(torque & 0x7FFF),
               static_cast<std::uint16_t>(engine_voice_channel[slot] << 7), word_of(y >> 7), word_of(x >> 7),
               word_of(((y & 0x7F) << 8) | (x & 0x7F)), word_of(speed * 447 / 120),
               static_cast<std::uint16_t>(heading >> 7)});
        engine_voice_state[slot] = 2;
    }
}

void ostrel_car_sounds::listener_command(int viewed, const vector3& listener) {
    (void)viewed;
    const std::int32_t x = board_units(listener[0]);
    const std::int32_t y = board_units(listener[1]);
    // Splits the position just as other_engines does, so listener and cars are in the same units.
    // Speed and headings were worked out at the start of this pass.
    queue({car_sound_word::listener, word_of(y >> 7), word_of(x >> 7), word_of(((y & 0x7F) << 8) | (x & 0x7F)),
           word_of(speed_word_ * 447 / 120), static_cast<std::uint16_t>(velocity_heading_ >> 7),
           static_cast<std::uint16_t>(body_heading_ >> 7)});
}

// Works out tyre sounds, damage bits and wheel marks for a car. Any car gets the bits and marks,
// but only the viewed one is heard. The bits are rebuilt on each call: cleared first, then set
// again by the sources that are loud enough.
void ostrel_car_sounds::update_tire_sounds(int player_slot) {
    if (!valid_slot(player_slot)) return;
    const auto p = static_cast<std::size_t>(player_slot);
    car_state& c = car_states[p];
    const bool off = c.surface_kind[0] == 6 || c.surface_kind[2] == 6;
    const bool rough = c.surface_kind[0] == 1 || c.surface_kind[0] == 2 || c.surface_kind[2] == 1 || c.surface_kind[2] == 2;
    // On rough ground at 10 or below the bits are cleared too, though the tyres stay silent either
    // way.
    if (c.speedometer > 10.0f && rough) {
        c.damage |= rough_damage_bits;
    } else {
        c.damage &= ~tyre_damage_bits;
    }
    if (off || rough || facts.race_time_out) {
        silence_tire_voices(player_slot);
        // Must follow the silencing, which sets these marks to zero.
        if (rough) smoke_marks[p] = {255, 255, 255, 255};
        return;
    }
    const bool viewed = is_viewed(player_slot);
    const bool audible = viewed && (race_globals.demo_race_active.load() == 0 || race_globals.demo_sound_enabled.load() != 0);
    // In the order of tyre_sources. The first two take the greater lateral force of wheels 1 and 3
    // and of 0 and 2; the last adds up its two wheels instead.
    const std::array<float, 4> measures = {
        std::max(c.wheel[1].lateral_force, c.wheel[3].lateral_force),
        std::max(c.wheel[0].lateral_force, c.wheel[2].lateral_force),
        std::max(c.wheel[0].longitudinal_force, c.wheel[1].longitudinal_force),
        c.wheel[2].longitudinal_force + c.wheel[3].longitudinal_force,
    };
    for (std::size_t s = 0; s < tyre_source_count; ++s) {
        const tyre_source& src = tyre_sources[s];
        tyre_voice& voice = tyre_voices[p][s];
        auto marks = [&] {
            const std::int32_t volume = voice.volume;
            const auto mark = [&](std::int16_t threshold) -> std::int16_t {
                // Rises from 0 at the threshold to 256 at volume 256: with a threshold of 128,
                // volume 192 gives 64 * 256 / 128 = 128.
                return static_cast<std::int16_t>((volume - threshold) * 256 / (256 - threshold));
            };
            const bool first = volume > src.threshold1;
            const bool second = volume > src.threshold2;
            if (first) c.damage |= src.bits1;
            if (second) c.damage |= src.bits2;
            for (std::uint8_t w : src.wheels) {
                // Written below the threshold as well, so that an old mark falls back to 0.
                skid_marks[p][w] = first ? mark(src.threshold1) : 0;
                smoke_marks[p][w] = second ? mark(src.threshold2) : 0;
            }
        };
        const float measure = measures[s];
        // Limited before the cast, as a float beyond the 32-bit range cannot be converted.
        const std::int32_t m0 = measure > 2e9f ? 2000000000 : measure < -2e9f ? -2000000000 : static_cast<std::int32_t>(measure);
        const auto& b = src.breakpoints;
        if (m0 < b[0]) {
            if (!voice.active) continue;
            marks();
            // Below the first breakpoint a sounding voice fades by 32 a call at its last pitch:
            // 100 goes to 68, 36, 4 and then 0, where it ends and its damage bits are cleared. The
            // marks are taken from the volume before the fall.
            voice.volume = static_cast<std::int16_t>(voice.volume - 32);
            if (voice.volume <= 0) {
                voice.active = 0;
                voice.volume = 0;
                c.damage &= ~(src.bits1 | src.bits2);
            }
            if (audible) output->voice(static_cast<std::uint8_t>(s), static_cast<std::uint16_t>(voice.pitch), voice.volume);
            continue;
        }
        voice.active = 1;
        // The drive wheels' source has falling breakpoints: it sounds at
        // full pitch from b0 on.
        const std::int32_t m = std::min(m0, b[4]);
        // Finds the segment the measure lies in, 0 to 3. The breakpoints at its two ends must
        // differ, because their distance is divided by below.
        std::size_t i = 0;
        while (i < 3 && b[i + 1] < m) ++i;
        const std::int32_t span = b[i + 1] - b[i];
        auto value = [&](std::int32_t low, std::int32_t high) {
            // Each segment covers a quarter of the output range. With breakpoints 0, 100, 200,
            // 300, 400 and a range of 0 to 256, a measure of 250 lies in segment 2: 128 + 160 -
            // 128 = 160.
            const std::int32_t step = (high - low) >> 2;
            return low + step * static_cast<std::int32_t>(i) + step * m / span - step * b[i] / span;
        };
        voice.pitch = static_cast<std::int16_t>(value(src.pitch_low, src.pitch_high));
        voice.volume = static_cast<std::int16_t>(value(src.volume_low, src.volume_high));
        if (audible) output->voice(static_cast<std::uint8_t>(s), static_cast<std::uint16_t>(voice.pitch), voice.volume);
        // Called after the new volume is set, so the marks match what is heard.
        marks();
    }
}

// Forgets the voices and marks of any car, but turns off the output's voices 0 to 3 only for the
// viewed one, since those belong to it alone.
void ostrel_car_sounds::silence_tire_voices(int player_slot) {
    if (!valid_slot(player_slot)) return;
    const auto p = static_cast<std::size_t>(player_slot);
    tyre_voices[p] = {};
    skid_marks[p] = {};
    smoke_marks[p] = {};
    if (is_viewed(player_slot)) {
        for (std::uint8_t s = 0; s < 4; ++s) output->voice(s, 0, 0);
    }
}

// Sets no engine level: it silences the surface voices and forgets impacts for the viewed car, and
// clears the tyres of whichever car is given.
void ostrel_car_sounds::set_engine_volumes(int player_slot) {
    if (!valid_slot(player_slot)) return;
    if (is_viewed(player_slot)) {
        for (std::uint8_t channel : {5, 4, 7, 6}) output->voice(channel, 0, 0);
        surface_voice = surface_voice_id::none;
        surface_volume = 0;
        surface_parameter = {};
        // The car starts again: no impact or scrape of before carries over,
        // and a scrape still sounding is stopped rather than forgotten.
        impacts = {};
        hard_hit_ms = 0;
        stop_scrape();
    }
    silence_tire_voices(player_slot);
}

void ostrel_car_sounds::play_object_impact_sound(std::int32_t model_index, const vector3& object_position,
                                                 int player_slot) {
    if (!valid_slot(player_slot) || !is_viewed(player_slot)) return;
    if (race_globals.demo_race_active.load() != 0 && race_globals.demo_sound_enabled.load() == 0) return;
    // Objects without a hit sound end here, before any geometry is worked out.
    const int hit = object_hit_index(model_index);
    if (hit < 0) return;
    const player_race_state& p = player_race_states[static_cast<std::size_t>(player_slot)];
    const vector3 d = {object_position[0] - p.position[0], object_position[1] - p.position[1],
                       object_position[2] - p.position[2]};
    // Into the player's frame: the transposed orientation (rows first).
    const auto& o = p.orientation;
    const float f = o[0] * d[0] + o[3] * d[1] + o[6] * d[2];
    const float s = o[2] * d[0] + o[5] * d[1] + o[8] * d[2];
    const float sum = f * f + s * s;
    unsigned mask = 0;
    // Closer than one unit the direction means little, so the mask stays 0 and the table's first
    // entry is used.
    if (sum > 1.0f) {
        // The square of the cosine of 22.5 degrees: a bit is set only when the object lies within
        // that angle of an axis. f = 3 and s = 1 give 9 against 8.5, so bit 4 is set; an object on
        // the diagonal sets none. Two bits cannot be set at once, as the share is above one half.
        constexpr float share = 0.8535534f;
        // Squaring loses the sign, so it is put back to tell the two ends of an axis apart.
        const float signed_s = s < 0.0f ? -s * s : s * s;
        const float signed_f = f < 0.0f ? -f * f : f * f;
        if (signed_s > share * sum) mask |= 1;
        if (signed_s < -share * sum) mask |= 2;
        if (signed_f > share * sum) mask |= 4;
        if (signed_f < -share * sum) mask |= 8;
    }
    const object_hit_sound& sound = object_hit_sounds[static_cast<std::size_t>(hit)];
    queue({sound.command, sound.level, body_impact_directions[mask]});
}

void ostrel_car_sounds::send_reset_sound_commands() {
    queue({car_sound_word::environment_reset, 6});
    queue({car_sound_word::environment, 0, 0});
    // engine() sends this reset only while the latch is set, so clearing it here also counts for
    // calls from elsewhere.
    surface_class_latch = 0;
}

// stop_scrape still sends its stop word if a scrape is running, so no sound is left hanging.
void ostrel_car_sounds::reset_impact_sounds() {
    impacts = {};
    stop_scrape();
    hard_hit_ms = 0;
}

ostrel_car_sounds& ostrel_car_sound_state() {
    // Built on the first call, which is also when the constructor asks for the sound output and
    // the game clock.
    static ostrel_car_sounds state;
    return state;
}

// These functions share the one object above, so impacts recorded through one are taken by the
// passes of another.
void update_sound_rates(int kind) { ostrel_car_sound_state().update_sound_rates(kind); }
void update_car_sounds(int engine_on, int warm_up_only) {
    ostrel_car_sound_state().update_car_sounds(engine_on, warm_up_only);
}
void record_impact(int slot, const vector3& vector) { ostrel_car_sound_state().record_impact(slot, vector); }
void update_tire_sounds(int player_slot) { ostrel_car_sound_state().update_tire_sounds(player_slot); }
void set_engine_volumes(int player_slot) { ostrel_car_sound_state().set_engine_volumes(player_slot); }
void silence_tire_voices(int player_slot) { ostrel_car_sound_state().silence_tire_voices(player_slot); }
void play_object_impact_sound(std::int32_t model_index, const vector3& object_position, int player_slot) {
    ostrel_car_sound_state().play_object_impact_sound(model_index, object_position, player_slot);
}
void send_reset_sound_commands() { ostrel_car_sound_state().send_reset_sound_commands(); }
void reset_impact_sounds() { ostrel_car_sound_state().reset_impact_sounds(); }

}  // namespace tvl
