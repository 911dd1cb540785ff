#include "fixtures/synthetic_sound_banks.h"
#include "synthetic/game_compositions.h"
#include "synthetic/vennix_content.h"

#include <fmt/format.h>

#include <array>

namespace tvl::synthetic {

namespace {

// Writers still to come mark their files here (see game_content::unwritten).
void vennix_pending(drive_contents& drive, const std::string& folder, std::initializer_list<std::string> files) {
    for (const auto& file : files) drive.unwritten(folder + "/" + file);
}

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
    for (const int movie : movies) add_catalogue(drive, fmt::format("MOVIES/MOVIE{}", movie), vennix_movie_folder(movie));

    // One ring for every track, the development folders too.
    std::vector<scenery_item> scenery;
    const fixtures::catalog_files track = vennix_track_folder(scenery).build();
    const std::vector<std::uint8_t> worlds = scenery_world_file(scenery);
    for (int number = 1; number <= 8; ++number) {
        for (const char* kind : {"TRACKS/TRACK", "TRACKS/DEV/TRACK"}) {
            const std::string folder = fmt::format("{}{}", kind, number);
            drive.add(folder + "/objects.rom", track.objects);
            drive.add(folder + "/textures.rom", track.textures);
            drive.add(folder + "/worlds.rom", worlds);
            vennix_pending(drive, folder,
                           {"roaddat.rom", "dpath.rom", "dobs.rom", "vl_zpath.rom", "vlut.rom", "progress.rom"});
        }
    }
    for (int set = 1; set <= 8; ++set) add_catalogue(drive, fmt::format("REFLECT{}", set), vennix_reflect_folder(set));
    for (int car = 1; car <= 12; ++car) {
        for (int colour = 1; colour <= vennix_car_colours[static_cast<std::size_t>(car - 1)]; ++colour) {
            const std::string folder = fmt::format("CARS/CAR{}/COL{}", car, colour);
            add_catalogue(drive, folder, vennix_car_folder(car, colour));
            vennix_pending(drive, folder, {"dobs.rom"});
        }
    }
    for (const auto& [path, bytes] : fixtures::synthetic::vennix_synthetic_audio_files()) drive.add(path, bytes);
    for (int track = 1; track <= 7; ++track) vennix_pending(drive, "PHAN", {fmt::format("clamp{}.rom", track)});
    for (int track = 1; track <= 8; ++track) {
        vennix_pending(drive, "XPATH", {fmt::format("xpath{}.rwm", track), fmt::format("dev_xpath{}.rwm", track)});
    }
    vennix_pending(drive, "DRONETEST", {"temp0.rom"});
    vennix_pending(drive, "PLAYERS", {"players.rwm", "scores.rwm", "teams.rwm"});
}

}  // namespace tvl::synthetic
