#pragma once

namespace tvl {

struct vennix_flow;

// The second game's whole per-frame logic, once per presented frame on the
// main thread: one clock reading and one copy of the inputs, then the
// frame's phases in order (vennix_frame.cpp lists them).
void vennix_frame(vennix_flow& flow);

}  // namespace tvl
