#include "fixtures/synthetic_audio_roms.h"
#include "synthetic/game_compositions.h"
#include "synthetic/ostrel_content.h"

#include <fmt/format.h>

namespace tvl::synthetic {

namespace {

// Writers still to come mark their files here (see game_content::unwritten).
void ostrel_pending(drive_contents& drive, const std::string& folder, std::initializer_list<const char*> files) {
    for (const char* file : files) drive.unwritten(folder + "/" + file);
}

}  // namespace

void compose_ostrel(drive_contents& drive) {
    add_catalogue(drive, "STATIC", ostrel_static_folder());
    add_catalogue(drive, "ATTRACT", ostrel_attract_folder());
    add_catalogue(drive, "HISCORE", ostrel_hiscore_folder());
    add_catalogue(drive, "SELECT", ostrel_select_folder());
    add_catalogue(drive, "HUD", ostrel_hud_folder());
    add_catalogue(drive, "REFLECT", ostrel_reflect_folder());
    add_catalogue(drive, "LANG/LANG7", ostrel_language_folder());
    for (const int movie : {1, 2, 3, 4, 5, 7, 8}) {
        add_catalogue(drive, fmt::format("MOVIES/MOVIE{}", movie), ostrel_movie_folder(movie));
    }
    // Every track number holds the same ring; the mirrored folders too (a
    // ring around the origin is its own mirror image).
    std::vector<scenery_item> scenery;
    const catalogue_builder track = ostrel_track_folder(scenery);
    const fixtures::catalog_files track_files = track.build();
    const std::vector<std::uint8_t> worlds = scenery_world_file(scenery);
    for (int number = 1; number <= 7; ++number) {
        for (const char* kind : {"TRACK", "MIRROR"}) {
            const std::string folder = fmt::format("TRACKS/{}{}", kind, number);
            drive.add(folder + "/objects.rom", track_files.objects);
            drive.add(folder + "/textures.rom", track_files.textures);
            drive.add(folder + "/worlds.rom", worlds);
            ostrel_pending(drive, folder, {"roaddat.rom", "dpath.rom"});
        }
    }
    for (int car = 1; car <= 12; ++car) {
        for (int colour = 1; colour <= 8; ++colour) {
            add_catalogue(drive, fmt::format("CARS/CAR{}/COL{}", car, colour), ostrel_car_folder(car, colour));
        }
    }
    ostrel_pending(drive, "DRONETEST", {"temp0.rom"});
    // The four audio ROMs, beside the drive as a user keeps them.
    for (const auto& [name, bytes] : fixtures::synthetic::ostrel_synthetic_audio_roms()) {
        drive.beside(name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
}

void compose_ostrel_drones(drive_contents& drive) {
    for (int drone = 1; drone <= 8; ++drone) {
        add_catalogue(drive, fmt::format("CARS/DRONES/DRONE{}", drone), ostrel_drone_folder(drone));
    }
}

}  // namespace tvl::synthetic
