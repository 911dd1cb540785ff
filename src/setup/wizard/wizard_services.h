#pragma once

#include <boost/asio/thread_pool.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <system_error>

namespace tvl {

class config;
class file_dialog_service;

// A game whose setup just completed, for the program's record of which
// games can start: the game (1 or 2), its variant (2, 4 or 5) and the bits
// of the asset slots now installed.
struct installed_game {
    std::uint8_t game = 0;
    std::uint8_t variant = 0;
    std::uint32_t slot_bits = 0;
};

// What a setup wizard needs of the program. Everything referenced outlives
// every wizard.
struct wizard_services {
    boost::asio::thread_pool::executor_type executor;  // runs the setup jobs
    config& settings;
    file_dialog_service& dialogs;
    std::filesystem::path asset_folder;  // where the games' data folders go
    std::filesystem::path save_folder;   // the program's save folder
    std::function<void(const installed_game&)> installed;  // may be empty

    // Seams: the steady clock and the free-space query (empty: the real ones).
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<std::filesystem::space_info(const std::filesystem::path&, std::error_code&)> measure_space;
};

}  // namespace tvl
