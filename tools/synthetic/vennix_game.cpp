#include "fixtures/synthetic_sound_banks.h"
#include "fixtures/synthetic_track.h"
#include "synthetic/game_compositions.h"
#include "synthetic/vennix_content.h"

#include <fmt/format.h>

#include <array>

namespace tvl::synthetic {

namespace {

// Colours of cars 1 to 12.
constexpr std::array<int, 12> vennix_car_colours = {6, 7, 6, 7, 8, 8, 8, 4, 4, 4, 2, 0};

}  // namespace

void compose_vennix(drive_contents& drive, bool halvern) {
    // The second game is told by its update version; the edition by the
    // game version's first digit (0 for Halvern).
    drive.add("upd_vers", std::string("1.00"));
    drive.add("game_version", std::string(halvern ? "0.99" : "1.07"));

    add_catalogue(drive, "STATIC", vennix_static_folder());
    add_catalogue(drive, "ATTRACT", vennix_attract_folder());
    add_catalogue(drive, "HISCORE", vennix_hiscore_folder());
    add_catalogue(drive, "SELECT", vennix_select_folder());
    add_catalogue(drive, "HUD", vennix_hud_folder());
    for (const char* group : {"HISCORE", "SELECT"}) {
        for (int language = 1; language <= 6; ++language) {
            add_catalogue(drive, fmt::format("{}/LANG{}", group, language), vennix_language_folder(group, language));
        }
    }
    std::vector<int> movies = {9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 29, 30, 31, 35};
    if (halvern) movies.insert(movies.end(), {32, 33, 34, 36, 37});
    for (const int movie : movies) {
        add_catalogue(drive, fmt::format("MOVIES/MOVIE{}", movie), vennix_movie_folder(movie));
    }

    // Each track's data files follow one circle through its start point; the
    // development folders hold the same track.
    for (int track = 0; track < 8; ++track) {
        std::vector<fixtures::synthetic::placed_object> scenery;
        const catalogue_builder catalogue = vennix_track_folder(track, scenery);
        add_catalogue(drive, fmt::format("TRACKS/TRACK{}", track + 1), catalogue);
        add_catalogue(drive, fmt::format("TRACKS/DEV/TRACK{}", track + 1), catalogue);
        for (const auto& [path, bytes] : fixtures::synthetic::vennix_track_files(track, scenery)) {
            drive.add(path, bytes);
        }
    }
    for (int set = 1; set <= 8; ++set) add_catalogue(drive, fmt::format("REFLECT{}", set), vennix_reflect_folder(set));
    for (int car = 1; car <= 12; ++car) {
        for (int colour = 1; colour <= vennix_car_colours[static_cast<std::size_t>(car - 1)]; ++colour) {
            const std::string folder = fmt::format("CARS/CAR{}/COL{}", car, colour);
            add_catalogue(drive, folder, vennix_car_folder(car, colour));
            drive.add(folder + "/dobs.rom", fixtures::synthetic::vennix_car_dobs());
        }
    }
    for (const auto& [path, bytes] : fixtures::synthetic::vennix_synthetic_audio_files()) drive.add(path, bytes);
    // Nothing reads the drone test file and no layout of it is known: the
    // drive holds track 1's drone paths there, in the drone path layout.
    drive.add("DRONETEST/temp0.rom", fixtures::synthetic::ring_drone_paths(fixtures::synthetic::vennix_ring_track(0)));
    // The cabinet's save data: player profiles, fast times, teams, a ghost car.
    for (const auto& [path, bytes] : fixtures::synthetic::vennix_save_files()) drive.add(path, bytes);
}

}  // namespace tvl::synthetic
