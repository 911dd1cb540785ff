#include "games/ostrel/flow/front_end_modes.h"
#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/flow/ostrel_modes.h"
#include "games/ostrel/link/ostrel_link_session.h"
#include "games/ostrel/sound/sound_output.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

constexpr std::uint16_t none_on_track_sound = 0x808B;
constexpr std::uint16_t some_on_track_sound = 0x80D1;
constexpr std::uint16_t all_on_track_sound = 0x80C2;
constexpr std::int32_t others = 7;

bool in_select(std::uint16_t mode) {
    return mode == mode_word(ostrel_mode::track_select) || mode == mode_word(ostrel_mode::car_select);
}

}  // namespace

std::int32_t count_linked_cabinets(ostrel_flow& flow, std::int32_t state) {
    const ostrel_link& link = flow.link->stations;
    const std::uint8_t fresh = link.fresh_entries();
    const auto track = static_cast<std::uint8_t>(race_globals.selected_track.load());
    int same = 0;
    int waiting = 0;
    // What the other cabinets last reported in their status: those at track
    // or car select that race with others; those that have taken a track
    // count when it is this one, the others are still choosing.
    for (std::size_t slot = 1; slot < link_slot_count; ++slot) {
        if ((fresh & (1u << slot)) == 0 || !in_select(link.reported_mode(slot))) continue;
        const std::uint8_t flags = link.reported_flags(slot);
        if ((flags & station_flag::solo) != 0) continue;
        if ((flags & station_flag::ready) == 0)
            ++waiting;
        else if (link.reported_track(slot) == track)
            ++same;
    }
    if (waiting > 0) return state != 0 ? 1 : 0;

    ostrel_sound_output& sound = flow.services->sound();
    if (state == 4 || same < others) {
        if (state > 1) return state;
        if (same == 0) {
            if (state != 1) sound.send(none_on_track_sound);
            return 2;
        }
        if (state == 1) return 3;
        const std::uint16_t words[2] = {some_on_track_sound, track};
        sound.queue(words);
        return 3;
    }
    const std::uint16_t words[2] = {all_on_track_sound, track};
    sound.queue(words);
    return 4;
}

}  // namespace tvl
