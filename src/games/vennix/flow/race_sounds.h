#pragma once

#include <cstdint>

namespace tvl {

struct vennix_flow;

// The race states' sounds through the cue layer, under the game mutex
// (nothing while the game's sound is not connected).
void play_race_cue(vennix_flow& flow, std::int32_t cue, std::uint8_t priority);
void request_race_cue(vennix_flow& flow, std::int32_t cue);
void select_race_music(vennix_flow& flow, int track);
// The music stream of a race track (0-7): "track1" to "track7" for tracks 0
// to 6; track 7 takes track 0's. Another value gives 0 (none).
int race_track_music(std::int32_t track);
// The race's music for its track (0-7), as the music selection starts it.
void start_race_track_music(vennix_flow& flow, std::int32_t track);

}  // namespace tvl
