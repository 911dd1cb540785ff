/*
 * Lays a race out as cumulative progress values and derives the race's timing, order, cues and
 * wrong-way flag from plain numbers handed in. The marker table is built once over the laps, and
 * its last entry is the finish. A crossing can then be timed between two samples of a car, and a
 * lap time is the difference between two such line times, so lap lines must be recorded in race
 * order. The functions hold no state of their own: what lasts between calls sits in the caller's
 * tables.
 */
#include "games/vennix/flow/race_progress.h"

#include <algorithm>
#include <cmath>

#include "games/vennix/flow/track_checkpoints.h"
#include "games/vennix/players/best_lap_word.h"
#include "games/vennix/race/race_start_values.h"

namespace tvl {

namespace {

inline constexpr std::uint32_t max_walked_checkpoints = 20;
inline constexpr std::uint32_t last_marker_index = 1022;

// A step between two checkpoints' progress, brought into [0, W).
float marker_step(float from, float to, float lap_length) {
    // With a lap length of 1000, a step from 950 to 50 gives -900, which wraps to 100. A small
    // step backwards such as -50 becomes 950, so the running sum never falls.
    float d = to - from;
    // One NaN or infinite step would otherwise spoil each later marker, as they all add to the
    // same sum.
    if (!std::isfinite(d)) return 0.0f;
    if (d > lap_length * 0.5f) d -= lap_length;
    if (d < -lap_length * 0.5f) d += lap_length;
    if (d < 0.0f) d += lap_length;
    return d;
}

}  // namespace

std::int8_t bonus_seconds(float bonus_ms) {
    // Adding 500 before the cast truncates makes this rounding: 2499 ms gives 2 and 2500 ms gives
    // 3. The negated test also catches NaN, and 127 is the most an int8 holds.
    const float seconds = (bonus_ms + 500.0f) / 1000.0f;
    if (!(seconds >= 1.0f)) return 1;
    return static_cast<std::int8_t>(std::min(seconds, 127.0f));
}

void build_progress_markers(marker_table& table, const marker_layout& layout) {
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(layout.checkpoints.size(), max_walked_checkpoints));
    table.count = 0;
    table.next_marker = 0;
    table.lap_trigger_index = 0;
    table.finish_approach = false;
    table.laps = std::min(layout.laps, max_race_laps);
    table.first_pass = -1.0f;
    if (n == 0) return;
    const std::uint32_t loop_start = std::min(layout.loop_start, n - 1);

    float c = layout.start_offset;
    std::uint32_t i = 0, k = 0, lap = 0;
    bool first_pass_stored = false;
    for (;;) {
        // Marker k stands at the checkpoint stepped to, while its bonus comes from checkpoint i,
        // the one stepped from. After the last checkpoint the walk returns to loop_start, so
        // checkpoints before that are passed once.
        const std::uint32_t next = i + 1 < n ? i + 1 : loop_start;
        float d = 0.0f;
        if (layout.progress_of) d = marker_step(layout.progress_of(i), layout.progress_of(next), layout.lap_length);
        c += d;
        const marker_checkpoint& cp = layout.checkpoints[i];
        progress_marker& m = table.markers[k];
        m = {c, 0, bonus_seconds(lap == 0 ? cp.first_bonus_ms : cp.later_bonus_ms), static_cast<std::uint8_t>(lap), 0};
        // The test on k keeps the opening steps from closing a lap. With four checkpoints,
        // loop_start 0 and lap_line 1, marker 0 already steps onto the line but does not count;
        // marker 4 ends the first lap. The flagged marker still carries the number of the lap it
        // ends.
        if (k > loop_start && next == layout.lap_line) {
            m.flags |= marker_lap_end;
            ++lap;
        }
        if (!first_pass_stored && i == n - 1) {
            table.first_pass = c;
            first_pass_stored = true;
        }
        if (!(lap < table.laps && next < max_walked_checkpoints && k < last_marker_index)) break;
        i = next;
        ++k;
    }
    // The finish needs a marker before it for pre_finish, hence at least index 1. Its seconds are
    // then replaced by marker_finish, so the finish grants no bonus.
    const std::uint32_t j = std::max<std::uint32_t>(k, 1);
    table.pre_finish = table.markers[j - 1].progress;
    table.finish = table.markers[j].progress;
    table.count = j + 1;
    table.markers[j].bonus = marker_finish;
}

std::int64_t crossing_time(std::int64_t elapsed_ms, float progress, float previous_progress, std::int64_t dt_ms,
                           float marker_progress) {
    const std::int64_t dt = dt_ms < 2 ? 1 : dt_ms;
    const double moved = static_cast<double>(progress) - previous_progress;
    if (!(moved > 0.0)) return elapsed_ms;
    // At 10000 ms with progress 120, previously 100, and 20 ms between samples, a marker at 115
    // lies 5 units back, so it was passed at 9995 ms.
    double back = (static_cast<double>(progress) - marker_progress) * static_cast<double>(dt) / moved;
    if (!std::isfinite(back)) back = 0.0;
    back = std::clamp(back, 0.0, static_cast<double>(dt));
    return elapsed_ms - static_cast<std::int64_t>(back);
}

lap_record_outcome record_lap_time(lap_table& laps, std::int32_t t, std::uint32_t* best_lap_word, unsigned track,
                                   bool invalid) {
    lap_record_outcome out;
    const std::uint32_t n = laps.laps;
    if (n >= lap_table::best_slot) return out;
    out.recorded = true;
    const std::int32_t lap = t - laps.last_line_ms;
    laps.times[n] = lap;
    if (!invalid && (n == 0 || lap < laps.best_lap())) laps.times[lap_table::best_slot] = lap;

    if (best_lap_word != nullptr) {
        const std::uint32_t w = *best_lap_word;
        const std::int32_t b = best_lap_of(w);
        const std::int32_t f = w == 0 ? 0 : first_lap_of(w, track);
        std::int32_t first = f, best = b;
        bool rewrite = false;
        auto clear_earlier_flags = [&] {
            // Starts at 1 because lap 0 keeps its own flag: the first lap has a separate record in
            // the word.
            for (std::uint32_t k = 1; k < n; ++k) laps.record_flags[k] = 0;
        };
        if (w == 0) {
            laps.record_flags[n] = 1;
            first = laps.times[0];
            clear_earlier_flags();
            best = laps.times[n];
            rewrite = true;
        } else if ((n == 0 && laps.times[0] <= f) || (n > 0 && lap <= b)) {
            // The first lap is measured against the stored first lap, later ones against the
            // stored best, and a tie counts. With 70000 and 60000 stored, a first lap of 65000
            // replaces only the first value.
            out.improved = f != 0 && b != 0;
            if (laps.times[0] <= f || f == 0) {
                first = laps.times[0];
                laps.record_flags[n] = 1;
            }
            if (b == 0 || laps.times[n] <= b) {
                clear_earlier_flags();
                best = laps.times[n];
                laps.record_flags[n] = 1;
            }
            rewrite = true;
        }
        if (rewrite) *best_lap_word = pack_best_lap_word(first, best, track);
    }
    // The count and the line time move on even when no record improved, so
    // the next lap is measured from this line.
    laps.laps = n + 1;
    laps.last_line_ms = t;
    return out;
}

// Ending each comparison on the slot index leaves no ties, so equal inputs give the same places.
// Unfinished cars continue the count: after three finishers the next place is 3.
void order_race_places(std::span<order_entry, 8> cars) {
    std::array<std::uint8_t, 8> finished{}, others{};
    std::size_t nf = 0, no = 0;
    for (std::uint8_t s = 0; s < 8; ++s) (cars[s].result == 1 ? finished[nf++] : others[no++]) = s;
    std::stable_sort(finished.begin(), finished.begin() + static_cast<std::ptrdiff_t>(nf),
                     [&](std::uint8_t a, std::uint8_t b) {
                         if (cars[a].value != cars[b].value) return cars[a].value < cars[b].value;
                         if (cars[a].tie_break != cars[b].tie_break) return cars[a].tie_break < cars[b].tie_break;
                         return a < b;
                     });
    std::stable_sort(others.begin(), others.begin() + static_cast<std::ptrdiff_t>(no),
                     [&](std::uint8_t a, std::uint8_t b) {
                         if (cars[a].value != cars[b].value) return cars[a].value < cars[b].value;
                         return a < b;
                     });
    std::int8_t place = 0;
    for (std::size_t k = 0; k < nf; ++k) cars[finished[k]].place = place++;
    for (std::size_t k = 0; k < no; ++k) cars[others[k]].place = place++;
}

int end_music_track(const end_music_facts& facts) {
    if (!facts.finished) return facts.free_game ? 26 : 21;
    if (facts.solo_without_drones) return facts.free_game ? 26 : 22;
    if (facts.free_game) return 26;
    switch (facts.place) {
        case 0: return 23;
        case 1: return 24;
        case 2: return 25;
        default: return facts.place < 0 ? 21 : 22;
    }
}

void update_wrong_way(wrong_way_state& state, float here, float ahead, bool driving_normally, float progress) {
    const float d = ahead - here;
    // The 1000 limit tells a turn from the lap wrap. On a 6000 lap, 10 to 5990 gives +5980,
    // backwards over the line; 5990 to 10 gives -5980, which is forwards.
    const bool backwards = (d >= -1000.0f && d < 0.0f) || d > 1000.0f;
    if (here == -1.0f || ahead == -1.0f || !backwards || !driving_normally) {
        state.flag = false;
        state.right_way_progress = progress;
        return;
    }
    // The reference stays frozen while the car faces back: from 5000, the flag comes once progress
    // drops below 4800.
    if (state.right_way_progress - progress > 200.0f) state.flag = true;
}

std::int32_t lap_end_cue(std::int32_t laps_left, bool explorer) {
    if (explorer) return 4096;
    switch (laps_left) {
        case 2: return 4101;
        case 3: return 4102;
        case 4: return 4103;
        default: return -20;
    }
}

std::array<float, 2> lap_line_on_map(const race_checkpoints& checkpoints, int track, const race_hud_start& hud) {
    const std::int16_t line = checkpoints.lap_line;
    if (line < 0 || line >= checkpoints.count) return hud.lap_flag;
    const std::array<float, 3>& p = checkpoints.entries[static_cast<std::size_t>(line)].position;
    return lap_flag_on_map(track, hud.map_scale, hud.map_origin, p[0], p[2]);
}

}  // namespace tvl
