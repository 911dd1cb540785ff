/*
 * Turns voice commands into sounds by assigning channel slots and filling in the voice records
 * bound to them. handle looks up the command's table row; the kinds that start a sound get a slot
 * and record from allocate, while stop and release commands act on slots already in use. The slots
 * form a doubly linked list that allocate searches by priority, with freed slots moved to the
 * tail. A listener command recomputes pan, gain and pitch, frees slots whose sound has ended and
 * rebuilds the change list. reset links the slots and has to run before any of this.
 */
#include "audio/ostrel/voice_handler.h"

#include <algorithm>
#include <cmath>

namespace tvl {

namespace {

// atan2 in 512 steps per turn, as the board's constant has it.
constexpr float bearing_scale = -81.4873276f;
constexpr float doppler_sound_speed = 1.3252f;
// Brings the raw listener speed into the unit of doppler_sound_speed, since the Doppler ratio
// subtracts one from the other.
constexpr float speed_scale = 0.00024f;

// Drops bit 15 and takes bit 14 as the sign: 0x3FFF gives 16383, 0x4000 gives -16384 and 0x7FFF
// gives -1.
std::int32_t signed15(std::uint16_t v) { return static_cast<std::int32_t>(static_cast<std::int16_t>(v << 1)) >> 1; }

}  // namespace

float board_distance(const listener_state& listener, float x, float y) {
    const float dx = std::fabs(x - listener.x);
    const float dy = std::fabs(y - listener.y);
    return std::max(dx, dy) + 0.375f * std::min(dx, dy);
}

void voice_handler::reset() {
    listener_ = {};
    for (std::size_t i = 0; i < slot_count; ++i) {
        channel_slot& s = slots_[i];
        s = channel_slot{};
        s.number = static_cast<std::int32_t>(i);
        s.previous = i == 0 ? no_slot : static_cast<std::int32_t>(i - 1);
        s.next = i + 1 == slot_count ? no_slot : static_cast<std::int32_t>(i + 1);
    }
    head_ = 0;
    tail_ = static_cast<std::int32_t>(slot_count - 1);
}

// The slot must be in the list. Its own links are cleared at the end, so a caller walking the list
// has to save next beforehand.
void voice_handler::unlink(std::int32_t i) {
    channel_slot& s = slots_[static_cast<std::size_t>(i)];
    if (s.previous != no_slot) slots_[static_cast<std::size_t>(s.previous)].next = s.next;
    else head_ = s.next;
    if (s.next != no_slot) slots_[static_cast<std::size_t>(s.next)].previous = s.previous;
    else tail_ = s.previous;
    s.next = s.previous = no_slot;
}

// The slot must already be unlinked, or its old neighbours would go on pointing at it.
void voice_handler::append(std::int32_t i) {
    channel_slot& s = slots_[static_cast<std::size_t>(i)];
    s.previous = tail_;
    s.next = no_slot;
    if (tail_ != no_slot) slots_[static_cast<std::size_t>(tail_)].next = i;
    else head_ = i;
    tail_ = i;
}

// Needs slot i unlinked and slot before in the list. tail_ cannot change here, because before
// still follows the inserted slot.
void voice_handler::insert_before(std::int32_t i, std::int32_t before) {
    channel_slot& s = slots_[static_cast<std::size_t>(i)];
    channel_slot& b = slots_[static_cast<std::size_t>(before)];
    s.next = before;
    s.previous = b.previous;
    if (b.previous != no_slot) slots_[static_cast<std::size_t>(b.previous)].next = i;
    else head_ = i;
    b.previous = i;
}

// Resets the contents but not the list links; callers follow it with unlink and append so that
// free slots gather at the tail. The record is freed before the pointer to it is dropped.
void voice_handler::free_slot(channel_slot& s) {
    if (s.record != nullptr) s.record->free();
    s.state = slot_state::free;
    s.command = -1;
    s.key = key_none;
    s.record = nullptr;
    s.base_volume = 0;
    s.priority = 0;
}

// Finds the slot for a sound, or returns null when the sound has to be dropped. A slot that
// already carries the same key or command is reused, whatever its priority, so repeating a command
// restarts its sound instead of stacking a second one. A slot returned from here has a record,
// which the callers use without a check.
channel_slot* voice_handler::allocate(bool by_key, std::int32_t id, std::int32_t priority) {
    for (channel_slot& s : slots_) {
        if (by_key ? s.key == id : (s.command == id && s.state != slot_state::free)) return &s;
    }
    bool record_free = false;
    for (std::size_t i = 0; i < voice_records::count; ++i) record_free = record_free || !records_[i].allocated;
    if (!record_free) {
        // With no record left, the search goes from the tail to the first slot that holds one.
        // Equal priority is enough to take it: 160 replaces 160, but 100 does not.
        std::int32_t i = tail_;
        while (i != no_slot && slots_[static_cast<std::size_t>(i)].record == nullptr) {
            i = slots_[static_cast<std::size_t>(i)].previous;
        }
        if (i == no_slot) return nullptr;  // every record belongs to another handler
        channel_slot& victim = slots_[static_cast<std::size_t>(i)];
        if (priority < victim.priority) return nullptr;
        free_slot(victim);
        unlink(i);
        append(i);
    }
    // Records may be free while the slots are all in use, so the tail slot has to be outranked or
    // equalled as well.
    if (priority < slots_[static_cast<std::size_t>(tail_)].priority) return nullptr;

    // Looks for the first slot that does not outrank the new sound. With priorities 200, 160, 160
    // and a free tail at 0, a new 160 stops at the second slot; that one is occupied, so the tail
    // slot is moved in front of it and used, giving 200, new 160, 160, 160.
    std::int32_t chosen = head_;
    while (chosen != no_slot && slots_[static_cast<std::size_t>(chosen)].priority > priority) {
        chosen = slots_[static_cast<std::size_t>(chosen)].next;
    }
    if (chosen == no_slot) return nullptr;
    if (slots_[static_cast<std::size_t>(chosen)].record != nullptr && chosen != tail_) {
        const std::int32_t moved = tail_;
        unlink(moved);
        insert_before(moved, chosen);
        chosen = moved;
    }
    channel_slot& s = slots_[static_cast<std::size_t>(chosen)];
    // A slot taken over from another sound keeps its record, and the new sound overwrites it.
    if (s.record == nullptr) {
        s.record = records_.allocate();
        if (s.record == nullptr) return nullptr;
    }
    // Set only once a record is certain, so a failed attempt leaves no slot that a later search
    // would match.
    if (by_key) s.key = id;
    else s.command = id;
    return &s;
}

channel_slot* voice_handler::find_slot_by_key(std::int32_t key, std::int32_t priority) {
    return allocate(true, key, priority);
}

channel_slot* voice_handler::find_slot_by_command(std::int32_t command, std::int32_t priority) {
    return allocate(false, command, priority);
}

// Fills a slot from allocate, and its record, for a sound without a position. The slot's record
// must not be null.
void voice_handler::start_sound(channel_slot& s, std::int32_t command, std::int32_t key, const voice_command_row& row,
                                slot_state state, std::int32_t volume, std::int32_t pan, float volume_multiplier,
                                float pitch_multiplier) {
    const sound_definition& d = rom_.definition(row.sound);
    s.state = state;
    s.command = command;
    s.key = key;
    s.x = s.y = 0.0f;
    s.attenuation = 1.0f;
    s.source_speed = 0.0f;
    s.pitch_scale = row.kind == voice_kind::voice_channel ? pitch_multiplier : 1.0f;
    s.loops = d.loop_start < d.loop_end;
    s.base_volume = row.priority;
    s.priority = row.priority;
    voice_record& r = *s.record;
    r.sound_index = row.sound;
    r.volume = volume_byte(volume);
    r.level = 127;
    r.distance = -1.0f;
    // Keeps the pan within one turn of 512 steps: 1024 becomes 0 and -1 becomes 511.
    r.pan = pan & 0x1FF;
    r.volume_multiplier = volume_multiplier;
    r.pitch_multiplier = pitch_multiplier;
    r.playing = 1;
    r.mix_priority = static_cast<std::uint32_t>(s.priority);
    r.note = d.base_note;
    r.tag = 0;
    r.hold_flags = 3;
    // Assigned rather than combined, so changes still pending from the record's previous sound are
    // dropped.
    r.change_flags = change_start;
}

void voice_handler::play_positional(std::int32_t command, const voice_command_row& row, const command_record& r) {
    // The first argument packs the key above bit 6 and the base priority below it: 704 is 5 * 128
    // + 64, so key 5 and base 64.
    const std::int32_t key = r.arguments[0] >> 7;
    const std::int32_t base_volume = r.arguments[0] & 0x7F;
    const auto x = static_cast<float>(static_cast<std::int16_t>(r.arguments[1]));
    const auto y = static_cast<float>(static_cast<std::int16_t>(r.arguments[2]));
    const sound_definition& d = rom_.definition(row.sound);
    // Without a positive near distance the factor is 0, so the step is 0 and the sound has the
    // nearest gain at any distance.
    const float k = d.near_distance > 0.0f ? 1.0f / d.near_distance : 0.0f;
    float distance = board_distance(listener_, x, y);
    // The step is the distance divided by twice the near distance: four near distances give step 2
    // and a gain of 1.
    const float step = k * distance * 0.5f;
    float m = 0.0f;
    if (step <= 63.0f) m = attenuation_at(step);
    else distance = 0.0f;
    // Distance lowers the rank: at step 3 a base of 64 becomes 0.83108 * 64, cut to 53. Beyond
    // step 63 the rank is 0, yet the sound may still start if the tail slot also has 0.
    const auto priority = static_cast<std::int32_t>(m * static_cast<float>(base_volume));
    channel_slot* s = find_slot_by_key(key, priority);
    if (s == nullptr) return;
    s->state = slot_state::positional;
    s->command = command;
    s->x = x;
    s->y = y;
    s->attenuation = 0.001f;
    s->source_speed = 0.0f;
    s->direction = 0;
    s->pitch_scale = 1.0f;
    // Kept so that update_listener can repeat the step calculation without looking up the sound
    // definition. That method also works out the pan and volume multiplier from the stored
    // position.
    s->inverse_near = k;
    s->loops = d.loop_start < d.loop_end;
    s->base_volume = base_volume;
    s->priority = priority;
    voice_record& v = *s->record;
    v.sound_index = row.sound;
    v.volume = volume_byte(row.volume);
    v.level = 127;
    v.pitch_multiplier = 1.0f;
    v.playing = 1;
    v.mix_priority = 65;
    v.distance = distance;
    v.note = d.base_note;
    v.tag = 0;
    v.hold_flags = 3;
    v.change_flags = change_start;
}

void voice_handler::play_voice_channel(std::int32_t command, const voice_command_row& row, const command_record& r) {
    const std::int32_t key = r.arguments[0] >> 7;
    const std::int32_t pitch = r.arguments[1];
    const std::int32_t level = r.arguments[2];
    if (level > 255 || pitch > 2048 || key > 64) return;
    // Pitches from 1024 to 2048 are accepted but capped, so the factor stays just below 1; 512
    // gives 0.5.
    const float g = static_cast<float>(std::min(pitch, 1023)) / 1024.0f;
    const float h = rom_.volume(level);
    channel_slot* s = find_slot_by_key(key, row.priority);
    if (s == nullptr) return;
    voice_record& v = *s->record;
    // A channel already playing this sound only gets its new volume and pitch. Going through
    // start_sound would set change_start and begin the loop again. A slot newly taken from the
    // free ones still has the free state here and falls through.
    if (s->state != slot_state::free && v.playing != 0 && v.sound_index == row.sound) {
        v.volume_multiplier = h;
        v.pitch_multiplier = g;
        v.change_flags |= 0xC0;
        return;
    }
    start_sound(*s, command, key, row, slot_state::plain, row.volume, row.pan, h, g);
}

void voice_handler::update_listener(const command_record& r) {
    const auto& a = r.arguments;
    // The argument gives the whole part and seven bits of the third argument add 128ths: 10 with
    // 64 gives 10.5, and -1 with 64 gives -0.5. x uses the high byte of that argument, y the low
    // one.
    listener_.x = static_cast<float>(signed15(a[0]) * 128 + ((a[2] >> 8) & 0x7F)) / 128.0f;
    listener_.y = static_cast<float>(signed15(a[1]) * 128 + (a[2] & 0x7F)) / 128.0f;
    listener_.speed = static_cast<float>(static_cast<std::int16_t>(a[3])) * speed_scale;
    listener_.motion_direction = a[4];
    listener_.heading = static_cast<std::int16_t>(a[5]);

    for (std::int32_t i = head_; i != no_slot;) {
        channel_slot& s = slots_[static_cast<std::size_t>(i)];
        // Saved first because unlink clears it. A slot moved to the tail is met again later in the
        // walk and skipped, as it no longer has a record.
        const std::int32_t next = s.next;
        if (s.record == nullptr || s.state == slot_state::free) {
            i = next;
            continue;
        }
        voice_record& v = *s.record;
        // Slots of finished sounds are collected here, not at the moment the sound ends.
        if (v.playing == 0) {
            free_slot(s);
            unlink(i);
            append(i);
            i = next;
            continue;
        }
        std::int32_t bearing = 0;
        if (s.state != slot_state::plain && s.state != slot_state::fixed_pan) {
            const float dx = s.x - listener_.x;
            const float dy = s.y - listener_.y;
            // Bearing 0 points along +y and 128 along +x. A source at bearing 0 with the listener
            // heading 128 gets pan -128, which the mask turns into 384.
            bearing = static_cast<std::int32_t>(std::atan2(dy, dx) * bearing_scale + 128.0f);
            float distance = board_distance(listener_, s.x, s.y);
            const float step = s.inverse_near * distance * 0.5f;
            float m = 0.0f;
            if (step <= 63.0f) m = attenuation_at(step);
            else distance = 0.0f;
            s.attenuation = m;
            v.distance = distance;
            v.pan = (bearing - listener_.heading) & 0x1FF;
            v.volume_multiplier = m;
            v.change_flags |= change_pan_distance;
            // The slot keeps its place in the list; allocate compares against the new number on
            // its next search.
            s.priority = static_cast<std::int32_t>(static_cast<float>(s.base_volume) * m);
        }
        const auto state = static_cast<int>(s.state);
        // Positive when the listener moves towards the source, which shrinks the divisor and
        // raises the pitch: a term of 0.1 gives 1.3252 / 1.2252, about 1.08.
        const float listener_term = cosine_512(listener_.motion_direction - bearing) * listener_.speed;
        if (state == 4 || state == 5) {
            const float source_term = cosine_512(s.direction - bearing) * s.source_speed;
            v.pitch_multiplier =
                (doppler_sound_speed - source_term) / (doppler_sound_speed - listener_term) * s.pitch_scale;
            v.change_flags |= 0xF000;
        } else if (state == 2 || state == 3) {
            // A motion direction of 0 leaves out the Doppler ratio, so only the slot's own pitch
            // scale applies.
            v.pitch_multiplier = listener_.motion_direction != 0
                                     ? doppler_sound_speed / (doppler_sound_speed - listener_term) * s.pitch_scale
                                     : s.pitch_scale;
            v.change_flags |= 0xF000;
        }
        i = next;
    }
    // Done once after the walk, so that it takes in the flags set on all the slots above.
    records_.rebuild_change_list();
}

// Returns 1 for a listener command and 0 for everything else, including unknown commands and
// sounds that found no slot.
int voice_handler::handle(const command_record& r) {
    if (r.command >= voice_command_count) return 0;
    const voice_command_row& row = voice_command_table()[r.command];
    const std::int32_t command = r.command;
    switch (row.kind) {
        case voice_kind::one_shot: {
            channel_slot* s = find_slot_by_command(command, row.priority);
            if (s != nullptr) start_sound(*s, command, key_none, row, slot_state::plain, row.volume, row.pan, 1.0f, 1.0f);
            return 0;
        }
        case voice_kind::fixed_pan: {
            channel_slot* s = find_slot_by_command(command, row.priority);
            if (s != nullptr) {
                start_sound(*s, command, key_none, row, slot_state::fixed_pan, static_cast<std::int16_t>(r.arguments[0]),
                            static_cast<std::int16_t>(r.arguments[1]), 1.0f, 1.0f);
            }
            return 0;
        }
        case voice_kind::voice_channel:
            play_voice_channel(command, row, r);
            return 0;
        case voice_kind::positional:
            play_positional(command, row, r);
            return 0;
        case voice_kind::stop_command:
            for (channel_slot& s : slots_) {
                // The slot stays assigned after the release; update_listener frees it once the
                // record is no longer playing.
                if (s.state != slot_state::free && s.command == row.sound && s.record != nullptr) s.record->release();
            }
            return 0;
        case voice_kind::release_key: {
            const std::int32_t key = r.arguments[0] >> 7;
            for (channel_slot& s : slots_) {
                if (s.state == slot_state::free || s.key != key) continue;
                if (s.record != nullptr) s.record->release();
                // Without this, a new sound with the same key would match the slot in allocate and
                // cut off the one being released.
                s.key = key_detached;
            }
            return 0;
        }
        case voice_kind::release_all:
            for (channel_slot& s : slots_) {
                if (s.state == slot_state::free) continue;
                if (s.record != nullptr) s.record->release();
                s.key = key_detached;
            }
            return 0;
        case voice_kind::listener:
            update_listener(r);
            return 1;
        default:
            return 0;
    }
}

}  // namespace tvl
