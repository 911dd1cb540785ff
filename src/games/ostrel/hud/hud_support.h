#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/screen/screen_element.h"

namespace tvl {

struct ostrel_flow;

// What the HUD's and the music banner's behaviours share. Main thread.
namespace hud {

// Changes the hidden flag, re-syncing only on a change.
void set_hidden(screen_element& e, bool hidden);
// Frame n of a sheet of frame_width x frame_height texels; nothing when the
// element's texture is missing (it was warned about when the element was made).
void show_frame(screen_element& e, std::int32_t n, std::int32_t frame_width, std::int32_t frame_height);
// The element shows the named picture: natural size, whole texture, no layer
// override (looked up with `policy`; (0, 0) when missing).
void show_picture(screen_element& e, std::string_view name, std::int32_t policy);

// The mode timer's milliseconds left at the frame's clock.
std::int64_t time_left(const ostrel_flow& flow);
// The local player's slot, held to 0..7.
std::size_t local_slot();
// The slot's car is out of the race: out of it by the race flow, crashed,
// not racing, not joined or being put back on the road.
bool out_of_race(std::size_t slot);
// A solo race that does not show the other stations (bit 1 of station 0's flags).
bool solo_without_stations(const ostrel_flow& flow);

// Elements that leave the HUD in an Explorer Mode race: outside one, empty
// (the update goes on); in one, what the update returns: false from the
// second update on, and in the first (the group builder ends at an element
// that leaves in its first update) true with the element hidden. `built` is
// the behaviour's own flag.
std::optional<bool> explorer_mode_exit(screen_element& e, bool& built);

}  // namespace hud
}  // namespace tvl
