#include "synthetic/game_compositions.h"

#include <fmt/format.h>

namespace tvl::synthetic {

namespace {

// Writers still to come mark their files here (see game_content::unwritten).
void ostrel_pending(drive_contents& drive, const std::string& folder, std::initializer_list<const char*> files) {
    for (const char* file : files) drive.unwritten(folder + "/" + file);
}

}  // namespace

void compose_ostrel(drive_contents& drive) {
    for (const char* folder : {"STATIC", "ATTRACT", "HISCORE", "SELECT", "HUD", "REFLECT", "LANG/LANG7"}) {
        ostrel_pending(drive, folder, {"objects.rom", "textures.rom"});
    }
    for (const int movie : {1, 2, 3, 4, 5, 7, 8}) {
        ostrel_pending(drive, fmt::format("MOVIES/MOVIE{}", movie), {"objects.rom", "textures.rom"});
    }
    for (int track = 1; track <= 7; ++track) {
        for (const char* kind : {"TRACK", "MIRROR"}) {
            ostrel_pending(drive, fmt::format("TRACKS/{}{}", kind, track),
                           {"objects.rom", "textures.rom", "roaddat.rom", "dpath.rom", "worlds.rom"});
        }
    }
    for (int car = 1; car <= 12; ++car) {
        for (int colour = 1; colour <= 8; ++colour) {
            ostrel_pending(drive, fmt::format("CARS/CAR{}/COL{}", car, colour), {"objects.rom", "textures.rom"});
        }
    }
    ostrel_pending(drive, "DRONETEST", {"temp0.rom"});
}

void compose_ostrel_drones(drive_contents& drive) {
    for (int drone = 1; drone <= 8; ++drone) {
        ostrel_pending(drive, fmt::format("CARS/DRONES/DRONE{}", drone), {"objects.rom", "textures.rom"});
    }
}

}  // namespace tvl::synthetic
