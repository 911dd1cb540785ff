#pragma once

namespace tvl {

// How code off the main thread (a setup job's progress or result, a file
// dialog's answer) asks an idle launcher for a new frame. The program sets the
// poster, which wakes the main loop's wait (an event); until the loop takes the
// request, further requests post nothing, so a job may report as often as it
// likes. Safe from any thread.
using frame_request_poster = void (*)();

void set_frame_request_poster(frame_request_poster poster);
void request_frame();
// The main loop is about to build a frame, which shows everything requested
// so far: the next request posts again.
void take_frame_request();

}  // namespace tvl
