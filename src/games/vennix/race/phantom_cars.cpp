/*
 * Keeps recorded car runs: reads them from files, plays them back as poses, records new ones and
 * writes them out. Records read land in the shared phantoms state, one slot each. Once the
 * checkpoints are known, set_phantom_playback_rates times the reference run's first two laps and
 * gives the following slots their rates; sample_phantom then turns race time into a pose, from the
 * slot's own samples or the reference's. While recording, record_phantom_frame appends samples and
 * close_recorded_zpath turns them into a finished path. write_phantom and read_phantom_records
 * must agree on the field order and on what the check value covers.
 */
#include "games/vennix/race/phantom_cars.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <system_error>

#include "base/atomic_file.h"
#include "base/user_folders.h"
#include "games/vennix/players/byte_order.h"
#include "games/vennix/players/car_colours.h"
#include "games/vennix/players/ghost_file_writer.h"
#include "games/vennix/players/xor_fold.h"
#include "games/vennix/race/byte_cursor.h"
#include "games/vennix/race/race_flow_inputs.h"
#include "games/vennix/race/race_setup_state.h"
#include "games/vennix/race/track_progress.h"
#include "games/vennix/race/zpath_file.h"
#include "runtime/game_clock.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

constexpr std::uint64_t phantom_fold_seed = 0x0807060504030201ull;

// Far more laps than any race runs (the lap count has five bits).
constexpr std::int32_t max_repeated_laps = 1000;

bool is_finite_pose(const phantom_slot& slot) {
    const auto finite = [](float v) { return std::isfinite(v); };
    return std::all_of(slot.position.begin(), slot.position.end(), finite) &&
           std::all_of(slot.orientation.begin(), slot.orientation.end(), finite) && std::isfinite(slot.progress);
}

// The car number is tested first because it then indexes the colour table.
bool has_car_model(const phantom_slot& slot) {
    // A run of a car or colour the game has no model folder for.
    return slot.car < car_colour_counts.size() && slot.colour1 < car_colour_counts[slot.car];
}

// The fold of a range without the seed (the check value XORs the seed once).
std::uint64_t phantom_fold(std::span<const std::uint8_t> bytes) {
    // An empty range adds nothing. Otherwise the XOR takes out the seed that xor_fold8 brings in,
    // so the number of ranges folded does not change the seed's share.
    return bytes.empty() ? 0 : xor_fold8(bytes) ^ phantom_fold_seed;
}

// Keeps at most 12 characters, so the 13th byte stays zero and the field is terminated. The text
// must not be a view of the same field, which is wiped before the copy.
void copy_text(std::array<char, 13>& field, std::string_view text) {
    field.fill(0);
    std::memcpy(field.data(), text.data(), std::min(text.size(), field.size() - 1));
}

void append_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    std::uint8_t bytes[4];
    le::store_u32(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

// The kind the check value covers: a record with paths is written with
// 40-byte samples; an empty one keeps its set's kind (0 for a fresh set).
std::uint8_t written_sample_kind(const phantom_slot& slot) {
    return slot.path.used_paths > 0 ? zpath_samples_40 : slot.path.sample_kind;
}

// The sampled pose search over a set's zpaths from its cached path.
bool search_phantom_paths(zpath_set& set, float time, phantom_slot& slot) {
    // Looks forward only: a time that lies in a path before the cached one is not found, and
    // sample_phantom then resets the cache and asks again. The pose goes into the given slot,
    // which need not be the owner of the set.
    for (std::int32_t k = std::max(set.cached_path, 0); k < set.used_paths; ++k) {
        if (set.sample_at_time(k, time, slot.position, slot.orientation, slot.progress)) return true;
    }
    return false;
}

// The track number is clamped because it indexes the lap table.
std::uint8_t current_race_laps() {
    const int track = std::clamp(phantoms.track, 0, static_cast<int>(vennix_track_count) - 1);
    return vennix_race_setup.race_laps[static_cast<std::size_t>(track)];
}

phantom_read_rules current_read_rules() {
    return {current_race_laps(), vennix_race_setup.free_ghost_enabled != 0};
}

}  // namespace

std::string_view phantom_slot::name_text() const { return {name.data(), ::strnlen(name.data(), name.size())}; }

std::string_view phantom_slot::label_text() const { return {label.data(), ::strnlen(label.data(), label.size())}; }

void phantom_slot::set_label_from_kind() {
    switch (kind) {
        case phantom_qualify: copy_text(label, "Qualify"); break;
        case phantom_clamp: copy_text(label, "Clamp"); break;
        case phantom_free: copy_text(label, "Free"); break;
        default: copy_text(label, name_text()); break;
    }
}

// Drops the samples and playback rates only; the name, car and times stay until the slot is read
// into again.
void phantom_slot::empty() {
    path.clear();
    path.width = zpath_set::default_width;
    rate = 1.0f;
    inverse_rate = 1.0f;
}

// A failure is logged and the path is returned all the same, so the caller finds out when it opens
// the file.
std::filesystem::path ensure_phantom_folder(const std::filesystem::path& save_folder) {
    const auto folder = game_data_path(save_folder, "PHAN", 2);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) spdlog::error("Save Data: the ghost-car folder {} cannot be created: {}", folder.string(), error.message());
    return folder;
}

// Tracks count from 0 in memory and from 1 in the name. Laps are held to one digit, so 12 laps on
// track 0 gives a name ending in phan1_9.rom, the same as 9 laps.
std::string phantom_file_name(bool trial, int track, int laps) {
    return fmt::format("{}{}phan{:d}_{:d}.rom", "", trial ? "t" : "", track + 1, std::clamp(laps, 1, 9));
}

std::filesystem::path phantom_file_path(const std::filesystem::path& save_folder) {
    return ensure_phantom_folder(save_folder) /
           phantom_file_name(vennix_race_setup.trial_mode, phantoms.track, current_race_laps());
}

// Folds byte images built by hand instead of the structs in memory: each field goes little-endian
// to a fixed offset and the gaps stay zero, so neither padding nor pointers can change the result.
// Moving an offset makes existing files fail the check. The sample kind is a parameter because the
// writer needs the kind that goes into the file, which can differ from the one the slot holds.
std::array<std::uint8_t, 8> phantom_check_value(const phantom_slot& slot, std::uint8_t sample_kind) {
    std::uint64_t value = phantom_fold_seed;

    std::array<std::uint8_t, 195> header{};
    header[24] = slot.laps;
    le::store_u32(header.data() + 28, slot.race_time);
    le::store_u32(header.data() + 32, slot.day);
    header[84] = slot.car;
    header[85] = slot.colour1;
    header[86] = slot.colour2;
    // The name as files hold it: terminated at its 13th byte.
    std::memcpy(header.data() + 180, slot.name.data(), slot.name.size() - 1);
    header[193] = slot.kind;
    value ^= phantom_fold(header);

    const zpath_set& set = slot.path;
    std::array<std::uint8_t, 48> counts{};
    le::store_u32(counts.data(), static_cast<std::uint32_t>(set.used_paths));
    le::store_u32(counts.data() + 16, static_cast<std::uint32_t>(set.used_samples));
    counts[24] = sample_kind;
    value ^= phantom_fold(counts);

    // One entry more than there are paths, because the last path's end is stored as the start of
    // the next: 2 paths fold 3 entries, or 12 bytes. The limit keeps the loop inside path_start.
    const std::size_t entries =
        std::min(static_cast<std::size_t>(std::max(set.used_paths, 0)) + 1, set.path_start.size());
    std::vector<std::uint8_t> starts(entries * 4);
    for (std::size_t k = 0; k < entries; ++k) le::store_u32(starts.data() + 4 * k, static_cast<std::uint32_t>(set.path_start[k]));
    value ^= phantom_fold(starts);

    // Each 40-byte sample starts on a multiple of 8, so the samples fold one by one.
    const std::size_t count = std::min(static_cast<std::size_t>(std::max(set.used_samples, 0)), set.samples.size());
    // Reused without clearing, since each pass writes all 40 bytes: 12 of position, 16 of
    // orientation, then 4 each for progress, time and flags.
    std::array<std::uint8_t, 40> bytes{};
    for (std::size_t s = 0; s < count; ++s) {
        const path_sample& sample = set.samples[s];
        for (std::size_t c = 0; c < 3; ++c) le::store_f32(bytes.data() + 4 * c, sample.position[c]);
        for (std::size_t c = 0; c < 4; ++c) le::store_f32(bytes.data() + 12 + 4 * c, sample.orientation[c]);
        le::store_f32(bytes.data() + 28, sample.progress);
        le::store_u32(bytes.data() + 32, static_cast<std::uint32_t>(sample.time));
        le::store_u32(bytes.data() + 36, sample.flag_word);
        value ^= phantom_fold(bytes);
    }

    std::array<std::uint8_t, 8> check{};
    le::store_u64(check.data(), value);
    return check;
}

std::array<std::uint8_t, 8> phantom_check_value(const phantom_slot& slot) {
    return phantom_check_value(slot, slot.path.sample_kind);
}

// Appends one record to whatever `out` already holds, so several can follow each other in a file;
// a null slot adds nothing. The order here is the order read_phantom_records expects: 38 bytes of
// header ending in the check value, then the path block.
void write_phantom(const phantom_slot* slot, std::vector<std::uint8_t>& out) {
    if (slot == nullptr) return;
    append_u32(out, phantom_record_version);
    append_u32(out, slot->day);
    out.push_back(slot->car);
    out.push_back(slot->colour1);
    out.push_back(slot->colour2);
    // Terminated in a copy, as the slot is const. The check value covers the first 12 characters
    // and a zero, which matches these bytes.
    std::array<char, 13> name = slot->name;
    name.back() = 0;
    out.insert(out.end(), name.begin(), name.end());
    append_u32(out, slot->race_time);
    out.push_back(slot->laps);
    out.push_back(slot->kind);
    const auto check = phantom_check_value(*slot, written_sample_kind(*slot));
    out.insert(out.end(), check.begin(), check.end());
    append_zpath_block(out, slot->path, zpath_samples_40);
}

// The record has no paths, so read_phantom_records stops at it and keeps nothing.
void write_empty_phantom(const std::filesystem::path& file) {
    const phantom_slot empty_slot;
    std::vector<std::uint8_t> bytes;
    write_phantom(&empty_slot, bytes);
    // Ghost-car files carry the players' names.
    write_file_atomically(file, std::as_bytes(std::span(bytes)), owner_only_perms);
}

// Adds to the slots already loaded, so reading several files in turn fills the state up to its
// slot limit. The result counts the records kept by this call alone. Reading ends at the first
// record that is cut short, has another version or fails a check, while a sound record that the
// rules exclude is passed over.
std::size_t read_phantom_records(std::span<const std::uint8_t> bytes, phantom_state& state,
                                 const phantom_read_rules& rules) {
    byte_cursor in(bytes);
    std::size_t kept = 0;
    while (state.loaded < phantom_slot_count) {
        if (in.remaining() < phantom_header_bytes) break;
        auto& owned = state.slots[state.loaded];
        // Slots are allocated when first needed and reused afterwards.
        if (!owned) owned = std::make_unique<phantom_slot>();
        phantom_slot& slot = *owned;
        try {
            if (in.u32() != phantom_record_version) break;
            slot = phantom_slot{};
            slot.day = in.u32();
            slot.car = in.u8();
            slot.colour1 = in.u8();
            slot.colour2 = in.u8();
            const auto name = in.take(slot.name.size());
            std::memcpy(slot.name.data(), name.data(), name.size());
            slot.name.back() = 0;
            slot.race_time = in.u32();
            slot.laps = in.u8();
            slot.kind = in.u8();
            std::array<std::uint8_t, 8> stored{};
            const auto check = in.take(stored.size());
            std::copy(check.begin(), check.end(), stored.begin());
            slot.rate = 1.0f;
            slot.inverse_rate = 1.0f;
            // Until something else sets a target, a run aims at its own recorded time.
            slot.target_time = static_cast<std::int32_t>(slot.race_time);
            slot.hidden = 0;
            slot.time_offset = 0.0f;
            slot.set_label_from_kind();

            read_zpath_block(in, slot.path);
            // Tested after the path block is read, because the check value covers the samples and
            // their kind as well as the header.
            if (phantom_check_value(slot) != stored || slot.path.used_paths <= 0 || !has_car_model(slot)) {
                slot.empty();
                break;
            }
        } catch (const std::exception&) {
            // A damaged record ends the reading; the earlier ones stay.
            slot.empty();
            break;
        }
        // A clamp run is kept whatever its laps; others must match the race's laps, and a free run
        // must also be enabled. In a 3-lap race a 5-lap qualify run is dropped and a 3-lap one
        // kept.
        const bool keep = slot.kind == phantom_clamp ||
                          (slot.laps == rules.race_laps && !(slot.kind == phantom_free && !rules.free_ghost_enabled));
        if (keep) {
            ++state.loaded;
            ++kept;
        } else {
            // With the loaded count unchanged, the next record is read into this same slot.
            slot.empty();
        }
    }
    return kept;
}

void read_phantom_file(const std::filesystem::path& path) {
    const auto bytes = read_track_file(path, ghost_file_max_bytes);
    if (!bytes) return;
    read_phantom_records(*bytes, phantoms, current_read_rules());
}

void read_player_phantoms(const std::filesystem::path& save_folder) {
    const auto path = phantom_file_path(save_folder);
    // Set before the read, so the file object is there even when nothing could be read from it.
    phantoms.file.emplace(path.filename().string(), owner_only_perms);
    std::vector<std::uint8_t> bytes;
    if (phantoms.file->read(path.parent_path(), ghost_file_max_bytes, bytes) != save_file_status::read) return;
    read_phantom_records(bytes, phantoms, current_read_rules());
}

// Estimates the reference's time over any number of laps, taking each lap after the second to last
// as long as the second. With timing points 60000 and 115000, 5 laps give 115000 + 3 x 55000 =
// 280000.
std::int32_t reference_race_time(const phantom_state& state, unsigned laps) {
    const std::int32_t first = state.timing_points[0];
    const std::int32_t second = state.timing_points[1];
    if (laps <= 1) return first;
    if (laps == 2) return second;
    const std::int64_t time = second + std::int64_t{second - first} * (laps - 2);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(time, INT32_MIN, INT32_MAX));
}

// Needs the race's checkpoints and a reference slot in place; without them the rates stay as they
// are.
void set_phantom_playback_rates() {
    phantom_state& state = phantoms;
    phantom_slot* reference = state.reference_slot();
    if (reference == nullptr) return;
    float p1 = no_progress;
    // The first flagged checkpoint not yet done gives the progress to time at; the second timing
    // point lies one lap length further on.
    for (const checkpoint_entry& c : race_flow().checkpoints()) {
        if ((c.flags & 1) != 0 && c.done == 0) {
            p1 = c.progress;
            break;
        }
    }
    if (p1 == no_progress) return;
    const float p2 = p1 + vennix_progress.lap_length;

    const zpath_set& set = reference->path;
    std::int32_t first = 0, end = 0;
    // Only the reference's first path is searched, so both crossings must lie in it.
    if (!set.path_range(0, first, end)) return;
    bool found_first = false, found_second = false;
    for (std::int32_t s = first; s < end && !(found_first && found_second); ++s) {
        const path_sample& sample = set.samples[static_cast<std::size_t>(s)];
        // Takes the time of the first sample beyond the mark, without blending between neighbours.
        if (!found_first && sample.progress > p1) {
            state.timing_points[0] = sample.time;
            found_first = true;
        }
        if (!found_second && sample.progress > p2) {
            state.timing_points[1] = sample.time;
            found_second = true;
        }
    }
    if (!found_first || !found_second) return;
    state.timing_known = true;

    const std::int32_t reference_time = reference_race_time(state, current_race_laps());
    for (std::size_t i = 0; i < state.loaded; ++i) {
        phantom_slot& slot = *state.slots[i];
        if ((slot.follow_flags & 1) == 0 || slot.target_time <= 0) continue;
        const auto recorded = static_cast<float>(slot.race_time);
        // A rate above 1 stretches the run: recorded 200000 with target 220000 gives 1.1. A target
        // faster than the recording is measured against the reference time instead, so target
        // 180000 with reference 200000 gives 0.9.
        float rate = 1.0f;
        if (slot.race_time != 0) {
            rate = static_cast<float>(slot.target_time) / recorded;
            if (static_cast<std::uint32_t>(slot.target_time) < slot.race_time) {
                // Without a usable reference time the run plays as recorded.
                rate = reference_time > 0 ? static_cast<float>(slot.target_time) / static_cast<float>(reference_time) : 1.0f;
            }
        }
        slot.rate = rate;
        slot.inverse_rate = 1.0f / rate;
    }
}

// The outputs are written even when the result is false, and then hold whatever pose the slot last
// had, so callers must test the result before using them.
bool sample_phantom(std::size_t n, float time, vector3& position, matrix3& orientation, float& progress) {
    phantom_state& state = phantoms;
    phantom_slot* slot = state.slot(n);
    if (slot == nullptr) return false;
    phantom_slot* reference = state.reference_slot();
    const bool follows = (slot->follow_flags & 1) != 0 && reference != nullptr;
    float offset = 0.0f;
    bool beyond_laps = false;
    if (race_globals.game_mode.load() == game_mode_race && (slot->follow_flags & 1) != 0 && state.timing_known) {
        const auto t1 = static_cast<float>(state.timing_points[0]);
        const auto t2 = static_cast<float>(state.timing_points[1]);
        // Each lap after the second repeats the reference's second lap.
        if (t2 > t1 && slot->rate > 0.0f) {
            // Timing points from a damaged file can make a lap too short to
            // move the time at all; a ghost this many laps ahead has no pose.
            std::int32_t repeats = 0;
            // Folds later laps back onto the reference's second lap and counts the distance
            // skipped. With timing points 60000 and 115000 and a rate of 1, time 180000 becomes
            // 125000 and then 70000, with two lap lengths in the offset.
            while (time > t2 * slot->rate) {
                if (++repeats > max_repeated_laps) {
                    beyond_laps = true;
                    break;
                }
                time -= slot->rate * (t2 - t1);
                offset += vennix_progress.lap_length;
            }
        }
    }
    const std::uint64_t frame = game_time().frame_counter.load();
    if (beyond_laps) {
        slot->found = false;
        slot->sampled_frame = frame;
    } else if (frame != slot->sampled_frame) {
        zpath_set& set = follows ? reference->path : slot->path;
        // The inverse rate turns race time into recorded time: at rate 1.1, race time 110000 reads
        // the sample at 100000.
        const float at = time * slot->inverse_rate + slot->time_offset;
        bool found = search_phantom_paths(set, at, *slot);
        // The cache may lie past the wanted time, for instance after a lap was folded off, so the
        // search runs once more from the start. A cache already at the start would only repeat the
        // same search.
        if (!found && (set.cached_path != 0 || set.cached_sample != 0)) {
            set.cached_path = 0;
            set.cached_sample = 0;
            found = search_phantom_paths(set, at, *slot);
        }
        slot->progress += offset;
        // Finite samples can still blend to an overflow; then the ghost has no pose.
        slot->found = found && is_finite_pose(*slot);
        slot->sampled_frame = frame;
    }
    position = slot->position;
    orientation = slot->orientation;
    progress = slot->progress;
    return slot->found;
}

// Ends the open path, the one at index used_paths. With three samples or more it becomes a
// finished path tagged with the damage; with fewer it is discarded and its samples are given back.
// Nothing happens when there is no room for the path's end entry.
void close_recorded_zpath(phantom_slot& recorder, std::uint32_t damage) {
    zpath_set& z = recorder.path;
    const auto open = static_cast<std::size_t>(z.used_paths);
    if (open + 2 > z.path_start.size() || open + 2 > static_cast<std::size_t>(z.path_capacity)) return;
    const std::int32_t start = z.path_start[open];
    const std::int32_t count = z.used_samples - start;
    if (count >= 3) {
        z.path_start[open + 1] = z.used_samples;
        z.path_tag[open] = static_cast<std::int32_t>(damage);
        // Neighbouring orientations on the same side, so blends take the short way.
        for (std::int32_t s = start + 1; s < z.used_samples; ++s) {
            // A quaternion and its negative are the same rotation, so flipping the sign keeps the
            // pose. Going forward, each sample is compared with a neighbour that has already been
            // settled.
            quaternion& q = z.samples[static_cast<std::size_t>(s)].orientation;
            const quaternion& previous = z.samples[static_cast<std::size_t>(s) - 1].orientation;
            if (q[0] * previous[0] + q[1] * previous[1] + q[2] * previous[2] + q[3] * previous[3] < 0.0f) {
                for (float& c : q) c = -c;
            }
        }
        ++z.used_paths;
    } else {
        // Winding the count back lets the next path overwrite these samples.
        z.used_samples = start;
        z.path_start[open + 1] = start;
    }
}

void record_phantom_frame(const phantom_recorder_input& input) {
    if (!phantoms.recording || !phantoms.recorder) return;
    phantom_slot& recorder = *phantoms.recorder;
    zpath_set& z = recorder.path;
    // A reset breaks the path, so playback does not blend across the jump; the next ordinary frame
    // opens a new one. Further resetting frames find no samples and add no path.
    if (input.resetting) {
        close_recorded_zpath(recorder, input.damage);
        return;
    }
    const auto open = static_cast<std::size_t>(z.used_paths);
    if (open + 1 >= z.path_start.size()) return;
    const std::int32_t count = z.used_samples - z.path_start[open];
    float distance_squared = 0.0f;
    if (count > 0) {
        const vector3& last = z.samples[static_cast<std::size_t>(z.used_samples) - 1].position;
        for (std::size_t c = 0; c < 3; ++c) distance_squared += (input.position[c] - last[c]) * (input.position[c] - last[c]);
    }
    const bool room = z.used_samples < z.sample_capacity && static_cast<std::size_t>(z.used_samples) < z.samples.size();
    // The width is compared with a squared distance: a width of 4 would mean a sample for every
    // move of more than 2 units. The first sample of a path is stored without this test, so that
    // later frames have a point to measure from.
    if ((count == 0 || distance_squared > z.width) && room) {
        path_sample& sample = z.samples[static_cast<std::size_t>(z.used_samples)];
        sample = path_sample{};
        sample.position = input.position;
        matrix_to_quaternion(input.orientation, sample.orientation);
        if (z.sample_kind != zpath_samples_28) {
            sample.time = input.race_time;
            sample.progress = input.progress;
            sample.flag_word = input.damage;
        }
        ++z.used_samples;
        // The end entry follows every sample, so the open path has a valid range before it is
        // closed.
        z.path_start[open + 1] = z.used_samples;
    } else if (count > 0) {
        // A frame too close to the last sample, or one that finds the set full, still leaves its
        // damage bits there, so a brief hit between samples is not lost.
        z.samples[static_cast<std::size_t>(z.used_samples) - 1].flag_word |= input.damage;
    }
}

}  // namespace tvl
