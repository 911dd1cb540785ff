/*
 * Plays music by interpreting byte code from the sound ROM with 24 players shared between 16
 * tracks. handle() turns a command into a start, a stop mark or a variable write, and tick_all()
 * then advances the tracks that have players. A track links its players in a list, inserted by
 * rising priority value, and during a tick only the last of them steers the track's voice record.
 * The players before it run on without touching the voice, so their state is current when
 * set_up_voice() hands the voice to one of them. Players that are in no list wait in a free list.
 */
#include "audio/ostrel/sequencer.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "audio/ostrel/sequence_catalogue.h"

namespace tvl {

namespace {

// Note lengths, picked by the low four bits of a note's operand. Each tick takes the player's
// tempo off its wait, so at the default tempo of 4096 entry 9 (245760) lasts 60 ticks.
constexpr std::array<std::int32_t, 16> durations = {0,      3932160, 1966080, 983040, 491520, 1310720,
                                                    655360, 327680,  786432,  245760, 122880, 61440,
                                                    30720,  163840,  81920,   393216};
// Added to the player's level, picked by bits 4 and 5 of the note's operand. The default level of
// 63 with entry 3 gives 103.
constexpr std::array<std::int32_t, 4> articulation_levels = {0, 0, 20, 40};
// How far one note moves a running fade, picked by the same four bits as its length. A step is
// also the share of the fade rate in 256ths, except that 255 applies the whole rate.
constexpr std::array<std::int32_t, 16> fade_steps = {0, 255, 128, 64, 32, 64, 32, 16, 64, 16, 8, 4, 2, 8, 4, 32};
// Limit for the mapping without a ROM table: the highest index, 116, has 11 added and becomes note
// 127.
constexpr std::int32_t built_in_notes = 117;
constexpr std::uint32_t flag_start = 0x1;
constexpr std::uint32_t flag_release = 0x2;

// The board's integers wrap; so do these.
std::int32_t add32(std::int32_t x, std::int32_t y) {
    // Signed overflow is undefined in C++, so the sum is made unsigned and converted back: INT_MAX
    // plus 1 gives INT_MIN.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) + static_cast<std::uint32_t>(y));
}
std::int32_t sub32(std::int32_t x, std::int32_t y) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) - static_cast<std::uint32_t>(y));
}

}  // namespace

// Chains the players into one free list from 0 to 23 and empties the tracks. variables_ and
// note_table_base keep their values.
void sequencer::reset() {
    heads_.fill(no_player);
    voices_.fill(nullptr);
    for (std::size_t i = 0; i < player_count; ++i) {
        players_[i] = sequence_player{};
        players_[i].number = static_cast<std::int32_t>(i);
        players_[i].next = i + 1 < player_count ? static_cast<std::int32_t>(i + 1) : no_player;
    }
    free_head_ = 0;
    flags_ = 0;
}

// Pops the head of the free list, or returns no_player when it is empty. The link is cleared
// because the same field chains a player into a track's list.
std::int32_t sequencer::take_free_player() {
    const std::int32_t i = free_head_;
    if (i != no_player) {
        free_head_ = players_[static_cast<std::size_t>(i)].next;
        players_[static_cast<std::size_t>(i)].next = no_player;
    }
    return i;
}

// Pushes the player onto the free list, which overwrites its link. A caller must first have read
// that link and taken the player out of its track's list.
void sequencer::free_player(std::int32_t i) {
    sequence_player& p = players_[static_cast<std::size_t>(i)];
    p.active = false;
    p.volume = 0;
    p.tie = 0;
    p.next = free_head_;
    free_head_ = i;
}

void sequencer::start_sequence(std::int32_t id, std::span<const track_entry> tracks) {
    for (const track_entry& entry : tracks) {
        const std::size_t t = entry.track & (track_count - 1);
        const std::uint32_t wanted = entry.priority & 0x7Fu;
        voice_record* old_voice = nullptr;
        std::int32_t i = take_free_player();
        // With no free player, the track's own first player is given up, but only if its top
        // priority bit is clear and its value is not below the new one. A held 0x40 yields to a
        // wanted 0x20, while a held 0x10 or 0x85 does not.
        if (i == no_player) {
            const std::int32_t first = heads_[t];
            if (first == no_player) return;
            const std::uint32_t held = players_[static_cast<std::size_t>(first)].priority;
            if ((held & 0x80) != 0 || held < wanted) return;
            // Take the track's first player over.
            heads_[t] = players_[static_cast<std::size_t>(first)].next;
            // The track has just lost its only player but still owns a voice record. It is kept
            // for the new player, so no second one is allocated.
            if (heads_[t] == no_player) old_voice = voices_[t];
            i = first;
        }
        sequence_player& p = players_[static_cast<std::size_t>(i)];
        // The number identifies the slot, not the sequence, so it has to survive the wipe.
        const std::int32_t number = p.number;
        p = sequence_player{};
        p.number = number;
        p.sequence_id = id;
        p.priority = entry.priority;
        p.active = true;
        p.program_counter = entry.start;

        if (heads_[t] == no_player) {
            voice_record* voice = old_voice != nullptr ? old_voice : records_.allocate();
            // Without a voice record the track stays empty. The player goes back and the remaining
            // entries are still tried.
            if (voice == nullptr) {
                free_player(i);
                continue;
            }
            voices_[t] = voice;
            heads_[t] = i;
        } else {
            // Same sequence: replace in place; else before the first of higher priority.
            std::int32_t previous = no_player;
            std::int32_t at = heads_[t];
            bool placed = false;
            while (at != no_player) {
                sequence_player& q = players_[static_cast<std::size_t>(at)];
                if (q.sequence_id == id) {
                    // The old link is copied before free_player() overwrites it.
                    p.next = q.next;
                    if (previous == no_player) heads_[t] = i;
                    else players_[static_cast<std::size_t>(previous)].next = i;
                    free_player(at);
                    placed = true;
                    break;
                }
                // The test is strict, so a player of equal priority goes behind those already
                // there. In a list of 0x10 and 0x30, a new 0x20 lands between them, and a new 0x30
                // lands last and takes the voice.
                if ((q.priority & 0x7Fu) > wanted) {
                    p.next = at;
                    if (previous == no_player) heads_[t] = i;
                    else players_[static_cast<std::size_t>(previous)].next = i;
                    placed = true;
                    break;
                }
                previous = at;
                at = q.next;
            }
            // The list had at least one player, so after a full walk previous is its last one.
            if (!placed) players_[static_cast<std::size_t>(previous)].next = i;
        }
        voice_record* voice = voices_[t];
        // A new last player takes the voice over, so whatever the previous one was sounding is
        // released first.
        if (p.next == no_player) voice->release();
        // Asks tick() to copy the player's state into the voice as soon as it is the last of its
        // track.
        p.tie = -1;
        voice->mix_priority = p.priority;
    }
}

void sequencer::handle(const command_record& record) {
    if (record.command >= sequence_row_count) return;
    const sequence_row& row = sequence_catalogue()[record.command];
    switch (row.kind) {
        case sequence_kind::start:
            start_sequence(row.sequence_id, row.tracks);
            break;
        case sequence_kind::stop: {
            // The row's value is the number of a start command, and that row gives the sequence to
            // stop. Players are only marked here, on whichever track they run, and end at their
            // next tick. A mark on a free player has no effect, since starting wipes it.
            const std::int32_t id = sequence_catalogue()[row.value].sequence_id;
            for (sequence_player& p : players_) {
                if (p.sequence_id == id) p.stop_state = -1;
            }
            break;
        }
        case sequence_kind::set_variable:
            variables_[row.variable & 31] = row.value;
            break;
        default:
            break;
    }
}

// Ends the sequence but leaves the player linked. The sequence id of -1 makes the next tick()
// unlink and free it, so the list does not change under the walk that is in progress. The voice is
// silenced only if this player was driving it.
void sequencer::end_player(sequence_player& p, voice_record* voice, bool last) {
    p.volume = 0;
    p.sequence_id = -1;
    p.tie = 0;
    p.fade_counter = 0;
    p.level = 0;
    p.stop_state = 0;
    p.call_depth = 0;
    p.loop_depth = 0;
    if (last && voice != nullptr) {
        voice->level = 0;
        voice->volume = 0;
        voice->change_flags |= change_volume;
        voice->release();
    }
}

// Loads the voice with everything the player tracked while another one was in front of it. It runs
// when tie is -1 and sets it to 0, so it happens once per takeover and the next sounding note
// starts afresh instead of being tied.
void sequencer::set_up_voice(sequence_player& p, voice_record& voice) {
    voice.tag = p.voice_tag;
    voice.sound_index = p.sound_index;
    voice.pan = p.pan & 0x1FF;
    voice.distance = static_cast<float>(p.distance);
    voice.level = static_cast<std::uint8_t>(p.level);
    voice.volume = p.volume;
    voice.modulation1 = static_cast<std::uint8_t>(p.modulation1);
    voice.modulation2 = static_cast<std::uint8_t>(p.modulation2);
    voice.cents = p.cents;
    voice.note = add32(p.transpose, p.note_value);
    voice.change_flags |= 0x3002 | 0x64;
    p.tie = 0;
    // Folds cents and slide back into the range 0 to 100 by moving the transposition: 90 cents
    // with a slide of 20 gives 110, so transpose goes up by 1 and 10 cents remain.
    const std::int32_t s = add32(p.cents, p.slide);
    if (s > 100) {
        p.transpose = add32(p.transpose, 1);
        p.cents = s - 100;
    } else if (s < 0) {
        p.transpose = sub32(p.transpose, 1);
        p.cents = s + 100;
    }
}

// Reads the value that an instruction names by index. Indices 6 to 37 are the 32 shared variables,
// so 10 reads variable 4, and an index without a meaning of its own reads b, where the compare
// instructions leave their result.
std::int32_t sequencer::operand(sequence_player& p, std::int32_t which) {
    switch (which) {
        case 0: return p.volume;
        case 1: return p.tempo;
        case 2: return p.transpose;
        case 4: return (p.cents >> 3) & 0xFF;
        case 5: return static_cast<std::int32_t>(random_() & 0xFF);
        case 254: return p.a;
        default:
            if (which >= 6 && which <= 37) return variables_[static_cast<std::size_t>(which - 6)];
            return p.b;
    }
}

// Executes instructions until a note sets the next wait, the sequence ends or the budget runs out.
// Settings are stored in the player in any case and copied to the voice only when it is the last
// one.
sequencer::run_result sequencer::run(sequence_player& p, voice_record* voice, bool last) {
    const auto fail = [&] {
        // Byte code that leaves the ROM image or never reaches a note ends its sequence.
        end_player(p, voice, last);
        return run_result::ended;
    };
    for (int budget = instruction_budget; budget > 0; --budget) {
        const std::uint32_t at = p.program_counter;
        std::uint32_t opcode = 0;
        std::uint32_t word = 0;
        if (!rom_.word_at(at, opcode) || !rom_.word_at(at + 1, word)) return fail();
        // Instructions are two words long. The counter moves on before execution, so calls and
        // loops save the address of the instruction after them.
        p.program_counter = at + 2;
        const auto arg = static_cast<std::int32_t>(word);
        const bool fading = p.stop_state == -2;

        if (opcode < 128) {
            const auto g = static_cast<std::int32_t>(opcode);
            // Note 0 is a rest and is not transposed.
            const std::int32_t index = g != 0 ? add32(g, p.transpose) : 0;
            std::int32_t n = 0;
            // A base of zero selects the built-in mapping. There, note 60 transposed by 2 gives
            // index 62 and note value 73.
            if (note_table_base != 0) {
                std::uint32_t entry = 0;
                if (index < 0 || !rom_.word_at(note_table_base + static_cast<std::uint32_t>(index), entry)) return fail();
                n = static_cast<std::int32_t>(entry);
            } else {
                if (index < 0 || index >= built_in_notes) return fail();
                n = index == 0 ? 0 : index + 11;
            }
            // Distance from the old note to the new one, which a tied note with portamento keeps
            // as its slide. It must be taken before note_value changes.
            p.slide = sub32(p.note_value, n);
            // tie still describes the previous note here. If that one was tied, the voice only
            // changes pitch and is not started again.
            if (g != 0 && last && p.tie == 0) flags_ = flag_start;
            else flags_ &= ~flag_start;
            p.note_value = n;
            if (last && g != 0 && voice != nullptr) {
                voice->note = n;
                voice->cents = p.cents;
                voice->change_flags |= change_pitch;
            }
            // An operand of zero is no length: it returns from the current call or, outside any
            // call, ends the sequence.
            if (arg == 0) {
                if (p.call_depth > 0) {
                    p.program_counter = p.call_stack[static_cast<std::size_t>(--p.call_depth)];
                    continue;
                }
                end_player(p, voice, last);
                return run_result::ended;
            }
            std::int32_t d = durations[static_cast<std::size_t>(arg & 0xF)];
            // Bit 0x40 dots the note: 491520 becomes 737280.
            if ((arg & 0x40) != 0) d += d / 2;
            // The length is added to a wait that is already below zero, so the overshoot is
            // carried over and the beat does not drift. From -4096, a length of 245760 gives
            // 241664, which falls below zero again on the 60th tick at tempo 4096.
            p.wait = add32(p.wait, d);
            // A tied note puts its release out of reach. Others release four ticks before the next
            // note, and articulation 1 halves the time until then: 225280 becomes 112640.
            if ((arg & 0x80) != 0) {
                p.release = INT_MAX;
            } else {
                p.release = sub32(p.wait, static_cast<std::int32_t>(4u * static_cast<std::uint32_t>(p.tempo)));
                if ((arg & 0x30) == 0x10) p.release /= 2;
            }
            if (p.tie == 0) {
                p.slide = 0;
                p.articulation = (arg >> 4) & 3;
            } else if (p.portamento == 0) {
                p.slide = 0;
            }
            if (last && voice != nullptr) {
                voice->level = static_cast<std::uint8_t>(
                    std::clamp(articulation_levels[static_cast<std::size_t>(p.articulation)] + std::clamp(p.level, -1000, 1000), 0, 127));
                // A fade advances per note, not per tick, by a step that depends on the note's
                // length. The part of the change below 256 is carried in fade_fraction: a delta of
                // 300 from a fraction of 0 raises the volume by 1 and leaves 44.
                if (p.fade_counter != 0) {
                    const std::int32_t s = fade_steps[static_cast<std::size_t>(arg & 0xF)];
                    const std::int64_t delta =
                        s == 255 ? p.fade_rate : static_cast<std::int64_t>(p.fade_rate) * s / 256;
                    p.fade_counter = std::max(0, p.fade_counter - s);
                    std::int64_t volume = p.volume;
                    if (delta >= 0) {
                        const std::int64_t sum = p.fade_fraction + delta;
                        p.fade_fraction = static_cast<std::int32_t>(sum & 0xFF);
                        if (sum > 255) volume += sum / 256;
                    } else {
                        const std::int64_t sum = p.fade_fraction - delta;
                        p.fade_fraction = static_cast<std::int32_t>(sum & 0xFF);
                        volume += static_cast<std::int64_t>(std::floor(-static_cast<double>(sum) / 256.0));
                    }
                    p.volume = static_cast<std::int32_t>(std::clamp<std::int64_t>(volume, 0, 255));
                    voice->volume = p.volume;
                    voice->change_flags |= change_volume;
                }
            }
            p.tie = arg & 0x80;
            return run_result::note;
        }

        // The voice belongs to the last player, so the others change only their own copy.
        const bool write = last && voice != nullptr;
        switch (opcode) {
            case 128: p.tempo = arg; break;
            case 129: p.tempo = add32(p.tempo, arg); break;
            case 130:
            case 136:
                // During a fade-out a volume instruction is dropped and ends the turn. The wait is
                // still negative, so the next tick goes on with the following instruction.
                if (fading) return run_result::note;
                p.volume = arg;
                if (write) {
                    voice->volume = volume_byte(arg);
                    voice->change_flags |= change_volume;
                }
                break;
            case 131:
                if (fading) return run_result::note;
                p.volume = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{p.volume} + arg, 0, 255));
                if (write) {
                    voice->volume = p.volume;
                    voice->change_flags |= change_volume;
                }
                break;
            case 132: p.transpose = arg; break;
            case 133: p.transpose = add32(p.transpose, arg); break;
            case 140: p.portamento = arg; break;
            case 141: {
                std::uint32_t target = 0;
                // The operand is the address of a word that holds the target, unlike the plain
                // jump 153, whose operand is the target itself.
                if (!rom_.word_at(word, target)) return fail();
                // The stack has room for five return addresses. A deeper call still jumps but
                // saves nothing.
                if (p.call_depth <= 4) p.call_stack[static_cast<std::size_t>(p.call_depth++)] = p.program_counter;
                p.program_counter = target;
                break;
            }
            case 142:
                if (p.loop_depth <= 4) {
                    p.loop_return[static_cast<std::size_t>(p.loop_depth)] = p.program_counter;
                    p.loop_count[static_cast<std::size_t>(p.loop_depth)] = arg;
                    ++p.loop_depth;
                }
                break;
            case 143: {
                if (p.loop_depth == 0) break;  // a loop end without its start
                const auto top = static_cast<std::size_t>(p.loop_depth - 1);
                // A count of zero repeats forever. A count of 3 plays the body three times: the
                // first two ends jump back, and the third brings the count to 0 and drops the
                // loop.
                if (p.loop_count[top] == 0) {
                    p.program_counter = p.loop_return[top];
                } else if (--p.loop_count[top] == 0) {
                    --p.loop_depth;
                } else {
                    p.program_counter = p.loop_return[top];
                }
                break;
            }
            case 151:
                p.fade_fraction = 0;
                // The notes that follow count this down, and tick() ends the player when it
                // reaches zero. With a step of 64 that takes eight notes, with 255 three.
                p.fade_counter = 0x200;
                p.fade_rate = 0xD000;
                p.stop_state = -2;
                break;
            case 153: p.program_counter = word; break;
            case 156:
            case 191:
                p.pan = opcode == 156 ? add32(p.pan, arg) : arg;
                if (write) {
                    // Pan wraps at nine bits in the voice, so 0x200 becomes 0.
                    voice->pan = p.pan & 0x1FF;
                    voice->change_flags |= change_pan;
                }
                break;
            case 157:
                p.sound_index = arg;
                if (write) voice->sound_index = arg;
                break;
            case 159:
            case 160:
                p.modulation2 = opcode == 159 ? arg : std::clamp(add32(p.modulation2, arg), 0, 255);
                if (write) {
                    voice->modulation2 = static_cast<std::uint8_t>(p.modulation2);
                    voice->change_flags |= change_modulation2;
                }
                break;
            case 162:
            case 163:
                p.level = opcode == 162 ? arg : std::clamp(add32(p.level, arg), 0, 127);
                if (write && !fading) voice->level = static_cast<std::uint8_t>(p.level);
                break;
            case 164: {
                std::uint32_t third = 0;
                if (!rom_.word_at(p.program_counter, third)) return fail();
                // This instruction has a third word. It has to be skipped even when the fade is
                // ignored, or it would be executed as the next opcode.
                p.program_counter += 1;
                if (fading) break;
                // Bits 3 to 7 of the operand set the counter, and its low three bits become the
                // fraction of the rate. An operand of 10 with a third word of 2 gives a counter of
                // 256 and a rate of 0x240.
                p.fade_counter = static_cast<std::int32_t>((word << 5) & 0x1F00);
                p.fade_rate = static_cast<std::int32_t>((third << 8) | ((word << 5) & 0xFF));
                p.fade_fraction = 0;
                break;
            }
            case 165:
            case 168:
                p.modulation1 = opcode == 165 ? arg : std::clamp(add32(p.modulation1, arg), 0, 255);
                if (write) {
                    voice->modulation1 = static_cast<std::uint8_t>(p.modulation1);
                    voice->change_flags |= change_modulation1;
                }
                break;
            case 166:
            case 167: {
                p.cents = opcode == 166 ? arg : add32(p.cents, arg);
                const std::int32_t s = add32(p.cents, p.slide);
                if (opcode == 166 ? s > 100 : s >= 100) {
                    p.transpose = add32(p.transpose, 1);
                    p.cents = s - 100;
                } else if (s < 0) {
                    p.transpose = sub32(p.transpose, 1);
                    p.cents = s + 100;
                }
                if (write) {
                    voice->cents = p.cents;
                    voice->note = add32(p.transpose, p.note_value);
                    voice->change_flags |= change_pitch;
                }
                break;
            }
            case 169: p.a = add32(p.a, arg); p.b = p.a; break;
            case 170: p.a = sub32(p.a, arg); p.b = p.a; break;
            case 171: p.a &= arg; p.b = p.a; break;
            case 172: p.a |= arg; p.b = p.a; break;
            case 173: p.a ^= arg; p.b = p.a; break;
            case 174:
            case 175: {
                std::uint32_t target = 0;
                // The table begins at the operand word itself, so a = 0 picks that word and a = 2
                // the second word after it. Opcode 175 also steps a on to the next entry.
                if (!rom_.word_at(at + 1 + static_cast<std::uint32_t>(p.a), target)) return fail();
                p.program_counter = target;
                if (opcode == 175) {
                    p.a = add32(p.a, 1);
                    p.b = p.a;
                }
                break;
            }
            case 176:
                switch (arg) {
                    case 0: if (!fading) p.volume = p.a; break;
                    case 1: p.tempo = p.a; break;
                    case 2: p.transpose = p.a; break;
                    case 4:
                    case 5: p.cents = p.a; break;
                    default:
                        if (arg >= 6 && arg <= 37) variables_[static_cast<std::size_t>(arg - 6)] = p.a;
                        break;
                }
                break;
            case 177:
                switch (arg) {
                    case 0: p.volume = add32(p.volume, p.a); break;
                    case 1: p.tempo = add32(p.tempo, p.a); break;
                    case 2: p.transpose = add32(p.transpose, p.a); break;
                    case 4: p.cents = sub32(p.cents, p.a); break;
                    default: break;
                }
                break;
            case 178: p.a = p.b = operand(p, arg); break;
            case 179: p.a >>= (arg & 31); break;
            // The mask keeps the shift count within 0 to 31, since a larger one is undefined.
            case 180: p.a = static_cast<std::int32_t>(static_cast<std::uint32_t>(p.a) << (arg & 31)); break;
            case 181:
            case 182:
            case 183:
            case 184: {
                std::uint32_t target = 0;
                if (!rom_.word_at(p.program_counter, target)) return fail();
                const std::int32_t v = operand(p, arg);
                // Operand 4 is masked to 0 to 255 and so is never negative, which is why 183
                // always jumps on it and 184 never does. A jump not taken has to step over the
                // target word.
                bool jump = false;
                if (opcode == 181) jump = v == 0;
                else if (opcode == 182) jump = v != 0;
                else if (opcode == 183) jump = arg == 4 || v >= 0;
                else jump = arg != 4 && v < 0;
                p.program_counter = jump ? target : p.program_counter + 1;
                break;
            }
            // A compare keeps a and leaves the difference in b. With a = 5, comparing with 5 makes
            // b zero, and a following 181 on operand 255 then jumps.
            case 185: p.b = sub32(p.a, operand(p, arg)); break;
            case 186: p.b = sub32(p.a, arg); break;
            case 188: {
                std::uint32_t base = 0;
                if (!rom_.word_at(word, base)) return fail();
                // The table is shared, so the change affects the notes of every player, not just
                // this one.
                note_table_base = base;
                break;
            }
            case 192:
            case 194:
                p.distance = opcode == 192 ? arg : add32(p.distance, arg);
                if (write) {
                    voice->distance = static_cast<float>(p.distance);
                    voice->change_flags |= change_distance;
                }
                break;
            default:
                break;
        }
    }
    return fail();
}

// Gives each player of one track its turn, from first to last, and removes those that ended on an
// earlier tick. It does not rebuild the change list, which tick_all() does.
void sequencer::tick(std::size_t t) {
    std::int32_t previous = no_player;
    std::int32_t i = heads_[t];
    while (i != no_player) {
        flags_ = 0;
        sequence_player& p = players_[static_cast<std::size_t>(i)];
        // Read up front, because free_player() reuses the link.
        const std::int32_t next = p.next;
        const bool last = next == no_player;
        if (!p.active || p.sequence_id == -1) {
            if (previous == no_player) heads_[t] = next;
            else players_[static_cast<std::size_t>(previous)].next = next;
            free_player(i);
            // When the last player has gone, the voice record goes back too. If others remain and
            // the removed one was driving the voice, its predecessor is told to load the voice on
            // the next tick.
            if (heads_[t] == no_player) {
                if (voices_[t] != nullptr) voices_[t]->free();
                voices_[t] = nullptr;
            } else if (last && previous != no_player) {
                players_[static_cast<std::size_t>(previous)].tie = -1;
            }
            i = next;
            continue;
        }
        voice_record* voice = voices_[t];
        // A fade-out ends here once its counter has run down. The player stays linked for one more
        // tick.
        if (p.stop_state == -1 || (p.stop_state == -2 && p.fade_counter == 0)) {
            end_player(p, voice, last);
            previous = i;
            i = next;
            continue;
        }
        if (p.tie == -1 && last && voice != nullptr) set_up_voice(p, *voice);

        bool ended = false;
        p.wait = sub32(p.wait, p.tempo);
        if (p.wait < 0) {
            ended = run(p, voice, last) == run_result::ended;
        } else {
            p.release = sub32(p.release, p.tempo);
            if (p.release < 0) {
                // Keeps the same note from being released again on the following ticks.
                p.release = INT_MAX;
                if (last && voice != nullptr) {
                    flags_ = flag_release;
                    voice->release();
                }
            }
        }
        if (!ended && p.note_value != 0) {
            // Two ticks out of every eight cut the slide to a quarter, so 12 becomes 3 and then 0.
            if ((tick_number_.load(std::memory_order_relaxed) & 6) == 0) p.slide >>= 2;
            if (last && voice != nullptr) {
                if ((flags_ & flag_release) != 0) voice->release();
                if ((flags_ & flag_start) != 0) {
                    voice->tag = p.voice_tag;
                    voice->note = p.note_value;
                    voice->hold_flags = 3;
                    // Assigned, not combined: a start replaces the change bits set so far.
                    voice->change_flags = change_start;
                }
            }
        }
        previous = i;
        i = next;
    }
}

void sequencer::tick_all() {
    for (std::size_t t = 0; t < track_count; ++t) {
        if (heads_[t] != no_player) tick(t);
    }
    // Done once, after the tracks have written their voice records, so the list takes in this
    // tick's changes.
    records_.rebuild_change_list();
}

}  // namespace tvl
