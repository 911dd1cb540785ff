/*
 * Decides when a demo race changes its view and turns a random draw into the next one. No state is
 * kept here: demo_view_due knows only the base wait, so the caller must keep the time of the last
 * change and account for a choice's extra_hold_ms itself.
 */
#include "runtime/camera/demo_view_director.h"

namespace tvl {

namespace {

constexpr std::int64_t demo_view_wait_ms = 3000;
constexpr std::int64_t demo_view_extra_hold_ms = 2000;

}  // namespace

bool demo_view_due(std::int64_t now_ms, std::int64_t last_change_ms) {
    return now_ms - last_change_ms > demo_view_wait_ms;
}

demo_view_choice pick_demo_view(std::uint32_t draw) {
    // Scales 0..32767 to 0..11, where 11 comes only from 32767 itself; a draw of 16384 gives 5,
    // the far chase. 0 and 8 to 11 fall to the lookout.
    const std::uint32_t k = (draw & 0x7FFFu) * 11u / 32767u;
    demo_view_choice c;
    switch (k) {
        case 1:
        case 2:
        case 3:
            c.pick = demo_view_pick::button;
            c.button = static_cast<std::uint8_t>(k);
            break;
        case 4:
            c.pick = demo_view_pick::orbit;
            c.extra_hold_ms = demo_view_extra_hold_ms;
            break;
        case 5: c.pick = demo_view_pick::far_chase; break;
        case 6: c.pick = demo_view_pick::fly_along; break;
        case 7: c.pick = demo_view_pick::far_chase_alternate; break;
        default:
            c.pick = demo_view_pick::lookout;
            c.extra_hold_ms = demo_view_extra_hold_ms;
            break;
    }
    return c;
}

}  // namespace tvl
