#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "games/vennix/flow/front_end_services.h"

namespace tvl {

struct vennix_flow;

// The demo-race steps of tracks 0 to 6.
inline constexpr std::array<std::uint8_t, 7> demo_track_steps{17, 19, 23, 25, 27, 29, 31};
// The movie index of the attract's stills, and the movies of the looping steps.
inline constexpr std::int32_t attract_stills_movie = 20;

// The demo track of a step (0-6), -1 for any other step.
std::int32_t demo_track_of_step(std::int32_t step);

// The step after `step` among the demo races (17 → 19 → 23 → … → 31, then
// the sequence's next entry, its position moved on; any other step gives
// 17), repeated until accept_attract_step takes one.
std::int32_t next_attract_track_step(vennix_flow& flow, std::int32_t step);
// Whether a step may run now (step 10, the teams screen, only with teams on);
// a demo-race step records its track.
bool accept_attract_step(vennix_flow& flow, std::int32_t step);
// Leaves (enter false) or enters a step: its movie, screen models and demo
// race. Reports the entered step's own music and chosen clip.
attract_step_entry change_attract_step(vennix_flow& flow, std::int32_t step, bool enter);
// Starts a demo race of drones (a track outside 0-6: the one after the last
// demo track) or, when one runs, runs its race frame; false when its assets
// could not be loaded. Stopping takes the race's HUD and grid down.
bool start_stop_demo_race(vennix_flow& flow, bool start, bool sounds, std::int32_t track);
// A demo race that cannot start or go on is skipped: one error line naming
// the track, the file at fault (empty: none known) and the reason; the
// race's state is taken down, the skip kept in the attract steps' memory
// and the step ended (the attract sequence goes on to its next step).
void skip_demo_race(vennix_flow& flow, std::int32_t track, const std::filesystem::path& file, std::string_view reason);
// The race HUD's overlay set shown (loaded unless it is) or taken down.
void set_race_hud_models(vennix_flow& flow, bool show);
// Once the race start asked for it: the attract and loading movie players
// stopped and freed, the scene emptied and no overlay set loaded.
void release_movie_players(vennix_flow& flow);

}  // namespace tvl
