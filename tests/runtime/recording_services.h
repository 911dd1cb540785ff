/*
 * Stands in for the services a session start uses, logging each request as text with its arguments
 * so that order and values can be compared in one list. The two getters answer from public fields
 * and are not logged.
 */
#pragma once

#include <string>
#include <vector>

#include "runtime/game_session.h"

namespace tvl::test {

// Session services that write down what the session start asked for.
class recording_services final : public session_services {
public:
    void open_launcher() override { calls.push_back("launcher"); }
    // to_string promotes the 8-bit game to int, so the log holds its decimal digits and not a
    // character.
    void start_audio_engine(std::uint8_t game) override { calls.push_back("audio " + std::to_string(game)); }
    void reset_scene() override { calls.push_back("reset_scene"); }
    void clear_asset_library() override { calls.push_back("clear_assets"); }
    void set_loader_origin(std::uint8_t game, std::uint8_t running_variant) override {
        calls.push_back("origin " + std::to_string(game) + " variant " + std::to_string(running_variant));
    }
    std::uint8_t configured_variant() const override { return variant; }
    // The view is copied into the log, which may outlive the folder name's storage.
    void load_object_loader(std::string_view folder) override { calls.push_back("load " + std::string(folder)); }
    void mark_persistent_loaders() override { calls.push_back("persistent"); }
    std::filesystem::path save_folder() const override { return saves; }
    void load_sound_bank_set() override { calls.push_back("sound_banks"); }
    void send_volume_levels(bool attract) override { calls.push_back(attract ? "levels attract" : "levels game"); }
    void reset_sound_system() override { calls.push_back("reset_sound"); }

    std::vector<std::string> calls;
    // Set this and the save folder before the session start reads them.
    std::uint8_t variant = 4;
    std::filesystem::path saves = "saves";
};

}  // namespace tvl::test
