#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace tvl {

struct vennix_flow;

// A track file of a race that could not be read: the reader's own message
// (what()) and the file it was reading.
class race_file_error : public std::runtime_error {
public:
    race_file_error(std::filesystem::path file, const std::string& message)
        : std::runtime_error(message), file_(std::move(file)) {}
    const std::filesystem::path& file() const noexcept { return file_; }

private:
    std::filesystem::path file_;
};

// Loads everything a race on `track` (0-7) needs, on the main thread: the
// race's screen models, fresh collision instances and road pool, the
// track's road data and drone paths, the overlay set ("HUD" with `use_hud`,
// else the localized "HISCORE"), the cars' and ghost cars' model sets, the
// track and reflection sets, then the worlds, car parts, world dobs, road
// collision binding, draw order and checkpoints. False when a model set
// could not be loaded (what was loaded stays); a track file that cannot be
// read throws race_file_error naming it. Marks the cars not ready first: the simulation thread reads
// the road pool this clears.
bool load_race_assets(vennix_flow& flow, std::int32_t track, bool use_hud);

// The second half of a race load, once the model sets are registered: the
// track's worlds, the cars' parts, the world dobs, the road collision
// binding, the draw order, the checkpoints and first gear.
void set_up_race_world(vennix_flow& flow, std::int32_t track);

// What became of the race load the race start asked the upload worker for.
enum class race_load_answer {
    none,     // no request is pending
    pending,  // the worker is still busy: the loading movie goes on
    adopted,  // every folder registered: the world set-up follows
    failed,   // taken but not whole: the race loads synchronously instead
};

// Polls the race start's request; when its answer is there the movie
// players are released, the folders registered in request order, the HUD
// made the overlay set and the cars' and ghost cars' model sets turned from
// places in the request into loader indices.
race_load_answer adopt_race_load(vennix_flow& flow);

// The track's data folder below the data folder: "TRACKS/TRACK<track + 1>".
std::filesystem::path race_track_folder(vennix_flow& flow, std::int32_t track);

// The first half of a race load, shared with the race start: no overlay set
// loaded, collision instances and road pool fresh, the road data and drone
// paths of the track's folder read.
void load_race_track_files(vennix_flow& flow, std::int32_t track);

}  // namespace tvl
