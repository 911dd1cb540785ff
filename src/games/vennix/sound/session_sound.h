#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace tvl {

class sound_bank_loader;

// The second game's sound steps of a session start and of the settings, on
// the main thread. Each takes the game mutex for the cue layer, which the
// simulation thread uses too; while no sound connection exists they reach
// only the banks.

// The session's twelve banks in `language`, then the durations of the cues
// of the common and speech tables from their samples.
void load_vennix_sound_banks(sound_bank_loader& banks, std::uint8_t language, std::mutex& game_mutex);
// The audio language applied in the settings while the second game runs:
// the speech bank of that language replaces the loaded one (unless it is
// loaded already) and the speech cues take their durations anew. A bank that
// cannot be read changes nothing (the speech in effect plays on): the reason
// is logged and returned; empty when the language is in effect.
std::string follow_audio_language(sound_bank_loader& banks, std::uint8_t language, std::mutex& game_mutex);
// The level calls of the configured volumes, switching the worker to game
// mode (game level) or attract mode (attract level).
void send_vennix_volume_levels(bool attract, float game_volume, float attract_volume, std::mutex& game_mutex);
// The cue layer and the worker back to silence: voices, engine voices and
// music of an earlier session stopped; then sound calls are muted until the
// game's first frame.
void reset_vennix_sound_system(std::mutex& game_mutex);

}  // namespace tvl
