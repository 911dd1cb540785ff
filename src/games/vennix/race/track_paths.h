#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "games/vennix/race/zpath_set.h"

namespace tvl {

// What a race load needs of the program around the race code.
struct track_path_context {
    // The running edition's asset data folder (holding XPATH, PHAN, TRACKS).
    std::filesystem::path data_folder;
    // The base save folder (the ghost-car files live in its game folder).
    std::filesystem::path save_folder;
    // The settings: explorer mode, and drone cars in the profile's liveries.
    bool explorer_mode = false;
    bool drone_liveries_from_profile = false;
};

// Before each race of the second game: the race's participants and lap
// count, the track's progress, the ghost cars, the progress path from the
// xpath file with its zpaths' progress and time base, the start index, the
// "Free" ghost's playback rate, the drones' cars, and the dob pools. Throws
// when the xpath file exceeds the path limits. Main thread.
void load_track_paths(const track_path_context& context);

std::string xpath_file_name(int track);
std::string clamp_file_name(int track);

// The progress records of zpaths 1 to 256 of the progress path (their start
// progress, span and rectangle) and their samples' progress and time.
void set_up_progress_zpaths();
// The sample of zpath 0 where the start line lies: of the pairs of
// neighbouring samples, the first nearest to a point 1.2 times the last step
// past the path's end.
std::int32_t find_start_index(const zpath_set& set);
// Every car that is not a player's gets a distinct free (car type, colour)
// cell, drawn with the second game's random source.
void choose_drone_cars(bool use_profile);
// The three car lists from the first `count` race entries: players' cars,
// every other car, and the drones this cabinet drives.
void fill_race_car_lists(std::uint8_t count);

}  // namespace tvl
