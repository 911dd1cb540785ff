#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tvl {

// What the race start, the race loads and the demo races need of the program
// beyond the front end's asset library: the data folder, the race's paths,
// the parts of a race that other code builds (the race cars, the race frame,
// the unload, the checkpoints), the upload worker and the cabinet's link
// address. The program's implementation calls the real ones; tests record.
// Main thread.
class vennix_race_load_services {
public:
    virtual ~vennix_race_load_services() = default;

    // The running edition's data folder (the track folders lie below it).
    virtual std::filesystem::path data_folder() = 0;
    // The race's participants, paths, ghost cars and drone cars.
    virtual void load_track_paths() = 0;
    // The loaded race's cars set up (`race`: a race, else a demo race).
    virtual void set_up_race_cars(bool race) = 0;
    // The cars waiting on the grid put on the track.
    virtual void start_pending_cars() = 0;
    // One race frame (a demo race runs it from the attract).
    virtual void run_race_frame() = 0;
    // The race's models, cars and world taken down.
    virtual void unload_race() = 0;
    // The track's checkpoint list.
    virtual void setup_track_checkpoints() = 0;
    // Queues folders for the upload worker with its request flags; the
    // request id, 0 when it could not be queued.
    virtual std::uint32_t request_assets(std::vector<std::string> folders, std::uint32_t flags) = 0;
    // The answer to a request, taken once it is there: `before_install`
    // runs, then each requested folder is registered in request order and
    // its loader index returned (-1 for a folder that failed, all -1 when the
    // whole load failed); nothing while the upload worker is still busy.
    virtual std::optional<std::vector<std::int32_t>> take_assets(std::uint32_t request,
                                                                 const std::function<void()>& before_install) = 0;
    // The link's broadcast address: the cabinet's own (group digit 0xFF) or
    // that of a group of cabinets.
    virtual void set_link_group(std::uint8_t group_digit) = 0;
    // The session's time in milliseconds.
    virtual double session_ms() = 0;
    // The input manager's merged gear (0 neutral, 1-4).
    virtual void set_merged_gear(std::uint8_t gear) = 0;
};

}  // namespace tvl

namespace tvl {

// The parts of a race that other code of the game builds, installed there
// when it is ready; the program's race load services call each one that is
// set and skip the others.
struct vennix_race_part_hooks {
    void (*set_up_race_cars)(bool race) = nullptr;
    void (*start_pending_cars)() = nullptr;
    void (*run_race_frame)() = nullptr;
    void (*unload_race)() = nullptr;
    void (*setup_track_checkpoints)() = nullptr;
};

inline vennix_race_part_hooks vennix_race_parts;

}  // namespace tvl
