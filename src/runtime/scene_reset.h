#pragma once

namespace tvl {

// Empties the scene between sessions and scenes: the process-wide object
// tree (4096 free nodes, no root), the projection values a new scene starts
// from, and the clear colour (black). Main thread.
void reset_scene();

}  // namespace tvl
