#pragma once

namespace tvl {

// Empties the scene between sessions and scenes: the world-quad table, the
// process-wide object tree (4096 free nodes, no root), the projection values
// a new scene starts from, the clear colour (black) and the camera (at the
// origin, ready); the overlay's window size follows the screen. The overlay
// list needs no reset: it is emptied after every frame. Main thread.
void reset_scene();

}  // namespace tvl
