#pragma once

// The composition of each game's drive, folder by folder.

#include "synthetic/drive_contents.h"

namespace tvl::synthetic {

void compose_ostrel(drive_contents& drive);
// The predecessor game's drive, which holds the first game's drone cars.
void compose_ostrel_drones(drive_contents& drive);
void compose_vennix(drive_contents& drive, bool halvern);

}  // namespace tvl::synthetic
