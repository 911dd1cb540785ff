#pragma once

#include <array>
#include <cstddef>
#include <vector>

struct ImDrawData;

namespace tvl {

// A flat copy of what one ImGui frame draws: its display rectangle, every
// vertex, index and draw command with its clip rectangle and texture. An idle
// launcher compares each new frame with the copy of the last one presented
// and presents nothing when the two are the same.
class draw_data_record {
public:
    // Copies `data` and what else the frame shows (`extra`: the backdrop
    // colour the frame is cleared to) as the candidate; true when it differs
    // from the kept copy, or when none is kept.
    bool take(const ImDrawData& data, const std::array<float, 4>& extra = {});
    // The candidate was presented: it becomes the kept copy.
    void keep();
    // Nothing counts as presented any more (the window lost its contents, the
    // fonts were rebuilt): the next frame differs whatever it draws.
    void forget() { has_kept_ = false; }

private:
    std::vector<std::byte> candidate_;
    std::vector<std::byte> kept_;
    bool has_candidate_ = false;
    bool has_kept_ = false;
};

}  // namespace tvl
