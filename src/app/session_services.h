#pragma once

#include "runtime/game_session.h"

namespace tvl {

class app_context;

// The session start's calls into the launcher, the audio engines and the
// asset library, on the application context.
class app_session_services final : public session_services {
public:
    explicit app_session_services(app_context& context) : context_(context) {}

    void open_launcher() override;
    void start_audio_engine(std::uint8_t game) override;
    void reset_scene() override;
    void clear_asset_library() override;
    void set_loader_origin(std::uint8_t game, std::uint8_t running_variant) override;
    std::uint8_t configured_variant() const override;
    void load_object_loader(std::string_view folder) override;
    void mark_persistent_loaders() override;
    std::filesystem::path save_folder() const override;
    void load_sound_bank_set() override;
    void send_volume_levels(bool attract) override;
    void reset_sound_system() override;

private:
    app_context& context_;
};

}  // namespace tvl
