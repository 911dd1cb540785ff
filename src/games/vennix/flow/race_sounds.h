#pragma once

#include <cstdint>

namespace tvl {

struct vennix_flow;

// The race states' sounds through the cue layer, under the game mutex
// (nothing while the game's sound is not connected).
void play_race_cue(vennix_flow& flow, std::int32_t cue, std::uint8_t priority);
void request_race_cue(vennix_flow& flow, std::int32_t cue);
void select_race_music(vennix_flow& flow, int track);
void start_race_track_music(vennix_flow& flow, int track_music);

}  // namespace tvl
