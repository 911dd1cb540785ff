/*
 * Builds the lists of files that an extraction looks for on each drive. extraction_list_for_slot
 * picks the builder for a slot; the drive builders combine the folder and file tables through
 * add_folder and sort the result by name. The lists come from fixed tables and the halvern flag,
 * not from the drive itself, so a file that may be absent has to be marked as not required.
 */
#include "setup/extraction_list.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "games/vennix/players/car_colours.h"

namespace tvl {

namespace {

constexpr std::array<std::string_view, 2> model_files = {"objects.rom", "textures.rom"};
constexpr std::array<std::string_view, 5> track_files = {"objects.rom", "textures.rom", "roaddat.rom",
                                                         "dpath.rom", "worlds.rom"};
constexpr std::array<std::string_view, 3> track_object_files = {"dobs.rom", "vl_zpath.rom", "vlut.rom"};

constexpr std::array<std::string_view, 14> first_game_model_folders = {
    "STATIC",        "ATTRACT",       "HISCORE",       "SELECT",        "HUD",
    "REFLECT",       "LANG/LANG7",    "MOVIES/MOVIE1", "MOVIES/MOVIE2", "MOVIES/MOVIE3",
    "MOVIES/MOVIE4", "MOVIES/MOVIE5", "MOVIES/MOVIE7", "MOVIES/MOVIE8",
};

constexpr std::array<std::string_view, 5> second_game_model_folders = {"STATIC", "ATTRACT", "HISCORE",
                                                                       "SELECT", "HUD"};

// The second game's movie folders that are extracted, in the order of its
// movie table, and whether only the Halvern edition has them.
struct movie_folder {
    std::uint8_t number;
    bool halvern_only;
};
// The order here has no effect on the result, since build_extract_list sorts at the end. Of the 22
// folders 5 are marked true, so a call with halvern false takes 17.
constexpr std::array<movie_folder, 22> second_game_movie_folders = {{
    {9, false},  {10, false}, {11, false}, {12, false}, {13, false}, {14, false},
    {15, false}, {16, false}, {17, false}, {18, false}, {19, false}, {20, false},
    {21, false}, {30, false}, {29, false}, {31, false}, {32, true},  {33, true},
    {34, true},  {35, false}, {36, true},  {37, true},
}};

constexpr std::array<std::string_view, 29> music_streams = {
    "select",    "track1",    "track2",     "track3",    "track4",    "track5",
    "track6",    "track7",    "peelout1",   "peelout2",  "peelout3",  "peelout4",
    "peelout5",  "peelout6",  "peelout7",   "peelout8",  "peelout9",  "peelout10",
    "peelout11", "peelout12", "gameover",   "finish",    "finish1",   "finish2",
    "finish3",   "freegame",  "theostrel",  "movie1",    "kelbo",
};

constexpr std::array<std::string_view, 16> sound_banks = {
    "common",  "engine1", "engine2", "engine3", "engine4", "engine5",  "engine6", "engine7",
    "drone1",  "drone2",  "drone3",  "english", "french",  "german",   "italian", "spanish",
};

// Adds one entry per file, named folder, slash, file. The parameters put required before min_size,
// while the entry holds min_size first: the arguments 0, 8 give an optional file of at least 8
// bytes.
template <typename Files>
void add_folder(extraction_list& list, std::string_view folder, const Files& files,
                std::uint8_t required = 1, std::uint32_t min_size = 0) {
    for (const auto file : files) {
        list.push_back({fmt::format("{}/{}", folder, file), min_size, required});
    }
}

// Compares the names byte by byte, not by number: "CARS/CAR10/" comes after "CARS/CAR1/" but
// before "CARS/CAR2/".
void sort_by_name(extraction_list& list) {
    std::sort(list.begin(), list.end(),
              [](const extraction_entry& a, const extraction_entry& b) { return a.name < b.name; });
}

extraction_list first_game_list() {
    extraction_list list;
    // The model folders give 28 entries, the tracks 70, the cars 192 and the single file 1; these
    // 291 fit without growing the list.
    list.reserve(300);
    for (const auto folder : first_game_model_folders) {
        add_folder(list, folder, model_files);
    }
    for (int n = 1; n <= 7; ++n) {
        add_folder(list, fmt::format("TRACKS/TRACK{}", n), track_files);
        add_folder(list, fmt::format("TRACKS/MIRROR{}", n), track_files);
    }
    for (int car = 1; car <= 12; ++car) {
        for (int colour = 1; colour <= 8; ++colour) {
            add_folder(list, fmt::format("CARS/CAR{:d}/COL{:d}", car, colour), model_files);
        }
    }
    list.push_back({"DRONETEST/temp0.rom", 0, 1});
    sort_by_name(list);
    return list;
}

extraction_list drone_list() {
    extraction_list list;
    // Eight folders with two files each fill the 16 places exactly.
    list.reserve(16);
    for (int n = 1; n <= 8; ++n) {
        add_folder(list, fmt::format("CARS/DRONES/DRONE{:d}", n), model_files);
    }
    sort_by_name(list);
    return list;
}

}  // namespace

// Keeps the order of audio_rom_names, unlike the drive lists, which are sorted.
extraction_list audio_rom_list() {
    extraction_list list;
    list.reserve(audio_rom_names.size());
    for (const auto name : audio_rom_names) {
        list.push_back({std::string(name), 0, 1});
    }
    return list;
}

extraction_list build_extract_list(bool halvern) {
    extraction_list list;
    list.reserve(512);
    for (const auto folder : second_game_model_folders) {
        add_folder(list, folder, model_files);
    }
    // These language folders come on top of the plain HISCORE and SELECT folders added above.
    for (const std::string_view group : {"HISCORE", "SELECT"}) {
        for (int language = 1; language <= 6; ++language) {
            add_folder(list, fmt::format("{}/LANG{:d}", group, language), model_files);
        }
    }
    for (const auto& movie : second_game_movie_folders) {
        if (halvern || !movie.halvern_only) {
            add_folder(list, make_movie_path(movie.number), model_files);
        }
    }
    // Holds 16 folders, kept in a list because three passes below pair them with different files
    // and rules.
    std::vector<std::string> tracks;
    for (int n = 1; n <= 8; ++n) {
        tracks.push_back(fmt::format("TRACKS/TRACK{}", n));
        tracks.push_back(fmt::format("TRACKS/DEV/TRACK{}", n));
    }
    for (const auto& track : tracks) {
        add_folder(list, track, track_files);
    }
    for (const auto& track : tracks) {
        add_folder(list, track, track_object_files);
    }
    // Required is 0 here, so copy_drive passes over a track without progress.rom instead of
    // failing the job.
    for (const auto& track : tracks) {
        add_folder(list, track, std::array<std::string_view, 1>{"progress.rom"}, 0);
    }
    for (int n = 1; n <= 8; ++n) {
        add_folder(list, reflect_set_name(n), model_files);
    }
    std::vector<std::string> cars;
    for (int car = 1; car <= 12; ++car) {
        // Colours are numbered from 1, but the table is indexed from 0: car 12 reads element 11,
        // so the table needs an entry for each of the 12 cars.
        for (int colour = 1; colour <= car_colour_counts[car - 1]; ++colour) {
            cars.push_back(fmt::format("CARS/CAR{:d}/COL{:d}", car, colour));
        }
    }
    for (const auto& car : cars) {
        add_folder(list, car, model_files);
    }
    // Optional with a minimum of 8 bytes: a missing or empty file, or one of 5 bytes, is passed
    // over, while one of 8 is copied.
    for (const auto& car : cars) {
        add_folder(list, car, std::array<std::string_view, 1>{"dobs.rom"}, 0, 8);
    }
    for (const auto stream : music_streams) {
        list.push_back({fmt::format("AUDIO/{}.str", stream), 0, 1});
    }
    for (const auto bank : sound_banks) {
        list.push_back({fmt::format("AUDIO/{}.bnk", bank), 0, 1});
    }
    for (int n = 1; n <= 7; ++n) {
        list.push_back({fmt::format("PHAN/{}clamp{:d}.rom", "", n), 0, 1});
    }
    for (int n = 1; n <= 8; ++n) {
        list.push_back({fmt::format("XPATH/{}xpath{:d}.rwm", "", n), 0, 1});
        list.push_back({fmt::format("XPATH/{}xpath{:d}.rwm", "dev_", n), 0, 1});
    }
    list.push_back({"DRONETEST/temp0.rom", 0, 1});
    sort_by_name(list);
    return list;
}

// Slots 8 and 11 get the list with the Halvern folders, 9 and 12 the one without. A slot not named
// here, such as 7, gets an empty list, which leaves copy_drive no entry to look up.
extraction_list extraction_list_for_slot(std::int16_t slot) {
    switch (slot) {
    case 0: return first_game_list();
    case 6: return drone_list();
    case 8:
    case 11: return build_extract_list(true);
    case 9:
    case 12: return build_extract_list(false);
    case 13: return audio_rom_list();
    default: return {};
    }
}

}  // namespace tvl
