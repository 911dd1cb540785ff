/*
 * Debounces a contact value; the timer keeps running if the new value changes again before being
 * shown.
 */
#include "games/vennix/race/delayed_contact.h"

namespace tvl {

void update_delayed_contact(delayed_contact& contact, std::int64_t now_ms, float lane_width) {
    if (contact.latest == contact.shown) {
        contact.change_ms = 0;
    } else if (contact.change_ms == 0) {
        contact.change_ms = now_ms;
    } else if (now_ms - contact.change_ms > contact_hold_ms) {
        contact.shown = contact.latest;
        contact.change_ms = 0;
    }
    // With a lane width of 8.5, shown 2 gives 17 and shown 30 gives -8.5.
    contact.placement_offset =
        contact.shown < off_lane_contact ? static_cast<float>(contact.shown) * lane_width : -lane_width;
}

}  // namespace tvl
