// A car's contact value is shown only once a new value has held for more
// than five seconds, and its placement offset follows the shown value; the
// race frames update only the cars that race or wait and have not finished.
#include "games/vennix/race/delayed_contact.h"

#include <gtest/gtest.h>

#include "games/vennix/flow/race_rig.h"

namespace tvl {
namespace {

TEST(delayed_contact, a_new_value_shows_after_it_held_five_seconds) {
    struct step {
        std::int64_t now;
        std::uint8_t latest;
        std::uint8_t shown;
        float offset;
    };
    constexpr float w = 10.0f;
    // Frame by frame: a value that comes back before five seconds are up is
    // never shown; one that holds shows on the first frame past them; the
    // off-lanes values (30 and up) place the car one lane the other way.
    const step steps[] = {
        {100000, 0, 0, 0.0f},
        {100016, 2, 0, 0.0f},   // differs: timed from here
        {103000, 2, 0, 0.0f},
        {104000, 0, 0, 0.0f},   // back before the time is up
        {104016, 2, 0, 0.0f},   // timed again from here
        {109016, 2, 0, 0.0f},   // exactly five seconds: not more
        {109017, 2, 2, 20.0f},  // shown
        {109033, 3, 2, 20.0f},  // the next change waits its own five seconds
        {114033, 3, 2, 20.0f},
        {114034, 3, 3, 30.0f},
        {114050, 30, 3, 30.0f},
        {119051, 30, 30, -10.0f},
        {119067, 29, 30, -10.0f},
        {124068, 29, 29, 290.0f},
    };
    delayed_contact contact;
    for (const step& s : steps) {
        SCOPED_TRACE(s.now);
        contact.latest = s.latest;
        update_delayed_contact(contact, s.now, w);
        EXPECT_EQ(contact.shown, s.shown);
        EXPECT_EQ(contact.placement_offset, s.offset);
    }
}

TEST(delayed_contact, the_frames_update_the_cars_that_race_or_wait_and_have_not_finished) {
    test::race_rig rig;
    rig.enter(vennix_state::racing, 60000);
    delayed_contacts = {};
    // Slot 0 races, 1 waits on the grid, 2 finished, 3 is being put back,
    // 4 is not in the race.
    rig.race.cars[1].in_race = true;
    rig.race.cars[1].waiting = true;
    rig.race.cars[2].in_race = true;
    rig.race.cars[2].racing = true;
    rig.memory().finish_ms[2] = 40000;
    rig.race.cars[3].in_race = true;
    for (delayed_contact& c : delayed_contacts) c.latest = 1;
    for (int f = 0; f < 400; ++f) rig.race_frame(16);  // 6.4 s
    const std::uint8_t expected[] = {1, 1, 0, 0, 0, 0, 0, 0};
    for (std::size_t s = 0; s < 8; ++s) {
        EXPECT_EQ(delayed_contacts[s].shown, expected[s]) << "slot " << s;
        EXPECT_EQ(delayed_contacts[s].placement_offset, expected[s] * race_lane_width) << "slot " << s;
    }
    delayed_contacts = {};
}

}  // namespace
}  // namespace tvl
