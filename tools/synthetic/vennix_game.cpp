#include "synthetic/game_compositions.h"

#include <fmt/format.h>

#include <array>

namespace tvl::synthetic {

namespace {

void vennix_pending(drive_contents& drive, const std::string& folder, std::initializer_list<const char*> files) {
    for (const char* file : files) drive.unwritten(folder + "/" + file);
}

// Colours of cars 1 to 12.
constexpr std::array<int, 12> vennix_car_colours = {6, 7, 6, 7, 8, 8, 8, 4, 4, 4, 2, 0};

}  // namespace

void compose_vennix(drive_contents& drive, bool halvern) {
    // The second game is told by its update version; the edition by the
    // game version's first digit (0 for Halvern).
    drive.add("upd_vers", std::string("1.00"));
    drive.add("game_version", std::string(halvern ? "0.99" : "1.07"));

    for (const char* folder : {"STATIC", "ATTRACT", "HISCORE", "SELECT", "HUD"}) {
        vennix_pending(drive, folder, {"objects.rom", "textures.rom"});
    }
    for (const char* group : {"HISCORE", "SELECT"}) {
        for (int language = 1; language <= 6; ++language) {
            vennix_pending(drive, fmt::format("{}/LANG{}", group, language), {"objects.rom", "textures.rom"});
        }
    }
    for (int movie : {9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 29, 30, 31, 35}) {
        vennix_pending(drive, fmt::format("MOVIES/MOVIE{}", movie), {"objects.rom", "textures.rom"});
    }
    if (halvern) {
        for (int movie : {32, 33, 34, 36, 37}) {
            vennix_pending(drive, fmt::format("MOVIES/MOVIE{}", movie), {"objects.rom", "textures.rom"});
        }
    }
    for (int track = 1; track <= 8; ++track) {
        for (const char* kind : {"TRACKS/TRACK", "TRACKS/DEV/TRACK"}) {
            vennix_pending(drive, fmt::format("{}{}", kind, track),
                           {"objects.rom", "textures.rom", "roaddat.rom", "dpath.rom", "worlds.rom", "dobs.rom",
                            "vl_zpath.rom", "vlut.rom", "progress.rom"});
        }
    }
    for (int set = 1; set <= 8; ++set) {
        vennix_pending(drive, fmt::format("REFLECT{}", set), {"objects.rom", "textures.rom"});
    }
    for (int car = 1; car <= 12; ++car) {
        for (int colour = 1; colour <= vennix_car_colours[static_cast<std::size_t>(car - 1)]; ++colour) {
            vennix_pending(drive, fmt::format("CARS/CAR{}/COL{}", car, colour),
                           {"objects.rom", "textures.rom", "dobs.rom"});
        }
    }
    for (const char* stream : {"select", "track1", "track2", "track3", "track4", "track5", "track6", "track7",
                               "peelout1", "peelout2", "peelout3", "peelout4", "peelout5", "peelout6",
                               "peelout7", "peelout8", "peelout9", "peelout10", "peelout11", "peelout12",
                               "gameover", "finish", "finish1", "finish2", "finish3", "freegame", "theostrel",
                               "movie1", "kelbo"}) {
        vennix_pending(drive, "AUDIO", {fmt::format("{}.str", stream).c_str()});
    }
    for (const char* bank : {"common", "engine1", "engine2", "engine3", "engine4", "engine5", "engine6", "engine7",
                             "drone1", "drone2", "drone3", "english", "french", "german", "italian", "spanish"}) {
        vennix_pending(drive, "AUDIO", {fmt::format("{}.bnk", bank).c_str()});
    }
    for (int track = 1; track <= 7; ++track) {
        vennix_pending(drive, "PHAN", {fmt::format("clamp{}.rom", track).c_str()});
    }
    for (int track = 1; track <= 8; ++track) {
        vennix_pending(drive, "XPATH", {fmt::format("xpath{}.rwm", track).c_str(),
                                        fmt::format("dev_xpath{}.rwm", track).c_str()});
    }
    vennix_pending(drive, "DRONETEST", {"temp0.rom"});
    vennix_pending(drive, "PLAYERS", {"players.rwm", "scores.rwm", "teams.rwm"});
}

}  // namespace tvl::synthetic
