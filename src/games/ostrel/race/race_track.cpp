/*
 * Answers lookups on the running track's tables and moves a car from one checkpoint to the next,
 * holding counts to their arrays before indexing.
 */
#include "games/ostrel/race/race_track.h"

#include <algorithm>

#include "runtime/car_state.h"

namespace tvl {

namespace {

std::int32_t held(std::int32_t value, std::size_t capacity) {
    return std::clamp<std::int32_t>(value, 0, static_cast<std::int32_t>(capacity));
}

}  // namespace

std::int16_t max_road_marker(const ostrel_track_route& track) {
    // One entry more than there are checkpoints, to take in the one that closes the lap.
    const std::int32_t count = held(track.checkpoint_count + 1, road_marker_count);
    std::int16_t best = 0;
    for (std::int32_t i = 0; i < count; ++i) best = std::max(best, track.checkpoint_route_index[static_cast<std::size_t>(i)]);
    return best;
}

std::int16_t next_checkpoint_of(const ostrel_track_route& track, std::int16_t c) {
    const std::int16_t count = static_cast<std::int16_t>(held(track.checkpoint_count, track_checkpoint_capacity));
    const std::int16_t next = static_cast<std::int16_t>(c + 1);
    if (next < count) return next;
    // With five checkpoints and wrap 1, 3 leads to 4 and 4 leads to 1; a track without checkpoints
    // gives 0.
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(track.wrap_index, 0, std::max(count - 1, 0)));
}

void move_car_to_next_checkpoint(const ostrel_track_route& track, car_state& car) {
    // A connected hook replaces the plain bookkeeping below entirely, lap count included.
    if (track.advance_checkpoint != nullptr) {
        track.advance_checkpoint(car);
        return;
    }
    // Tested before next_checkpoint moves on, since it is the crossed checkpoint that counts the
    // lap.
    if (car.next_checkpoint == track.finish_index) car.lap = static_cast<std::uint8_t>(car.lap + 1);
    car.checkpoint = car.next_checkpoint;
    car.next_checkpoint = next_checkpoint_of(track, car.checkpoint);
}

float route_entry_distance(const ostrel_track_route& track, std::int32_t entry) {
    const std::int32_t length = held(track.route_length, route_capacity);
    if (entry < 0 || entry >= length) return 0.0f;
    // Goes from route entry to path sample to distance, checking both indexes.
    const std::int32_t sample = track.route_sample[static_cast<std::size_t>(entry)];
    if (sample < 0 || sample >= held(track.sample_count, sample_distance_capacity)) return 0.0f;
    return static_cast<float>(track.sample_distance[static_cast<std::size_t>(sample)]);
}

std::int32_t sample_at_distance(const ostrel_track_route& track, std::int32_t from, float distance) {
    const std::int32_t count = held(track.sample_count, sample_distance_capacity);
    if (count == 0) return 0;
    // A linear search forward only: a distance already passed at `from` returns `from` itself, and
    // a start past the end gives the last sample.
    for (std::int32_t s = std::max(from, 0); s < count; ++s)
        if (static_cast<float>(track.sample_distance[static_cast<std::size_t>(s)]) >= distance) return s;
    return count - 1;
}

}  // namespace tvl
