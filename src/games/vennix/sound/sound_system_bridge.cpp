/*
 * Joins the audio side's cue layer and the race code's sound calls in both directions. Requests
 * from the race code are answered from the cue layer's call pool, emitters, environment and banks,
 * while the cue layer's engine and music requests are handed back to the race code's calls. Both
 * sides share the state of the race code's calls, above all the engine voice of each car, whose
 * slot must match the pool record held for it. One process-wide connection owns the objects in
 * between and has to be made before sounds can pass and dropped before its parts go away.
 */
#include "games/vennix/sound/sound_system_bridge.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <utility>

#include "audio/ostrel/sound_senders.h"
#include "audio/vennix/sound_bank_loader.h"
#include "audio/vennix/sound_call_pool.h"
#include "games/vennix/race/race_services.h"
#include "games/vennix/sound/sound_call_sending.h"
#include "runtime/car_state.h"
#include "runtime/event_ring.h"
#include "runtime/game_clock.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

// Emitters of the race code: cue emitters that wait for the per-frame pass
// unless their cue loops.
constexpr std::uint32_t race_emitter_kind = 2;
constexpr float emitter_doppler = 1.0f;
constexpr float emitter_volume = 1.0f;
// Another car's engine call: the engine bank's cue with the looping and
// table-7 bits, held above ordinary cues.
constexpr std::uint32_t engine_call_bits = 0x7800;
constexpr std::uint8_t engine_call_priority = 128;
// The audio side's level law: a volume setting v becomes level round(v x 185).
constexpr float volume_levels = 185.0f;

// Another car's engine: a player's car plays at its emitter level; others
// are held a little under it and come in after the start.
constexpr std::int16_t players_car_kind = 2;
constexpr float other_engine_scale = 0.95f;
constexpr std::int64_t engine_silent_ms = 1000;
constexpr std::int64_t engine_fade_in_ms = 5000;

// The tyre channels of the effect channels: the skid sounds.
constexpr int skid_channels = 4;

// Where the banks' engine parameters keep each layer's curves.
constexpr std::size_t load_curve_start = 7;
constexpr std::size_t pitch_curve_start = 59;

// Connecting, disconnecting and looking up all work on this one slot. It is built on first use, so
// it does not depend on the order in which globals are set up.
std::unique_ptr<vennix_sound_connection>& connection_slot() {
    static std::unique_ptr<vennix_sound_connection> connection;
    return connection;
}

}  // namespace

// Only the number leaves the local record. A dropped call is not numbered, so the reply's handle
// becomes 0 instead of keeping the number of an earlier call.
int checked_sound_call_sender::send(std::span<const std::uint16_t> words, sound_reply* reply, bool force) {
    reply_record record;
    const int sent = send_sound_call(words, reply ? &record : nullptr, force);
    if (reply) reply->handle = record.sequence;
    return sent;
}

// Builds the ring entry here and pushes it without a reply: the caller gets neither a sequence
// number nor a word count, and is not told when the call is dropped for lack of rings.
void checked_sound_call_sender::push(std::uint16_t code, std::uint16_t a0, std::uint16_t a1, std::uint16_t a2,
                                     std::uint16_t a3, std::uint16_t count) {
    sound_call_rings* rings = active_sound_rings();
    if (rings == nullptr) return;
    const sound_call_entry e = make_sound_call_entry(code, a0, a1, a2, a3, count);
    rings->calls.push(e.words, e.tail);
}

// Relaxed order is enough because only the flag's own value is used; no other data is read on the
// strength of it.
bool checked_sound_call_sender::game_sound_on() const {
    return game_sound_enabled.load(std::memory_order_relaxed) != 0;
}

bool layer_sound_services::race_sounds_on() { return sound_calls_muted.load() == 0; }

void layer_sound_services::reset_sound_system() { layer_.reset_sound_system(); }

void layer_sound_services::send_volume_levels(std::uint64_t mask, std::uint8_t level1, std::uint8_t level2) {
    // The audio side takes volume settings; level / 185 rounds back to level.
    layer_.music.send_volume_levels(static_cast<std::int64_t>(mask), static_cast<float>(level1) / volume_levels,
                                    static_cast<float>(level2) / volume_levels);
}

std::uint32_t layer_sound_services::play_sound_cue(std::int32_t cue, std::uint8_t priority) {
    return layer_.calls.play_sound_cue(cue, priority);
}

// Wraps the race code's callback for the emitter pool. Returns 0 for a car outside those in use or
// a missing callback, and release_sound ignores that same 0.
std::uint32_t layer_sound_services::add_positional_sound(std::int32_t cue, std::uint8_t priority, int car,
                                                         sound_position_callback position, float near_radius,
                                                         float far_radius) {
    if (car < 0 || car >= static_cast<int>(race_cars_used) || position == nullptr) return 0;
    const auto c = static_cast<std::size_t>(car);
    // The index is captured, not the car's state, so each call reads where the car is by then. The
    // position is zeroed first, so a callback that ends without writing one gives the origin and
    // not stray values.
    emitter_position position_of = [c, position](std::array<float, 3>& out) {
        vector3 p{};
        const bool going = position(player_race_states[c], p);
        out = p;
        return going;
    };
    return layer_.emitters.add(race_emitter_kind, cue, priority, std::move(position_of), player_race_states[c].position,
                               emitter_doppler, emitter_volume, near_radius, far_radius);
}

// False tells the caller that the pool no longer has a call under this handle.
bool layer_sound_services::touch_sound(std::uint32_t handle) {
    sound_call* call = layer_.calls.find(handle);
    if (call == nullptr) return false;
    layer_.calls.touch(*call);
    return true;
}

void layer_sound_services::release_sound(std::uint32_t handle) {
    // Without this return the loop below would release every emitter whose own handle is 0.
    if (handle == 0) return;
    if (sound_call* call = layer_.calls.find(handle)) layer_.calls.release(*call, true);
    // The emitter that played it goes too, or it would hold its record.
    for (positional_sound* e : layer_.emitters.active()) {
        if (e->handle == handle) layer_.emitters.release(*e);
    }
}

void layer_sound_services::free_engine_source(int car) {
    for (positional_sound* e : layer_.emitters.active()) {
        // For kind 0 the cue field is compared with a car index. The kind test has to stay, since
        // another emitter may have a cue of the same number.
        if (e->kind == 0 && e->cue == car) layer_.emitters.release(*e);
    }
}

// The engine records held by race_engine_voices are not told of this reset; release_engine_call
// checks for it when it next looks at its pointer.
void layer_sound_services::reset_call_pool() {
    layer_.calls.reset();
    layer_.emitters.reset();
}

// The sets are rebuilt on each call and the span points into sets_, so a result is good only until
// the next call. Without banks it is empty.
std::span<const engine_layer_set> layer_sound_services::engine_sets() {
    sets_ = banks_ ? engine_layer_sets_of(*banks_) : std::vector<engine_layer_set>{};
    return sets_;
}

int layer_sound_services::environment_row() { return layer_.calls.environment; }

std::uint16_t layer_sound_services::game_state() { return race_globals.game_mode.load(); }

void layer_sound_services::music_fade_finished() { layer_.music.fade_finished(); }

// The voice is stopped before its record goes back, so the pool cannot hand the slot out while the
// voice still uses it. The range check covers only the record array; the stop call gets the car
// number as it came.
void race_engine_voices::stop_engine_voices(int car) {
    calls_.stop_engine_voice(car);
    if (car >= 0 && car < static_cast<int>(vennix_sound_cars)) release_engine_call(static_cast<std::size_t>(car));
}

void race_engine_voices::release_engine_call(std::size_t car) {
    // The pointer is cleared before anything else, so a second release of the same car does
    // nothing.
    sound_call* call = std::exchange(engine_calls_[car], nullptr);
    if (call == nullptr) return;
    // A pool reset may have freed (and handed out again) the record since:
    // only a held record still playing this car's slot is ours.
    for (sound_call* active : layer_.calls.active_calls())
        if (active == call && call->held() && call->slot == calls_.engine_voices[car].slot) {
            layer_.calls.release(*call, false);
            return;
        }
}

void race_engine_voices::stop_engine_layers(int car) { calls_.stop_engine_layers(car); }

// Gives the voice the cue of the car's present type and marks it stopped. The next
// update_engine_emitter then returns the old record and takes a new one. Types outside 0 to 11 are
// clamped, as they index the engine set table.
void race_engine_voices::refresh_engine_voice(int car) {
    if (car < 0 || car >= static_cast<int>(vennix_sound_cars)) return;
    engine_voice& v = calls_.engine_voices[static_cast<std::size_t>(car)];
    const auto type = static_cast<std::size_t>(std::clamp<std::int16_t>(car_states[static_cast<std::size_t>(car)].car_type, 0, 11));
    v.cue = static_cast<std::int16_t>(engine_set_cue_base[car_type_engine_set[type]]);
    v.active = 0;
    v.started = 0;
}

// Turns one emitter's level, Doppler factor and pans into a voice update. An idle voice first gets
// a pool record, a slot and a parameter table; a running one only gets the update. Nothing here
// sets the active mark, so the setup is repeated on each call until it is set elsewhere.
void race_engine_voices::update_engine_emitter(std::int32_t car_row, float level, float doppler,
                                               std::uint8_t left_right, std::uint8_t front_back,
                                               std::int64_t elapsed_ms) {
    (void)elapsed_ms;
    // Car 0 is the player's layered engine, driven from the simulation thread.
    if (sound_calls_muted.load() != 0 || car_row <= 0 || car_row >= static_cast<std::int32_t>(vennix_sound_cars)) return;
    const auto c = static_cast<std::size_t>(car_row);
    const car_state& car = car_states[c];
    const auto type = static_cast<std::size_t>(std::clamp<std::int16_t>(car.car_type, 0, 11));
    const std::size_t set = car_type_engine_set[type];
    // Environments above 2 use row 2, so the index stays inside the rows this code relies on.
    const engine_environment env = engine_environments[std::min<std::size_t>(layer_.calls.environment, 2)];
    const float heard = other_engine_level(level, car.participant_kind,
                                           calls_.clock->now_ms.load() - vennix_flags.race_start_ms.load());
    engine_voice_input input;
    const float speed = car.engine_speed;
    // Forward speed is scaled by about 4/7 and capped at 400, reached at about 700; reverse speed
    // by about 2/17 and held at -80, reached at about -680. So 350 gives 200 and -340 gives -40.
    input.pitch = speed < 0.0f ? std::max(static_cast<std::int32_t>(speed * 0.11764706f), -80)
                               : std::min(static_cast<std::int32_t>(speed * 0.5714286f), 400);
    input.pitch_factor = doppler;
    // Dividing by 255 makes the 0..255 level a share of the set's volume: 255 keeps the full
    // volume times the environment's scale, and 51 leaves a fifth of it.
    input.levels = {heard * engine_set_volume1[set] * env.volume1_scale / 255.0f,
                    heard * engine_set_volume2[set] * env.volume2_scale / 255.0f};
    input.pans = {left_right, front_back};
    engine_voice& v = calls_.engine_voices[c];
    if (!v.active) {
        // The voice stopped since its record was taken (stop_sound_slot, a
        // car sound reset): that record goes back before a new one is held.
        release_engine_call(c);
        const auto cue = static_cast<std::uint32_t>(engine_set_cue_base[set]);
        // The added bits begin at 0x800, just above the cue numbers (below 2048), so cue 5 would
        // go in as 0x7805 with its number intact.
        sound_call* call = layer_.calls.allocate(cue | engine_call_bits, engine_call_priority);
        // With no free record the voice stays idle, so the next update tries again.
        if (call == nullptr) return;
        call->reply.started = 1;
        engine_calls_[c] = call;
        // Voice and record must carry the same slot: release_engine_call compares the two to tell
        // whether the record is still this car's.
        v.slot = call->slot;
        v.cue = static_cast<std::int16_t>(cue);
        v.started = 0;
        // The voice's table: the matching drone bank's parameters. Without
        // banks there is none, and the voice stays silent.
        const std::vector<drone_sound_params> drones =
            banks_ ? banks_->drone_params() : std::vector<drone_sound_params>{};
        if (const drone_sound_params* p = drone_params_for(drones, static_cast<std::uint16_t>(cue))) {
            calls_.engine_voice_tables[c] = engine_voice_table_of(*p);
            v.table = calls_.engine_voice_tables[c];
        } else {
            v.table = {};
        }
        calls_.slot_in_use[c] = 1;
    }
    calls_.send_engine_voice_update(car_row, input);
}

float other_engine_level(float emitter_level, std::int16_t participant_kind, std::int64_t since_race_start_ms) {
    if (participant_kind == players_car_kind) return emitter_level;
    const float level = emitter_level * other_engine_scale;
    // Before the start the time is negative, which also ends here as silence.
    if (since_race_start_ms < engine_silent_ms) return 0.0f;
    // The time is divided by the full 5000 ms, not by the 4000 ms left after the silence, so the
    // sound enters at a fifth. An emitter level of 200 becomes 190: 38 at 1000 ms, 95 at 2500 ms
    // and 190 from 5000 ms.
    if (since_race_start_ms < engine_fade_in_ms)
        return level * static_cast<float>(since_race_start_ms) / static_cast<float>(engine_fade_in_ms);
    return level;
}

engine_voice_table engine_voice_table_of(const drone_sound_params& params) {
    static_assert(sizeof(params.bytes) == engine_voice_table_size * sizeof(float));
    engine_voice_table table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        std::uint32_t word = 0;
        // Joins the bytes lowest first, whatever the host's byte order: 00 00 80 3F becomes
        // 0x3F800000, which is 1.0. The assertion above keeps the reads inside the trailer.
        for (std::size_t b = 0; b < 4; ++b) word |= static_cast<std::uint32_t>(params.bytes[4 * i + b]) << (8 * b);
        const float value = std::bit_cast<float>(word);
        table[i] = std::isfinite(value) ? value : 0.0f;
    }
    return table;
}

// The first match wins when several banks share a code. The result points into the caller's list
// and must not outlive it.
const drone_sound_params* drone_params_for(std::span<const drone_sound_params> drones, std::uint16_t cue) {
    for (const drone_sound_params& p : drones) {
        if (p.first_code == cue) return &p;
    }
    return drones.empty() ? nullptr : &drones.back();
}

void race_music_bridge::play_music_track(std::uint8_t level, bool loop, int track, bool forced) {
    calls_.play_music_track(level, loop, track, forced);
}

void race_music_bridge::send_music_volume(std::uint8_t level) { calls_.send_music_volume(level); }

void race_music_bridge::fade_music_out() { calls_.fade_music_out(); }

void race_music_bridge::reset_music_fade() { calls_.reset_music_fade(); }

// Members are built in the order the class declares them, and that order matters: the layer needs
// the sender, and the player's car needs the layer's pool. The previous services are saved before
// the body replaces them.
vennix_sound_connection::vennix_sound_connection(vennix_sound_calls& calls, game_clock& clock,
                                                 const sound_bank_loader* banks)
    : layer(sender, clock, banks), player_car(layer.calls, calls), calls_(calls), previous_services_(calls.services), services_(layer, banks),
      engines_(calls, layer, banks), music_(calls) {
    // A connection is made for a session whose worker starts silent: what the
    // race code's calls remember of an earlier one (engine voices and layers
    // marked running, mode sounds, music) would keep it from starting them.
    calls_.forget_sounds();
    if (banks) layer.calls.tables.take_durations_from(*banks);
    layer.engines = &engines_;
    layer.emitters.engines = &engines_;
    layer.music.race_music = &music_;
    // Installed last, so the race code reaches the layer only once its engines and music are set.
    calls_.services = &services_;
}

// Runs before the members are destroyed, so the race code is not left pointing at services_ while
// it goes away.
vennix_sound_connection::~vennix_sound_connection() { calls_.services = previous_services_; }

std::vector<engine_layer_set> engine_layer_sets_of(const sound_bank_loader& banks) {
    std::vector<engine_layer_set> sets;
    for (const engine_sound_params& p : banks.engine_params()) {
        engine_layer_set s;
        s.cue = p.first_code;
        for (std::size_t k = 0; k < 4; ++k) {
            s.present[k] = p.layer_flags[k] != 0;
            s.divisor[k] = p.values[k];
            for (std::size_t i = 0; i < s.load_curve[k].size(); ++i) {
                // Each layer has a block of 13 values: layer 2, point 3 is at 7 + 26 + 3 = 36. The
                // four blocks end at 58, right before the pitch curves. An index past the end of
                // the values reads as 0.
                const std::size_t at = load_curve_start + 13 * k + i;
                s.load_curve[k][i] = at < p.values.size() ? p.values[at] : 0.0f;
            }
            for (std::size_t i = 0; i < s.pitch_curve[k].size(); ++i) {
                // Here the blocks are 11 values long: layer 2, point 3 is at 59 + 22 + 3 = 84.
                const std::size_t at = pitch_curve_start + 11 * k + i;
                s.pitch_curve[k][i] = at < p.values.size() ? p.values[at] : 0.0f;
            }
        }
        sets.push_back(s);
    }
    return sets;
}

vennix_sound_connection& connect_vennix_sound(const sound_bank_loader* banks) {
    auto& slot = connection_slot();
    // The old connection must go before the new one is built. Otherwise the new one would save the
    // old one's services as its previous ones, and the old destructor would then overwrite the
    // pointer just installed.
    slot.reset();
    slot = std::make_unique<vennix_sound_connection>(vennix_sound_call_state(), game_time(), banks);
    return *slot;
}

void disconnect_vennix_sound() { connection_slot().reset(); }

// The pointer dies with the next connect or disconnect, so look it up again for each use instead
// of keeping it.
vennix_sound_connection* vennix_sound() { return connection_slot().get(); }

void release_skid_sound() {
    vennix_sound_connection* sound = vennix_sound();
    if (sound == nullptr) return;
    // Level 0 stops a channel's call and clears its record.
    for (int channel = 0; channel < skid_channels; ++channel) sound->layer.effects.update(channel, 0, 1.0f);
}

}  // namespace tvl
