#include "fixtures/synthetic_audio_roms.h"
#include "fixtures/synthetic_track.h"
#include "synthetic/game_compositions.h"
#include "synthetic/ostrel_content.h"

#include <fmt/format.h>

namespace tvl::synthetic {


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
    // Each track's road, drone paths and world file follow one closed road
    // through its checkpoints; its catalogue draws that road.
    for (int track = 0; track < 7; ++track) {
        std::vector<fixtures::synthetic::placed_object> scenery;
        add_catalogue(drive, fmt::format("TRACKS/TRACK{}", track + 1), ostrel_track_folder(track, false, scenery));
        std::vector<fixtures::synthetic::placed_object> mirrored_scenery;
        add_catalogue(drive, fmt::format("TRACKS/MIRROR{}", track + 1),
                      ostrel_track_folder(track, true, mirrored_scenery));
        for (const auto& [path, bytes] : fixtures::synthetic::ostrel_track_files(track, scenery)) {
            drive.add(path, bytes);
        }
    }
    for (int car = 1; car <= 12; ++car) {
        for (int colour = 1; colour <= 8; ++colour) {
            add_catalogue(drive, fmt::format("CARS/CAR{}/COL{}", car, colour), ostrel_car_folder(car, colour));
        }
    }
    // Nothing reads the drone test file and no layout of it is known: the
    // drive holds track 1's drone paths there, in the drone path layout.
    drive.add("DRONETEST/temp0.rom",
              fixtures::synthetic::ostrel_ring_drone_paths(fixtures::synthetic::ostrel_ring_track(0), 0));
    // A filled high-score table for the game's save folder.
    drive.beside("highscores.bin", ostrel_high_scores());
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
