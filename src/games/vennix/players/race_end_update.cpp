#include "games/vennix/players/race_end_update.h"

#include <cmath>

#include "games/vennix/players/best_lap_word.h"

namespace tvl {

namespace {

// Counters grow with the arcade's 32-bit wrap, without signed overflow.
std::int32_t add_wrapping(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// The lower of two times, a 0 counting as no time.
std::int32_t lower_time(std::int32_t a, std::int32_t b) {
    if (a == 0) return b;
    if (b == 0) return a;
    return a < b ? a : b;
}

}  // namespace

race_end_changes update_record_after_race(player_record& record, const race_end_facts& race, std::uint32_t now) {
    race_end_changes changes;
    const unsigned track = race.tag.track();
    const unsigned variant = race.tag.variant();
    if (race.tag.laps() == 0 || track >= player_record::tracks) return changes;
    changes.updated = true;

    if (race.race_time != 0) {
        const best_entry stored = record.best_race(track, variant);
        const unsigned stored_laps = stored.tag.laps();
        if (stored_laps != race.tag.laps() || stored_laps == 0 || stored.value == 0 ||
            static_cast<std::int64_t>(race.race_time) < static_cast<std::int64_t>(stored.value)) {
            record.set_best_race(track, variant, {race.tag, static_cast<std::uint32_t>(race.race_time)});
            changes.new_best_race = true;
        }
    }

    const std::uint32_t word = record.best_lap(track, variant).value;
    const std::int32_t stored_lap = best_lap_of(word);
    const std::int32_t stored_first = first_lap_of(word, track);
    const std::int32_t f = race.first_lap;
    const std::int32_t l = race.best_lap;
    const bool first_not_better = f == 0 || f > stored_first;
    const bool lap_not_better = l == 0 || l > stored_lap;
    const bool both_stored = stored_lap != 0 && stored_first != 0;
    if (!(both_stored && first_not_better && lap_not_better)) {
        const bool lap_improves = l != 0 && (stored_lap == 0 || l <= stored_lap);
        const std::int32_t new_lap = lap_improves ? l : stored_lap;
        const std::int32_t new_first = lower_time(f, stored_first);
        // A race without any lap time has nothing to store; packing two
        // zeros would give a non-zero word that reads as a time.
        if (new_lap != 0 || new_first != 0) {
            record.set_best_lap(track, variant, {race.tag, pack_best_lap_word(new_first, new_lap, track)});
            changes.new_best_lap = lap_improves;
        }
    }

    record.set_track_settings(track, race.tag);

    if (race.human_players >= 2) {
        if (race.place == 1) record.set_wins(track, add_wrapping(record.wins(track), 1));
        // A sum that is no finite number (a damaged save) restarts as a
        // negative one does, or it would stay so for every later race.
        if (!(record.grade_sum() >= 0.0f) || !std::isfinite(record.grade_sum())) {
            record.set_grade_sum(0.0f);
            record.set_graded_races(0);
        }
        const std::int32_t field = race.human_players + (race.drones > 0 ? race.drones : 0);
        if (race.race_time != 0) {
            const float grade = 1.0f - static_cast<float>(race.place - 1) / static_cast<float>(field);
            record.set_grade_sum(record.grade_sum() + grade);
        }
        record.set_graded_races(add_wrapping(record.graded_races(), 1));
    }

    record.set_mileage(add_wrapping(record.mileage(), race.distance));
    record.set_races(add_wrapping(record.races(), 1));
    record.set_last_used(now);
    return changes;
}

}  // namespace tvl
