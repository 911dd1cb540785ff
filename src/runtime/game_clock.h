#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>

#include "input/relaxed.h"
#include "runtime/time_source.h"

namespace tvl {

// The time every piece of game code reads: a millisecond counter, a
// 10-microsecond tick counter, the session time and per-frame timing. The
// millisecond counter and the session time are read off the steady clock at
// each read, so they are always current and no thread has to wake to move
// them on; the tick counter is brought up to date by its readers; the frame
// timing is taken by the main loop's pass after each game frame. Each session
// start resets the clock.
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

    // The whole milliseconds since the session start, from session_start_ms.
    // Never runs backwards, whatever the time source does. A value stored
    // (tests and tools set the time they need) holds until the next reset.
    class millisecond_counter {
    public:
        explicit millisecond_counter(game_clock& clock) : clock_(&clock) {}
        std::int64_t load() const { return clock_->read_now_ms(); }
        void store(std::int64_t ms) { clock_->hold_now_ms(ms); }
        millisecond_counter& operator=(std::int64_t ms) {
            store(ms);
            return *this;
        }

    private:
        game_clock* clock_;
    };
    // The session's running time in milliseconds, from session_start_ms; a
    // stored value holds until the next reset.
    class session_time {
    public:
        explicit session_time(game_clock& clock) : clock_(&clock) {}
        double load() const { return clock_->read_session_ms(); }
        void store(double ms) { clock_->hold_session_ms(ms); }
        session_time& operator=(double ms) {
            store(ms);
            return *this;
        }

    private:
        game_clock* clock_;
    };

    explicit game_clock(time_source& source) : source_(&source), session_origin_ns_(source.now_ns()) {}
    game_clock(const game_clock&) = delete;
    game_clock& operator=(const game_clock&) = delete;

    // Everything the session start resets (frame counter included). The frame
    // time average and speed factors carry over. Never interleaves with a pass.
    void reset();
    // The main loop's pass after a game frame: the tick counter and, when a
    // frame was rendered since the last pass, the frame timing.
    void run_pass();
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

    millisecond_counter now_ms{*this};
    relaxed<std::int64_t> ticks_10us{0};
    session_time session_ms{*this};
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
    std::int64_t read_now_ms();
    double read_session_ms();
    void hold_now_ms(std::int64_t ms);
    void hold_session_ms(double ms);
    void advance_ticks_locked(std::int64_t elapsed);
    void update_frame_timing(double session);

    time_source* source_;
    // Held for a whole pass and for a reset, so the two never interleave.
    std::mutex pass_mutex_;
    // Held for each tick advance: the reading, the counter and its boundary.
    std::mutex tick_mutex_;

    std::int64_t clock_origin_ = unset_origin;
    std::int64_t tick_boundary_ns_ = 0;
    // Where the millisecond counter and the session time count from, and the
    // highest count read so far (readers on any thread keep it from falling).
    std::atomic<std::int64_t> session_origin_ns_{0};
    std::atomic<std::int64_t> highest_ms_{session_start_ms};
    // Values stored in place of the readings, until the next reset.
    std::atomic<bool> ms_held_{false};
    std::atomic<std::int64_t> held_ms_{session_start_ms};
    std::atomic<bool> session_held_{false};
    std::atomic<double> held_session_ms_{static_cast<double>(session_start_ms)};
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
