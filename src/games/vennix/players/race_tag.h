#pragma once

#include <cstdint>

namespace tvl {

// The word that describes one race: stored in the profile tables and, with
// its top two bits replaced by the list kind, in the score lists.
struct race_tag {
    std::uint32_t word = 0;

    // Handling choice 0-7: the race's option class.
    constexpr unsigned option_class() const { return word & 7u; }
    constexpr unsigned track() const { return (word >> 4) & 15u; }
    constexpr bool mirrored() const { return (word >> 8) & 1u; }
    constexpr bool drones_off() const { return (word >> 9) & 1u; }
    constexpr bool catch_up_off() const { return (word >> 10) & 1u; }
    constexpr bool manual_gearbox() const { return (word >> 11) & 1u; }
    constexpr unsigned paint_steps() const { return (word >> 12) & 7u; }
    // 0 "Solo", 1 "Linked".
    constexpr unsigned variant() const { return (word >> 15) & 1u; }
    // 0 when not recorded.
    constexpr unsigned laps() const { return (word >> 16) & 31u; }
    constexpr unsigned car() const { return (word >> 21) & 15u; }
    constexpr unsigned feedback() const { return (word >> 25) & 3u; }
    constexpr unsigned camera_class() const { return (word >> 27) & 3u; }
    constexpr bool radio_on() const { return (word >> 29) & 1u; }
    // The score lists' kind; zero in profiles.
    constexpr unsigned list_kind() const { return word >> 30; }

    constexpr race_tag with_list_kind(unsigned kind) const {
        return {(word & 0x3FFFFFFFu) | ((kind & 3u) << 30)};
    }

    friend constexpr bool operator==(race_tag, race_tag) = default;
};

// The fields of a race tag as the race-end step packs them. Values are cut to
// their widths.
struct race_tag_fields {
    unsigned option_class = 0;
    unsigned track = 0;
    bool mirrored = false;
    bool drones_off = false;
    bool catch_up_off = false;
    bool manual_gearbox = false;
    unsigned paint_steps = 0;
    unsigned variant = 0;
    unsigned laps = 0;
    unsigned car = 0;
    unsigned feedback = 0;
    unsigned camera_class = 0;
    bool radio_on = false;
};

constexpr race_tag pack_race_tag(const race_tag_fields& f) {
    std::uint32_t w = (f.option_class & 7u) | ((f.track & 15u) << 4) | (std::uint32_t{f.mirrored} << 8) |
                      (std::uint32_t{f.drones_off} << 9) | (std::uint32_t{f.catch_up_off} << 10) |
                      (std::uint32_t{f.manual_gearbox} << 11) | ((f.paint_steps & 7u) << 12) |
                      ((f.variant & 1u) << 15) | ((f.laps & 31u) << 16) | ((f.car & 15u) << 21) |
                      ((f.feedback & 3u) << 25) | ((f.camera_class & 3u) << 27) | (std::uint32_t{f.radio_on} << 29);
    return {w};
}

// The kinds of the score lists, stored in bits 30-31 of their entries' tags.
enum score_list_kind : unsigned {
    kind_race_time = 0,
    kind_best_lap = 1,
    kind_mileage = 2,
    kind_coins_or_wins = 3,
};

}  // namespace tvl
