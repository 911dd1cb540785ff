#pragma once

#include <filesystem>
#include <string_view>

#include "runtime/car_physics/flat_track_fixture.h"
#include "runtime/game_session.h"

namespace tvl::test {

// Session services with a save folder of their own; the loads do nothing
// (the first game's data folder is the asset registry's origin, which the
// test sets to a folder made by place_first_track).
class saving_session_services final : public session_services {
public:
    explicit saving_session_services(std::filesystem::path save) : save_(std::move(save)) {}
    void open_launcher() override {}
    void start_audio_engine(std::uint8_t) override {}
    void reset_scene() override {}
    void clear_asset_library() override {}
    void set_loader_origin(std::uint8_t, std::uint8_t) override {}
    std::uint8_t configured_variant() const override { return 1; }
    void load_object_loader(std::string_view) override {}
    void mark_persistent_loaders() override {}
    std::filesystem::path save_folder() const override { return save_; }
    void load_sound_bank_set() override {}
    void send_volume_levels(bool) override {}
    void reset_sound_system() override {}

private:
    std::filesystem::path save_;
};

// The first track's road data (a level Python-made track) in a data folder.
inline void place_first_track(const std::filesystem::path& data_folder) {
    std::filesystem::create_directories(data_folder / "TRACKS" / "TRACK1");
    std::filesystem::copy_file(flat_track_folder("flat") / "roaddat.rom",
                               data_folder / "TRACKS" / "TRACK1" / "roaddat.rom");
}

}  // namespace tvl::test
