#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tvl {

struct vennix_flow;

// The race's cars and display, set up once the race's model sets are
// registered: each car bound to its own model set, the cars, their dobs and
// the ghost cars built, then the HUD's track map, radar and pre-race lines.
// `race`: a race, else the attract's demo race. Main thread.
void set_up_vennix_race_cars(vennix_flow& flow, bool race);

// What the race left in the scene taken down after its results: every car's
// model node hidden (its index kept), each effect slot stopped through its
// callback or, without one, its node hidden and forgotten; the cars no
// longer stand on the track for the simulation thread.
void take_down_race_scene();

// A file of the game's data by its path below `data_folder` (a car's
// "dobs.rom"): empty when it is missing, cannot be read or is larger than a
// data file can be (the files come from the user's drive).
std::vector<std::uint8_t> read_race_data_file(const std::filesystem::path& data_folder, const std::string& path);

}  // namespace tvl
