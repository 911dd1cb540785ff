#pragma once

#include <cstdint>
#include <string>

namespace tvl {

struct ostrel_flow;

// The name-entry screen's texts: the last race's time and the rank ("%3d"
// of the table index + 1).
std::string name_entry_rank_text(std::int32_t position);

// Puts attract step `step`'s screen up (show) or takes it down, and records
// the step as shown (or none). Showing a step twice builds its screen once;
// taking it down twice removes it once.
void show_attract_screen(ostrel_flow& flow, std::int32_t step, bool show);

}  // namespace tvl
