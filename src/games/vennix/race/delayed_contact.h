#pragma once

#include <array>
#include <cstdint>

namespace tvl {

// Each race car's contact value, shown only once a new one has held for a
// while, and the placement offset across the road that a car put back on
// the track is meant to take from it. Main thread.
//
// The race code that measures `latest` does not exist yet: until it does,
// `latest` stays 0 and every offset is 0, which is where the placement
// puts a car anyway. Nothing reads the offset yet either.
struct delayed_contact {
    std::uint8_t shown = 0;
    std::uint8_t latest = 0;
    std::int64_t change_ms = 0;  // when `latest` began to differ; 0 while they agree
    float placement_offset = 0.0f;
};

// The delayed contact's values, in one place: how long a new value must hold
// before it is shown, the first value that means "off the lanes" (the car
// goes one lane the other way) and the width of a lane in world units (half
// the grid's spacing across the road).
inline constexpr std::int64_t contact_hold_ms = 5000;
inline constexpr std::uint8_t off_lane_contact = 30;
inline constexpr float race_lane_width = 8.5f;

// The race's records, by car slot; cleared when a race is set up.
inline std::array<delayed_contact, 8> delayed_contacts{};

// One frame of a car's record: a value that differs from the shown one is
// timed from its first frame and shown once it has differed for more than
// `contact_hold_ms`; an agreeing value clears the timing. The offset follows
// the shown value: shown x lane width, or minus one lane width off the lanes.
void update_delayed_contact(delayed_contact& contact, std::int64_t now_ms, float lane_width);

}  // namespace tvl
