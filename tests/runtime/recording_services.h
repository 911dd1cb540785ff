#pragma once

#include <string>
#include <vector>

#include "runtime/game_session.h"

namespace tvl::test {

// Session services that write down what the session start asked for.
class recording_services final : public session_services {
public:
    void open_launcher() override { calls.push_back("launcher"); }
    void start_audio_engine(std::uint8_t game) override { calls.push_back("audio " + std::to_string(game)); }
    void reset_scene() override { calls.push_back("reset_scene"); }
    void clear_asset_library() override { calls.push_back("clear_assets"); }
    void load_object_loader(std::string_view folder) override { calls.push_back("load " + std::string(folder)); }
    void mark_persistent_loaders() override { calls.push_back("persistent"); }
    std::filesystem::path save_folder() const override { return "saves"; }

    std::vector<std::string> calls;
};

}  // namespace tvl::test
