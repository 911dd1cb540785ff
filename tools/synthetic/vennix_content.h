#pragma once

// The second game's data folders: what each objects.rom / textures.rom pair
// holds, under the names the game looks up.

#include "synthetic/shared_content.h"

#include <string>
#include <vector>

namespace tvl::synthetic {

catalogue_builder vennix_static_folder();
catalogue_builder vennix_attract_folder();
catalogue_builder vennix_select_folder();
catalogue_builder vennix_hud_folder();
catalogue_builder vennix_hiscore_folder();
// "HISCORE/LANGn" and "SELECT/LANGn", language 1 to 6.
catalogue_builder vennix_language_folder(std::string_view group, int language);
catalogue_builder vennix_movie_folder(int movie);
catalogue_builder vennix_reflect_folder(int set);
// Track 0 to 7's folder, built along the track's ring, with the objects its
// placed-object file names; `scenery` receives where its objects stand.
catalogue_builder vennix_track_folder(int track, std::vector<fixtures::synthetic::placed_object>& scenery);
catalogue_builder vennix_car_folder(int car, int colour);

}  // namespace tvl::synthetic
