#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <mutex>

#include "input/relaxed.h"
#include "runtime/time_source.h"

namespace tvl {

// The time every piece of game code reads: a millisecond counter, a
// 10-microsecond tick counter, the session time and per-frame timing. The clock
// thread refreshes it whenever the millisecond counter moves on, the main loop
// after each game frame; each session start resets it.
//
// Each published value is one word written and read whole (relaxed atomics),
// with no ordering between words. The tick counter is advanced by several
// threads; each advance is one indivisible step.
class game_clock {
public:
    // A frame never counts as longer than one frame of a 30 Hz board.
    static constexpr double frame_ms_cap = 33.333333333333336;
    static constexpr std::int64_t session_start_ms = 65536;
    // The averaging window of frame durations; the ring keeps one more.
    static constexpr std::size_t average_window = 500;
    static constexpr std::size_t ring_capacity = average_window + 1;

    explicit game_clock(time_source& source) : source_(&source) {}
    game_clock(const game_clock&) = delete;
    game_clock& operator=(const game_clock&) = delete;

    // Everything the session start resets (frame counter included). The frame
    // time average and speed factors carry over. Never interleaves with a pass.
    void reset();
    // One pass of the clock thread: ticks, milliseconds, session time and, when
    // a frame was rendered since the last pass, the frame timing.
    void run_pass();
    // The steady time at which the millisecond counter next moves on: nothing
    // a pass publishes changes in between except the session time, which the
    // frame's own pass refreshes, and the tick counter, which its readers
    // bring up to date themselves.
    std::int64_t next_pass_due_ns();
    // Brings the tick counter up to date from a reading taken inside the
    // critical section (so it never runs backwards) and returns it.
    std::int64_t advance_ticks_10us();
    // Starts the tick counter again at 0 from this moment (the first race
    // set-up command of a race does, so linked cabinets count alike).
    void restart_ticks_10us();
    // The tick counter set to `ticks` from this moment: the counter and its
    // reference change in one step (a linked race's start re-bases it).
    void rebase_ticks_10us(std::int64_t ticks);

    // The main loop counts each presented frame of a game.
    void count_frame() { frame_counter.store(frame_counter.load() + 1); }

    time_source& source() { return *source_; }
    // Only while no thread uses the clock (tests of game code).
    void set_source(time_source& source) { source_ = &source; }

    relaxed<std::int64_t> now_ms{session_start_ms};
    relaxed<std::int64_t> ticks_10us{0};
    relaxed<double> session_ms{static_cast<double>(session_start_ms)};
    relaxed<double> frame_ms{0.0};
    relaxed<double> frame_seconds{0.0};
    relaxed<double> frame_ms_inverse{0.0};
    relaxed<double> average_frame_ms{0.0};
    // Rendered frames per 30 Hz board frame; 0 until a frame was seen.
    relaxed<double> speed_factor{0.0};
    relaxed<double> inverse_speed_factor{0.0};
    relaxed<std::uint64_t> frame_counter{0};

private:
    static constexpr std::int64_t unset_origin = std::numeric_limits<std::int64_t>::min();

    // Steady time since the clock origin, taking the origin now when unset.
    std::int64_t elapsed_reading();
    void advance_ticks_locked(std::int64_t elapsed);
    void update_frame_timing(double session);

    time_source* source_;
    // Held for a whole pass and for a reset, so the two never interleave.
    std::mutex pass_mutex_;
    // Held for each tick advance: the reading, the counter and its boundary.
    std::mutex tick_mutex_;

    std::int64_t clock_origin_ = unset_origin;
    std::int64_t tick_boundary_ns_ = 0;
    std::int64_t ms_last_elapsed_ns_ = 0;
    std::uint64_t ms_remainder_ns_ = 0;
    std::int64_t session_origin_ns_ = 0;
    std::uint64_t last_frame_seen_ = 0;
    double last_frame_stamp_ = static_cast<double>(session_start_ms);

    std::array<double, ring_capacity> frame_ring_{};
    std::size_t ring_count_ = 0;
    std::size_t ring_write_ = 0;
    std::size_t ring_oldest_ = 0;
};

// The clock all game code reads, on the steady clock.
game_clock& game_time();

}  // namespace tvl
