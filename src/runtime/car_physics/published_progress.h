#pragma once

#include <array>
#include <atomic>

#include "runtime/car_state.h"

namespace tvl {

// Each car's race progress as the main thread's progress code last worked it
// out, for the simulation thread's car-state records; 0 until published.
inline std::array<std::atomic<float>, race_record_count> published_track_progress{};

inline void publish_track_progress(std::size_t car, float progress) {
    if (car < published_track_progress.size()) published_track_progress[car].store(progress, std::memory_order_relaxed);
}

inline float published_progress_of(std::size_t car) {
    return car < published_track_progress.size() ? published_track_progress[car].load(std::memory_order_relaxed) : 0.0f;
}

}  // namespace tvl
