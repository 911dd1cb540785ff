#pragma once

#include <filesystem>
#include <unordered_map>

#include "games/vennix/flow/race_load_services.h"

namespace tvl {

class async_asset_loader;
class config;
class input_manager;

// The race loads on the running program: the data folder of the asset
// registry, the track paths with the session's save folder and settings,
// the upload worker (null: requests are refused), the game clock's session
// time and the input manager's gear (may be null). Main thread.
class program_race_loads final : public vennix_race_load_services {
public:
    program_race_loads(async_asset_loader* uploads, config* settings, input_manager* input)
        : uploads_(uploads), settings_(settings), input_(input) {}

    // The session's save folder (the ghost-car files).
    std::filesystem::path save_folder;

    std::filesystem::path data_folder() override;
    void load_track_paths() override;
    std::uint32_t request_assets(std::vector<std::string> folders, std::uint32_t flags) override;
    std::optional<std::vector<std::int32_t>> take_assets(std::uint32_t request,
                                                         const std::function<void()>& before_install) override;
    void set_link_group(std::uint8_t group_digit) override;
    double session_ms() override;
    void set_merged_gear(std::uint8_t gear) override;

private:
    async_asset_loader* uploads_;
    config* settings_;
    input_manager* input_;
    // How many folders each request not yet taken asked for.
    std::unordered_map<std::uint32_t, std::size_t> requested_;
};

}  // namespace tvl
