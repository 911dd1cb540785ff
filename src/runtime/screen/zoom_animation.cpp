/*
 * Scales an element about its centre through grow, hold and shrink phases. Each call first draws
 * the step the previous call stored, then works out the next step from the clock, so a late tick
 * skips steps instead of slowing the animation.
 */
#include "runtime/screen/zoom_animation.h"

#include <algorithm>
#include <cmath>

#include "runtime/game_clock.h"
#include "runtime/screen/screen_element_list.h"

namespace tvl {

bool zoom_animation::update() { return update(game_time()); }

bool zoom_animation::update(const game_clock& clock) {
    const std::int32_t g = grow_steps;
    const std::int32_t h = hold_steps;
    const std::int32_t k = shrink_steps;
    if (element) {
        std::int32_t w = 0;
        std::int32_t ht = 0;
        // A count of 0 has no phase to scale by: it shows full size.
        if (step < g + h) {
            const std::int32_t m = std::min(g, step);
            // Multiplying before dividing keeps the integer precision: with full_width 200 and g
            // 10, step 5 gives 100, and the offset below moves x right by 50. From step g on, m
            // stays at g, which is full size.
            w = g > 0 ? full_width * m / g : full_width;
            ht = g > 0 ? full_height * m / g : full_height;
            // Bit 2 of the step hides the element for four steps and shows it for the next four.
            if (step > g && blink) element->hidden = (step & 4) != 0 ? 1 : 0;
        } else {
            const std::int32_t r = g + h + k - step;
            w = k > 0 ? full_width * r / k : 0;
            ht = k > 0 ? full_height * r / k : 0;
        }
        element->width = static_cast<float>(w);
        element->height = static_cast<float>(ht);
        element->x = static_cast<float>(left) + static_cast<float>(full_width - w) * 0.5f;
        element->y = static_cast<float>(top) + static_cast<float>(full_height - ht) * 0.5f;
        element->sync_instance();
    }
    step = static_cast<std::int32_t>(std::round((clock.session_ms.load() - start_ms) * 0.045));
    if (step < g + h + k) return true;
    // Must come before the reset, because the list finds the entry, and the followers behind it,
    // through this reference.
    remove_screen_element(element);
    element.reset();
    return false;
}

}  // namespace tvl
