#pragma once

#include <cstdint>

namespace tvl {

// When the main loop may start its next frame, and whether the launcher may
// sleep until something happens.
//
// Frames never come faster than the display refreshes (60 a second when its
// rate is unknown), whatever the present mode does: each frame is due one
// refresh interval after the previous one was due, so over any stretch the
// rate stays at or below the display's. A loop that fell a whole interval
// behind starts counting again from now rather than catching up with a burst.
//
// The launcher also goes idle: once a few frames in a row drew nothing new and
// no key or button is held, the loop waits for the next event (input, a job's
// progress, a window change) or the idle interval, whichever comes first.
// Game frames never go idle: one game tick per frame.
class frame_pacer {
public:
    static constexpr double fallback_refresh_hz = 60.0;
    // Frames at the full rate after an event or a change: ImGui takes a frame
    // or two to settle some changes (a window that appears is laid out first).
    static constexpr int settle_frames = 3;
    // The longest an idle launcher goes without looking at its UI again, for
    // what changes with time alone (a blinking text cursor, a tooltip's delay).
    static constexpr std::int64_t idle_interval_ns = 100'000'000;

    // The display's refresh rate in Hz; not a positive finite number: unknown.
    void set_refresh_rate(double hz);
    std::int64_t interval_ns() const { return interval_ns_; }

    // A frame starts at `now_ns`.
    void start_frame(std::int64_t now_ns);
    // The earliest moment the next frame may start.
    std::int64_t next_frame_ns() const { return next_ns_; }

    // Something happened that may change what the launcher shows.
    void note_activity() { settle_left_ = settle_frames; }
    // The launcher built a frame: whether it differs from the last one shown,
    // and whether a key or button is held (ImGui repeats held keys on its own).
    void note_launcher_frame(bool changed, bool input_held);
    // Whether the launcher waits for an event rather than for the next frame.
    bool idle() const { return settle_left_ == 0; }

private:
    std::int64_t interval_ns_ = static_cast<std::int64_t>(1e9 / fallback_refresh_hz);
    bool started_ = false;
    std::int64_t due_ns_ = 0;
    std::int64_t next_ns_ = 0;
    int settle_left_ = settle_frames;
};

}  // namespace tvl
