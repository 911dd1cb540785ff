/*
 * Turns the followed car's state into sound calls, once per simulation period.
 * vennix_update_player_car_sounds gathers the inputs and calls update, which serves the engine
 * first, then records impacts, and at most every 11 ms runs a pass over hits, scrape and damage.
 * Within a pass a wheel hit goes before a body hit, and either one ends the scrape. The impact
 * slots, the scrape state and the time of the last soft hit carry over between periods, so the
 * order of these steps decides what is heard.
 */
#include "games/vennix/sound/player_car_sounds.h"

#include <algorithm>
#include <cmath>

#include "audio/vennix/sound_call_pool.h"
#include "games/vennix/sound/engine_sets.h"
#include "games/vennix/sound/sound_call_layer.h"
#include "games/vennix/sound/sound_system_bridge.h"
#include "runtime/car_state.h"
#include "runtime/race_globals.h"

namespace tvl {

const std::array<std::uint16_t, 16> body_hit_pan = {0, 0, 256, 0, 128, 64, 192, 128, 384, 448, 320, 384, 0, 0, 256, 0};
const std::array<std::uint16_t, 16> wheel_hit_pan = {0, 64, 448, 0, 192, 128, 0, 64, 320, 0, 384, 448, 256, 192, 320, 0};

namespace {

constexpr std::int64_t hit_pass_ms = 11;
constexpr std::int64_t soft_hit_window_ms = 1001;
constexpr std::int64_t scrape_hold_ms = 101;
constexpr float scrape_speed = 20.0f;
constexpr std::uint8_t wind_engine_kind = 4;
constexpr std::int32_t wind_cue = 0x84F;
constexpr std::uint8_t wind_priority = 0x80;
constexpr float wind_full_mph = 190.0f;

namespace cue {
constexpr std::int32_t soft_hit = 6;
constexpr std::int32_t scrape_start = 7;
constexpr std::int32_t hard_hit = 8;
constexpr std::int32_t light_damage = 9;
constexpr std::int32_t heavy_damage = 10;
constexpr std::int32_t continuous_scrape = 0x80E;
constexpr std::int32_t stop_continuous = 0x800E;
constexpr std::int32_t rattle = 0x12;
constexpr std::int32_t damage_speech = 0x13;
}  // namespace cue

constexpr std::uint8_t scrape_level = 0xA5;
constexpr std::uint8_t damage_level_byte = 0x8C;
// Pan positions of the scrape by its side state 1-3 (and 4-6).
constexpr std::array<std::uint16_t, 3> scrape_pan = {0x80, 0x180, 0};

std::int32_t truncated(float value, std::int32_t low, std::int32_t high) {
    // The negated test sends NaN to the low bound, and both bounds are applied before the cast
    // because converting an out-of-range float to an integer is undefined.
    if (!(value > static_cast<float>(low))) return low;
    if (value >= static_cast<float>(high)) return high;
    return static_cast<std::int32_t>(value);
}

}  // namespace

void player_car_sounds::update(const followed_car_sound_input& car, const player_car_sound_switches& switches,
                               std::int64_t now_ms) {
    const bool demo = race_globals.demo_race_active.load() != 0;
    // The demo race skips the engine step altogether. Otherwise an engine that fails to start ends
    // the period here, before any impact is recorded.
    if (!demo && !update_engine(car, switches)) return;
    if (demo && race_globals.demo_sound_enabled.load() == 0) return;

    // Impacts are handed to the slots ahead of the time gate, so those of a period without a pass
    // are not passed over.
    for (std::size_t k = 0; k < 4; ++k) record_impact(impacts[k], car.wheel_impacts[k], now_ms);
    record_impact(impacts[4], car.body_impact, now_ms);
    if (now_ms - last_car_sound_ms < hit_pass_ms) return;

    if (car.engine_word < 0 && car.crashed == 0) {
        // A wheel hit is fresh unless a soft one sounded within the last 1000 ms. After a soft hit
        // at 5000, one at 5600 plays hard and clears the time, so the next is soft again; without
        // it, 6001 would be fresh.
        bool fresh = true;
        if (last_hit_ms != 0) {
            if (now_ms - last_hit_ms < soft_hit_window_ms) {
                fresh = false;
            } else {
                last_hit_ms = 0;
            }
        }
        // When a wheel hit plays, play_body_hit is not called at all, so a latched body impact
        // stays in its slot for a later pass.
        if (play_wheel_hit(now_ms, fresh) || play_body_hit()) {
            end_scrape();
        } else {
            update_scrape(car, now_ms);
        }
        play_damage_cues(car);
    } else {
        // Drops what was latched, so that old hits do not sound once the engine runs again or the
        // crash is over.
        impacts = {};
        end_scrape();
        last_hit_ms = 0;
    }
    last_car_sound_ms = now_ms;
}

void player_car_sounds::reset() {
    last_car_sound_ms = 0;
    last_hit_ms = 0;
    scrape_state = 0;
    scrape_start_ms = 0;
    wind_call = 0;
    previous_damage_level = 0;
    impacts = {};
}

bool player_car_sounds::update_engine(const followed_car_sound_input& car, const player_car_sound_switches& switches) {
    engine_layers& set = engine_.player_engine;
    const bool wind = switches.engine_kind == wind_engine_kind;
    if (car.engine_word >= 0) {
        if (!switches.engine_sounds_suppressed && set.running) {
            engine_.stop_engine_layers(0);
            if (wind) {
                if (sound_call* call = calls_.find(wind_call)) {
                    calls_.touch(*call);
                    calls_.release(*call, true);
                }
                wind_call = 0;
            }
        }
        // A stopped engine is no failure: update must go on, as its later branch clears the
        // impacts and ends the scrape.
        return true;
    }
    // The engine speed drives the layers' pitch and the load their load
    // curves, as the layered engine's own start takes them.
    const std::int32_t speed = switches.paused ? 0 : truncated(car.engine_speed, -32767, 32767);
    // A load of 10000 becomes 7000, while 20000 would be 14000 and is held at 9000.
    const std::int32_t load =
        switches.paused ? 0 : std::min(static_cast<std::int32_t>(static_cast<float>(car.engine_load) * 0.7f), 9000);
    // The layered engine is only driven while car 0 is the one in view.
    if (switches.engine_sounds_suppressed || race_globals.viewed_car.load() != 0) return true;
    if (wind) update_wind(car.road_speed_mph);
    const auto load_word = static_cast<std::uint16_t>(load);
    // The first period starts the layers, and a result of 0 counts as success; later periods only
    // send new inputs to the running set.
    if (!set.running) return engine_.update_player_engine_sound(speed, load_word) == 0;

    engine_.set_player_engine_inputs(speed, load_word);
    engine_.send_engine_layers(set);
    return true;
}

void player_car_sounds::update_wind(float road_speed_mph) {
    const float x = road_speed_mph * (1.0f / wind_full_mph);
    // 95 mph is half of full speed and gives 63. The floor of 31 is what a quarter would truncate
    // to, so the level does not jump where the floor ends.
    const std::uint8_t level = x >= 1.0f ? 127 : x < 0.25f ? 31 : static_cast<std::uint8_t>(x * 127.0f);
    if (sound_call* call = calls_.find(wind_call)) {
        calls_.touch(*call);
        calls_.update(*call, level, level, 127, 255, 1.0f);
        return;
    }
    // Reached when the pool no longer finds the call; the new id is kept so that the next period
    // updates this call and does not start another.
    wind_call = calls_.start_sound_call(wind_cue, level, level, 127, 255, wind_priority, 1.0f);
}

bool player_car_sounds::play_wheel_hit(std::int64_t now_ms, bool fresh) {
    float strongest = 0.0f;
    for (std::size_t k = 0; k < 4; ++k) {
        if (impacts[k].latched) strongest = std::max(strongest, impacts[k].magnitude);
    }
    unsigned mask = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        if (!impacts[k].latched) continue;
        // Only wheels above half the strongest hit shape the pan, but every latched slot is taken,
        // so a weaker hit is used up and not played later. Magnitudes of 20000, 12000 and 8000 on
        // wheels 0 to 2 give mask 3 and level 200, or 160 for the soft cue.
        if (impacts[k].magnitude > strongest * 0.5f) mask |= 1u << k;
        take_impact(impacts[k]);
    }
    if (mask == 0) return false;
    const auto level = static_cast<std::uint8_t>(std::clamp(strongest * 0.01f, 150.0f, 235.0f));
    const std::uint16_t pan = wheel_hit_pan[mask];
    if (fresh) {
        calls_.play_panned_cue(cue::soft_hit, pan, static_cast<std::uint8_t>(static_cast<float>(level) * 0.8f));
        calls_.play_panned_cue(cue::rattle, pan, level);
        last_hit_ms = now_ms;
    } else {
        calls_.play_panned_cue(cue::hard_hit, pan, level);
        calls_.play_panned_cue(cue::rattle, pan, level);
        last_hit_ms = 0;
    }
    return true;
}

bool player_car_sounds::play_body_hit() {
    impact_slot& body = impacts[4];
    if (!body.latched) return false;
    // Copied out because the third component is still read after the slot has been taken.
    const vector3 u = body.vector;
    const float m = std::max({std::fabs(u[0]), std::fabs(u[1]), std::fabs(u[2])});
    unsigned mask = 0;
    // Each axis counts only above half the largest component. For (-200000, 150000, 0) the mask is
    // 1 + 8 = 9, which selects pan 448, and the level is 200.
    if (std::fabs(u[0]) > m * 0.5f) mask = u[0] < 0.0f ? 1 : 2;
    if (std::fabs(u[1]) > m * 0.5f) mask += u[1] >= 0.0f ? 8 : 4;
    take_impact(body);
    if (std::fabs(u[2]) > m * 0.5f) mask += 1;
    // Only a zero vector gets here with no direction, as otherwise the largest component exceeds
    // half of itself.
    if (mask == 0) return false;
    const auto level = static_cast<std::uint8_t>(std::clamp(m * 0.001f, 190.0f, 255.0f));
    const std::uint16_t pan = body_hit_pan[mask & 15];
    calls_.play_panned_cue(cue::hard_hit, pan, level);
    calls_.play_panned_cue(cue::rattle, pan, level);
    return true;
}

void player_car_sounds::update_scrape(const followed_car_sound_input& car, std::int64_t now_ms) {
    if (car.speed <= scrape_speed) {
        end_scrape();
        return;
    }
    const auto& w = car.wheel_impacts;
    std::int16_t contacts = 0;
    // A side touches only when both of its wheels report a force: wheels 0 and 2 add 1, wheels 1
    // and 3 add 2, so 3 means both sides.
    if (w[0][1] != 0.0f && w[2][1] != 0.0f) contacts += 1;
    if (w[1][1] != 0.0f && w[3][1] != 0.0f) contacts += 2;
    if (scrape_state >= 1 && scrape_state <= 3) {
        if (contacts == 0) {
            end_scrape();
        } else if (now_ms - scrape_start_ms >= scrape_hold_ms) {
            // Adding 3 keeps the side: a scrape begun at 1000 in state 2 moves to state 5 at 1101
            // and uses the same pan entry. The side stays as it began even if the contacts change.
            scrape_state = static_cast<std::int16_t>(scrape_state + 3);
            play_scrape(scrape_state);
        }
    } else if (scrape_state >= 4) {
        if (contacts == 0) end_scrape();
    } else {
        // With no contacts the state remains 0, for which play_scrape sends nothing.
        scrape_start_ms = now_ms;
        scrape_state = contacts;
        play_scrape(scrape_state);
    }
}

void player_car_sounds::play_scrape(std::int16_t state) {
    if (state >= 1 && state <= 3) {
        const std::uint16_t pan = scrape_pan[static_cast<std::size_t>(state - 1)];
        calls_.play_panned_cue(cue::scrape_start, pan, scrape_level);
        calls_.play_panned_cue(cue::rattle, pan, scrape_level);
    } else if (state >= 4 && state <= 6) {
        calls_.play_panned_cue(cue::continuous_scrape, scrape_pan[static_cast<std::size_t>(state - 4)], scrape_level);
    }
}

void player_car_sounds::end_scrape() {
    // The stop form ends the continuous call when one runs, and forgets it.
    if (scrape_state != 0 || scrape_start_ms != 0) calls_.play_panned_cue(cue::stop_continuous, 0, 0);
    scrape_state = 0;
    scrape_start_ms = 0;
}

void player_car_sounds::play_damage_cues(const followed_car_sound_input& car) {
    const std::int32_t level = car.damage_level;
    // Following the level down lets a later rise sound again: levels 2, 1, 2 play the cue twice,
    // 2, 2 only once. A jump from 0 to 3 plays the cues of level 3 alone.
    if (previous_damage_level > level) previous_damage_level = level;
    if (previous_damage_level >= level) return;
    previous_damage_level = level;
    switch (level) {
    case 3:
        calls_.play_panned_cue(cue::heavy_damage, car.pan_word, damage_level_byte);
        calls_.play_panned_cue(cue::rattle, car.pan_word, damage_level_byte);
        break;
    case 2:
        calls_.request_sound_cue(cue::damage_speech);
        calls_.play_panned_cue(cue::rattle, car.pan_word, damage_level_byte);
        break;
    case 1: calls_.play_panned_cue(cue::light_damage, car.pan_word, 0xFF); break;
    default: break;
    }
}

void vennix_update_player_car_sounds(std::int64_t now_ms) {
    vennix_sound_connection* sound = vennix_sound();
    if (sound == nullptr) return;
    const int viewed = race_globals.viewed_car.load();
    // Both ends are checked because the value is used as an index into car_states just below.
    if (viewed < 0 || viewed >= static_cast<int>(race_cars_used)) return;
    const car_state& v = car_states[static_cast<std::size_t>(viewed)];
    followed_car_sound_input car;
    car.engine_word = vennix_followed_car_words.engine_word;
    car.engine_speed = v.engine_speed;
    car.engine_load = vennix_followed_car_words.engine_load;
    car.road_speed_mph = v.speedometer;
    car.speed = v.speed;
    car.wheel_impacts = v.corner_force;
    car.body_impact = v.contact_force;
    car.crashed = v.crashed;
    car.damage_level = vennix_followed_car_words.damage_level;
    car.pan_word = vennix_followed_car_words.pan_word;
    player_car_sound_switches switches = vennix_car_sound_switches;
    // The engine kind comes from car 0, whichever car is in view. The clamp keeps the index inside
    // the 12-entry table, where type 2 gives set 4, the one with the wind voice.
    const auto type = static_cast<std::size_t>(std::clamp<std::int16_t>(car_states[0].car_type, 0, 11));
    switches.engine_kind = car_type_engine_set[type];
    sound->player_car.update(car, switches, now_ms);
}

}  // namespace tvl
