/*
 * Keeps the game-side records of playing cues and turns requests into sound-call words. A start
 * goes through allocate, which picks a record, and then send_start, which sends the words and
 * returns the handle by which later requests find that record again. Each slot sits in either
 * free_ or active_, and its number is also the voice number written into the words. Records of
 * cues that have played out are not collected when they end but when the next allocate runs.
 */
#include "audio/vennix/sound_call_pool.h"

#include <algorithm>
#include <limits>

#include "audio/vennix/sound_bank_loader.h"
#include "audio/vennix/sound_call_codes.h"
#include "runtime/game_clock.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

constexpr std::int64_t looping_idle_limit_ms = 10000;
constexpr std::int64_t steal_grace_ms = 9;
// A cue is taken to begin 10 ms after its record is allocated, which moves its reckoned end back
// by as much.
constexpr std::int64_t start_delay_ms = 10;
constexpr std::int64_t panned_window_ms = 500;
constexpr int panned_cues_per_window = 4;
constexpr std::int32_t continuous_cue = 2062;
constexpr std::size_t event_capacity = 32;
// Just below 4, since 4.0 would give 262144 >> 2 = 65536, which wraps to 0 in a 16-bit word; this
// limit gives 0xFFFE.
constexpr float max_pitch = 3.999938f;

// The countdown speech that follows the two announcements, by k.
constexpr std::array<std::uint32_t, 7> countdown_events = {0x1022, 0x1021, 0x100E, 0x100D, 0x100C, 0x100B, 0x100A};

// Pitch as a 16-bit word with 14 fraction bits. The negated test also catches NaN, so NaN, zero
// and negative pitches become 1.0. The scale is the caller's: 1.0 gives 0x4000 with 65536 and
// 0x3FFF with 65535.
std::uint16_t pitch_word(float pitch, float scale) {
    if (!(pitch > 0.0f)) pitch = 1.0f;
    pitch = std::min(pitch, max_pitch);
    return static_cast<std::uint16_t>(static_cast<std::int32_t>(pitch * scale) >> 2);
}

// The product is truncated and must stay within 0..255, because a float outside that range has no
// defined conversion to a byte.
std::uint8_t scaled_main(std::uint8_t level, float factor) {
    return factor == 1.0f ? level : static_cast<std::uint8_t>(static_cast<float>(level) * factor);
}

}  // namespace

// A request of 255 means the row's default, and a default of 0 stays silent whatever is asked.
// Otherwise the two multiply as fractions of 255, rounded down: default 128 with request 100 gives
// 50. The result is never above the default.
std::uint8_t scale_level(std::uint8_t default_level, std::uint8_t requested) {
    if (requested == 255 || default_level == 0) return default_level;
    if (default_level == 255 || requested == 0) return requested;
    return static_cast<std::uint8_t>(static_cast<double>(default_level) / 255.0 * requested);
}

// Walks the edge of a square, one quarter per branch, relying on the low byte of negative values.
// Position 0 gives {127, 0}, 128 gives {255, 127}, 256 gives {127, 255} and 384 gives {0, 128}.
// From 512 up both bytes are 127, the middle of both axes.
std::pair<std::uint8_t, std::uint8_t> pan_position_bytes(std::uint16_t position) {
    const int p = position;
    const auto byte = [](int v) { return static_cast<std::uint8_t>(v & 0xFF); };
    if (p < 128) return {byte(p + 127), byte(p)};
    if (p <= 256) return {byte(127 - p), byte(p - 1)};
    if (p <= 383) return {byte(128 - p), byte(-p)};
    if (p <= 511) return {byte(p - 128), byte(-p)};
    return {127, 127};
}

sound_call_pool::sound_call_pool(sound_call_sender& sender, game_clock& clock, const sound_bank_loader* banks)
    : sender_(sender), clock_(clock), banks_(banks) {
    // The lists get their full capacity here, so moving slots and scheduling events do not
    // allocate later.
    free_.reserve(sound_call_count);
    active_.reserve(sound_call_count);
    events_.reserve(event_capacity);
    reset();
}

// Sends nothing, so voices already playing are not stopped by it. Old handles find no record
// afterwards, and the next cue gets slot 0.
void sound_call_pool::reset() {
    free_.clear();
    active_.clear();
    for (std::uint8_t slot = 0; slot < sound_call_count; ++slot) {
        calls_[slot] = sound_call{};
        calls_[slot].slot = slot;
        free_.push_back(slot);
    }
    events_.clear();
    continuous_handle_ = 0;
    window_start_ms_ = 0;
    window_count_ = 0;
}

std::int64_t sound_call_pool::now() const { return clock_.now_ms.load(); }

float sound_call_pool::cue_level_factor() const { return sound_environment_row(environment).cue_level_factor; }

// Erasing from both lists first keeps a slot from being listed twice if it is freed again. It goes
// to the head, so the slot freed last is reused first. Callers must not be iterating active_
// itself.
void sound_call_pool::to_free(std::uint8_t slot) {
    std::erase(active_, slot);
    std::erase(free_, slot);
    free_.insert(free_.begin(), slot);
}

// Returns a filled record at once active, or null when all twelve are taken and none may be stolen
// at this priority. The record cannot be reclaimed or stolen until send_start marks it started.
sound_call* sound_call_pool::allocate(std::uint32_t cue_id, std::uint8_t priority) {
    const std::int64_t t = now();
    // Reclaim what has played out: looping calls left untouched for ten
    // seconds (stopped), one-shots past their duration (already silent).
    const std::vector<std::uint8_t> walk = active_;
    // The walk uses a copy because to_free erases from active_ and would invalidate the iterators.
    for (std::uint8_t slot : walk) {
        sound_call& c = calls_[slot];
        if (!c.reply.started || c.held()) continue;
        if (cue_loops(c.cue_id)) {
            if (t - c.last_touched_ms > looping_idle_limit_ms) {
                const std::uint16_t stop[] = {sound_code::voice_stop, slot};
                sender_.send(stop, nullptr, false);
                to_free(slot);
            }
        } else if (c.start_ms + c.duration_ms < t) {
            // A cue allocated at 1000 with a duration of 500 has start_ms 1010 and is reclaimed
            // from 1511 on.
            to_free(slot);
        }
    }

    sound_call* chosen = nullptr;
    if (!free_.empty()) {
        const std::uint8_t slot = free_.front();
        free_.erase(free_.begin());
        active_.insert(active_.begin(), slot);
        chosen = &calls_[slot];
    } else {
        // Steal the least important call that was not just touched; among
        // equals the one with the least time left.
        std::int64_t best_remaining = 0;
        for (std::uint8_t slot : active_) {
            sound_call& c = calls_[slot];
            if (!c.reply.started || c.held() || t - c.last_touched_ms < steal_grace_ms) continue;
            // A looping cue counts as having the longest time left, so at equal priority a
            // one-shot is stolen before it.
            const std::int64_t remaining =
                cue_loops(c.cue_id) ? std::numeric_limits<std::int32_t>::max() : c.start_ms + c.duration_ms - t;
            if (chosen == nullptr || c.priority < chosen->priority ||
                (c.priority == chosen->priority && remaining < best_remaining)) {
                chosen = &c;
                best_remaining = remaining;
            }
        }
        // Equal priority is enough to steal: a request of 16 may take a call of 16, one of 15 may
        // not. No stop is sent for the victim, because the new start goes to the same voice and
        // overwrites it.
        if (chosen == nullptr || priority < chosen->priority) return nullptr;
    }
    chosen->cue_id = cue_id;
    chosen->priority = priority;
    chosen->start_ms = t + start_delay_ms;
    chosen->last_touched_ms = t;
    chosen->duration_ms = tables.duration_ms(cue_id);
    // Clearing the reply drops the old handle, so the previous owner of a stolen record can no
    // longer reach it.
    chosen->reply = sound_reply{};
    return chosen;
}

// The sender writes the new handle into the record's own reply, which stays in place because
// calls_ is a fixed array. Returns that handle, or 0 when the call was refused.
std::uint32_t sound_call_pool::send_start(sound_call& call, std::uint16_t a0, std::uint16_t a1, std::uint16_t a2,
                                          std::uint16_t a3) {
    const std::uint16_t words[] = {cue_sound_code(call.cue_id), a0, a1, a2, a3};
    if (sender_.send(words, &call.reply, false) == 0) {
        // A refused call must not hold its record for good.
        to_free(call.slot);
        return 0;
    }
    call.reply.started = 1;
    return call.reply.handle;
}

// Takes the pan and the centre-only bit from the loaded bank sample, unlike the two starters
// below, which use the table row or their arguments. Without banks or a sample the pan word is 0
// and the bit stays clear.
std::uint32_t sound_call_pool::play_sound_cue(std::int32_t cue_id, std::uint8_t priority) {
    if (cue_id < 0) return 0;
    const auto id = static_cast<std::uint32_t>(cue_id);
    sound_call* call = allocate(id, priority);
    if (call == nullptr) return 0;
    const auto sample = banks_ ? banks_->sample_in_bank(cue_table_number(id), cue_index(id)) : nullptr;
    // The first argument holds the voice from bit 7 up and two flags in bits 14 and 15. Slot 3
    // gives 0x0180, and the highest slot, 11, gives 0x0580, well clear of the flags.
    std::uint16_t a0 = static_cast<std::uint16_t>(call->slot << 7);
    if (sample && sample->entry.centre_only != 0) a0 |= 0x8000;
    if (id == 25 || id == 26 || id == 63) a0 |= 0x4000;  // on the game gain
    const cue_row& row = tables.row(id);
    // The environment factor lowers the main level only; the centre level goes out as the row has
    // it. A main of 100 and a centre of 64 pack to 0x6440.
    const std::uint16_t a2 =
        static_cast<std::uint16_t>(scaled_main(row.main_level, cue_level_factor()) << 8 | row.centre_level);
    const std::uint16_t a3 =
        sample ? static_cast<std::uint16_t>(sample->entry.left_right_pan << 8 | sample->entry.front_back_pan) : 0;
    return send_start(*call, a0, 0x4000, a2, a3);
}

// Takes everything from the table row and sets the 0x4000 bit for each cue, where play_sound_cue
// sets it for three ids.
std::uint32_t sound_call_pool::play_sound_cue_default(std::int32_t cue_id) {
    if (cue_id < 0 || sound_calls_muted.load() != 0) return 0;
    const auto id = static_cast<std::uint32_t>(cue_id);
    sound_call* call = allocate(id, default_cue_priority);
    if (call == nullptr) return 0;
    const cue_row& row = tables.row(id);
    std::uint16_t a0 = static_cast<std::uint16_t>(call->slot << 7 | 0x4000);
    if (row.centre_only != 0) a0 |= 0x8000;
    const std::uint16_t a2 =
        static_cast<std::uint16_t>(scaled_main(row.main_level, cue_level_factor()) << 8 | row.centre_level);
    return send_start(*call, a0, 0x4000, a2, static_cast<std::uint16_t>(row.left_right << 8 | row.front_back));
}

// The levels asked for scale the row's defaults, so 255 plays a cue at its own level. Returns 0
// when muted, when the id is negative or when no record could be had.
std::uint32_t sound_call_pool::start_sound_call(std::int32_t cue_id, std::uint8_t main_level,
                                                std::uint8_t centre_level, std::uint8_t left_right,
                                                std::uint8_t front_back, std::uint8_t priority, float pitch) {
    if (cue_id < 0 || sound_calls_muted.load() != 0) return 0;
    const auto id = static_cast<std::uint32_t>(cue_id);
    sound_call* call = allocate(id, priority);
    if (call == nullptr) return 0;
    const cue_row& row = tables.row(id);
    std::uint16_t a0 = static_cast<std::uint16_t>(call->slot << 7);
    if (row.centre_only != 0) a0 |= 0x8000;
    const std::uint8_t main = scaled_main(scale_level(row.main_level, main_level), cue_level_factor());
    const std::uint8_t centre = scale_level(row.centre_level, centre_level);
    // On a mirrored track left and right change places: 40 becomes 215.
    const std::uint8_t lr = race_globals.mirrored_track.load() ? static_cast<std::uint8_t>(255 - left_right) : left_right;
    return send_start(*call, a0, pitch_word(pitch, 65536.0f), static_cast<std::uint16_t>(main << 8 | centre),
                      static_cast<std::uint16_t>(lr << 8 | front_back));
}

// Does not renew last_touched_ms. A caller keeping a looping cue alive has to call touch as well,
// as play_panned_cue does, or allocate stops the cue after ten seconds.
void sound_call_pool::update(sound_call& call, std::uint8_t main_level, std::uint8_t centre_level,
                             std::uint8_t left_right, std::uint8_t front_back, float pitch) {
    const cue_row& row = tables.row(call.cue_id);
    const std::uint8_t main = scaled_main(scale_level(row.main_level, main_level), cue_level_factor());
    const std::uint8_t centre = scale_level(row.centre_level, centre_level);
    const std::uint8_t lr = race_globals.mirrored_track.load() ? static_cast<std::uint8_t>(255 - left_right) : left_right;
    const std::uint16_t words[] = {sound_code::voice_update, static_cast<std::uint16_t>(call.slot << 7),
                                   pitch_word(pitch, 65535.0f), static_cast<std::uint16_t>(main << 8 | centre),
                                   static_cast<std::uint16_t>(lr << 8 | front_back)};
    sender_.send(words, nullptr, false);
}

// Sends two arguments, the voice and the packed levels, so pan and pitch keep their values.
void sound_call_pool::set_volume(sound_call& call, std::uint8_t main_level, std::uint8_t centre_level) {
    const cue_row& row = tables.row(call.cue_id);
    const std::uint8_t main = scaled_main(scale_level(row.main_level, main_level), cue_level_factor());
    const std::uint8_t centre = scale_level(row.centre_level, centre_level);
    sender_.push(sound_code::voice_levels, call.slot, static_cast<std::uint16_t>(main << 8 | centre), 0, 0, 2);
}

// With send_stop false only the record is freed and the voice plays on. Held calls are released
// too, since the hold bit guards only against allocate.
void sound_call_pool::release(sound_call& call, bool send_stop) {
    if (send_stop) {
        const std::uint16_t stop[] = {sound_code::voice_stop, call.slot};
        sender_.send(stop, nullptr, false);
    }
    to_free(call.slot);
}

// Handle 0 is turned away first because a record that has not been sent yet carries 0 and would
// match.
sound_call* sound_call_pool::find(std::uint32_t handle) {
    if (handle == 0) return nullptr;
    for (std::uint8_t slot : active_) {
        if (calls_[slot].reply.handle == handle) return &calls_[slot];
    }
    return nullptr;
}

void sound_call_pool::touch(sound_call& call) { call.last_touched_ms = now(); }

// The pointers lead into the fixed array, so a caller can release calls while walking the result.
std::vector<sound_call*> sound_call_pool::active_calls() {
    std::vector<sound_call*> out;
    for (std::uint8_t slot : active_) out.push_back(&calls_[slot]);
    return out;
}

void sound_call_pool::stop_sound_call(std::uint32_t handle) {
    sound_call* call = find(handle);
    if (call == nullptr) return;
    touch(*call);
    release(*call, true);
}

// The id selects the action: -1 stops all calls, -47 to -21 is the announcement range, bit 15
// stops matching cues, and the rest start a cue.
void sound_call_pool::request_sound_cue(std::int32_t id) {
    if (id == -1) {
        for (sound_call* call : active_calls()) release(*call, true);
        return;
    }
    if (id < 0) {
        if (id < -47 || id > -21) return;
        // Of the values 0 to 26, 0 to 6 and 10 to 16 are used, so k % 10 stays within the seven
        // countdown entries. For id -35, k is 12: cue 0x1008 plays and event 0x100E falls due
        // after its duration.
        const int k = id + 47;
        if (k >= 7 && k <= 9) return;
        if (k > 16) return;
        // Two announcements, each followed by its countdown speech.
        const std::int32_t played = k < 7 ? 0x1009 : 0x1008;
        play_sound_cue(played, default_cue_priority);
        schedule_sound_event(countdown_events[static_cast<std::size_t>(k % 10)],
                             tables.row(static_cast<std::uint32_t>(played)).duration_ms);
        return;
    }
    if (id & 0x8000) {
        for (sound_call* call : active_calls()) {
            // Only the index is compared, not the table number, so cues of different tables with
            // the same index all stop.
            if (cue_index(call->cue_id) == cue_index(static_cast<std::uint32_t>(id))) release(*call, true);
        }
        return;
    }
    if (id == 25 || id == 26) {
        play_sound_cue(id, 15);
        if (id == 26) play_sound_cue(63, 15);
        return;
    }
    play_sound_cue(id, 0);
}

// Bit 15 in the id stops the continuous cue. That cue is kept to one call, updated while its
// handle is still found, and does not count towards the limit on new cues.
std::uint32_t sound_call_pool::play_panned_cue(std::int32_t id, std::uint16_t pan_position, std::uint8_t level) {
    if (id & 0x8000) {
        if (sound_call* call = find(continuous_handle_)) release(*call, true);
        continuous_handle_ = 0;
        return 0;
    }
    const std::int64_t t = now();
    if (id != continuous_cue) {
        // With a window opened at 1000 and four cues played, a fifth at 1400 returns 0, and one at
        // 1501 opens a new window. A cue counts even if its start is then refused.
        if (t - window_start_ms_ > panned_window_ms) {
            window_start_ms_ = t;
            window_count_ = 0;
        }
        if (window_count_ >= panned_cues_per_window) return 0;
        ++window_count_;
    }
    const auto [lr, fb] = pan_position_bytes(pan_position);
    if (id == continuous_cue) {
        // If the record was reclaimed or stolen, find returns null and the cue starts afresh under
        // a new handle.
        if (sound_call* call = find(continuous_handle_)) {
            touch(*call);
            update(*call, level, level, lr, fb, 1.0f);
            return continuous_handle_;
        }
        continuous_handle_ = start_sound_call(id, level, level, lr, fb, 0, 1.0f);
        return continuous_handle_;
    }
    return start_sound_call(id, level, level, lr, fb, 0, 1.0f);
}

void sound_call_pool::schedule_sound_event(std::uint32_t code, std::int64_t delay_ms) {
    if (events_.size() >= event_capacity) return;  // no free node: the event is dropped
    events_.insert(events_.begin(), sound_event{code, now() + delay_ms, 16});
}

// Events come out newest scheduled first, not in order of due time. One due exactly at t is taken.
std::size_t sound_call_pool::take_due_events(std::int64_t t, std::span<sound_event> out) {
    std::size_t taken = 0;
    for (auto it = events_.begin(); it != events_.end() && taken < out.size();) {
        if (it->due_ms <= t) {
            out[taken++] = *it;
            it = events_.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

std::vector<sound_event> sound_call_pool::take_due_events(std::int64_t t) {
    // Scheduling never lets the list grow past this capacity, so no due event is left behind for
    // lack of room.
    std::array<sound_event, event_capacity> due{};
    const std::size_t taken = take_due_events(t, due);
    return {due.begin(), due.begin() + static_cast<std::ptrdiff_t>(taken)};
}

}  // namespace tvl
