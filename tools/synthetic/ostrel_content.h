#pragma once

// The first game's data folders: what each objects.rom / textures.rom pair
// holds, under the names the game looks up.

#include "synthetic/shared_content.h"

#include <string>
#include <vector>

namespace tvl::synthetic {

// The models of the four title letters of the logo screen, in order.
extern const std::array<std::string_view, 4> ostrel_title_letters;

catalogue_builder ostrel_static_folder();
catalogue_builder ostrel_attract_folder();
catalogue_builder ostrel_hiscore_folder();
catalogue_builder ostrel_select_folder();
catalogue_builder ostrel_hud_folder();
catalogue_builder ostrel_reflect_folder();
catalogue_builder ostrel_language_folder();
// Movie folders 1 to 5, 7 and 8: a few frames each.
catalogue_builder ostrel_movie_folder(int movie);
// Track 0 to 6's folder, built along the track's ring; `scenery` receives
// where its objects stand, unmirrored (the world file mirrors it).
catalogue_builder ostrel_track_folder(int track, bool mirrored,
                                      std::vector<fixtures::synthetic::placed_object>& scenery);
// A car colour folder (car 1 to 12, colour 1 to 8); drone cars (of the
// predecessor game's drive) have the same part layout.
catalogue_builder ostrel_car_folder(int car, int colour);
catalogue_builder ostrel_drone_folder(int drone);

// "highscores.bin" for the first game's save folder: seven full tables of
// times running from fastest to slowest.
std::vector<std::uint8_t> ostrel_high_scores();

}  // namespace tvl::synthetic
