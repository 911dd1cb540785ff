#include "runtime/game_clock.h"

#include <algorithm>
#include <cmath>

namespace tvl {

namespace {

constexpr std::int64_t tick_ns = 10'000;
constexpr std::int64_t ns_per_ms = 1'000'000;
// A frame that measured nothing (a fake clock, two frames inside one reading)
// still gives finite rates.
constexpr double shortest_frame_ms = 1e-3;

}  // namespace

std::int64_t game_clock::elapsed_reading() {
    const std::int64_t now = source_->now_ns();
    if (clock_origin_ == unset_origin) {
        clock_origin_ = now;
        return 0;
    }
    return now - clock_origin_;
}

void game_clock::advance_ticks_locked(std::int64_t elapsed) {
    const std::int64_t delta = elapsed - tick_boundary_ns_;
    ticks_10us.store(ticks_10us.load() + delta / tick_ns);
    // The remainder takes the sign of delta: the boundary moves by whole steps.
    tick_boundary_ns_ = elapsed - delta % tick_ns;
}

std::int64_t game_clock::advance_ticks_10us() {
    std::lock_guard lock(tick_mutex_);
    advance_ticks_locked(elapsed_reading());
    return ticks_10us.load();
}

void game_clock::restart_ticks_10us() {
    std::lock_guard lock(tick_mutex_);
    ticks_10us.store(0);
    tick_boundary_ns_ = elapsed_reading();
}

std::int64_t game_clock::read_now_ms() {
    if (ms_held_.load(std::memory_order_acquire)) return held_ms_.load(std::memory_order_relaxed);
    // The origin first: a reading taken after it is never earlier than a
    // reset's own.
    const std::int64_t origin = session_origin_ns_.load(std::memory_order_acquire);
    const std::int64_t elapsed = source_->now_ns() - origin;
    const std::int64_t reading = session_start_ms + std::max<std::int64_t>(elapsed, 0) / ns_per_ms;
    std::int64_t highest = highest_ms_.load(std::memory_order_relaxed);
    while (reading > highest && !highest_ms_.compare_exchange_weak(highest, reading, std::memory_order_relaxed)) {
    }
    return std::max(reading, highest);
}

double game_clock::read_session_ms() {
    if (session_held_.load(std::memory_order_acquire)) return held_session_ms_.load(std::memory_order_relaxed);
    // The origin first: a reading taken after it is never earlier than a
    // reset's own.
    const std::int64_t origin = session_origin_ns_.load(std::memory_order_acquire);
    const std::int64_t elapsed = source_->now_ns() - origin;
    return static_cast<double>(elapsed) / 1'000'000.0 + static_cast<double>(session_start_ms);
}

void game_clock::hold_now_ms(std::int64_t ms) {
    held_ms_.store(ms, std::memory_order_relaxed);
    ms_held_.store(true, std::memory_order_release);
}

void game_clock::hold_session_ms(double ms) {
    held_session_ms_.store(ms, std::memory_order_relaxed);
    session_held_.store(true, std::memory_order_release);
}

void game_clock::rebase_ticks_10us(std::int64_t ticks) {
    std::lock_guard lock(tick_mutex_);
    ticks_10us.store(ticks);
    tick_boundary_ns_ = elapsed_reading();
}

void game_clock::reset() {
    std::scoped_lock lock(pass_mutex_, tick_mutex_);
    clock_origin_ = unset_origin;
    ticks_10us.store(0);
    tick_boundary_ns_ = elapsed_reading();
    session_origin_ns_.store(source_->now_ns(), std::memory_order_release);
    highest_ms_.store(session_start_ms, std::memory_order_relaxed);
    ms_held_.store(false, std::memory_order_release);
    session_held_.store(false, std::memory_order_release);
    last_frame_stamp_ = static_cast<double>(session_start_ms);
    frame_counter.store(0);
    // Follows the frame counter back to 0: a carried-over value could equal
    // the new session's count and hide that frame.
    last_frame_seen_ = 0;
}

void game_clock::run_pass() {
    std::lock_guard pass(pass_mutex_);
    {
        std::lock_guard ticks(tick_mutex_);
        advance_ticks_locked(elapsed_reading());
    }
    const std::uint64_t frames = frame_counter.load();
    if (frames != last_frame_seen_) {
        last_frame_seen_ = frames;
        update_frame_timing(read_session_ms());
    }
}

void game_clock::update_frame_timing(double session) {
    const double b = std::max(std::min(frame_ms_cap, session - last_frame_stamp_), shortest_frame_ms);
    frame_ms.store(b);
    frame_seconds.store(b * 0.001);
    frame_ms_inverse.store(1.0 / b);

    double average = average_frame_ms.load();
    if (ring_count_ < ring_capacity) {
        frame_ring_[ring_write_] = b;
        ring_write_ = (ring_write_ + 1) % ring_capacity;
        ++ring_count_;
        if (ring_count_ < ring_capacity) {
            average += (b - average) / static_cast<double>(ring_count_);
        } else {
            // Just full: the first duration leaves the window of the newest 500.
            average += (b - frame_ring_[ring_oldest_]) / static_cast<double>(average_window);
        }
    } else {
        // B replaces the oldest entry, which already left the window; the one
        // after it leaves now.
        frame_ring_[ring_write_] = b;
        ring_write_ = (ring_write_ + 1) % ring_capacity;
        ring_oldest_ = ring_write_;
        average += (b - frame_ring_[ring_oldest_]) / static_cast<double>(average_window);
    }
    average_frame_ms.store(average);
    speed_factor.store(frame_ms_cap / average);
    inverse_speed_factor.store(average / frame_ms_cap);
    last_frame_stamp_ = session;
}

game_clock& game_time() {
    static game_clock clock(steady_time_source());
    return clock;
}

}  // namespace tvl
