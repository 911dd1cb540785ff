#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tvl {

// What the race start, the race loads and the demo races need of the program
// beyond the front end's asset library and the race calls: the data folder,
// the race's paths, the upload worker and the cabinet's link address. The
// program's implementation calls the real ones; tests record. Main thread.
class vennix_race_load_services {
public:
    virtual ~vennix_race_load_services() = default;

    // The running edition's data folder (the track folders lie below it).
    virtual std::filesystem::path data_folder() = 0;
    // The race's participants, paths, ghost cars and drone cars.
    virtual void load_track_paths() = 0;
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
