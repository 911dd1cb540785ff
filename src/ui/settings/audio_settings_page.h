#pragma once

#include "ui/settings/settings_page.h"

namespace tvl {

class audio_system;
class config;

// "Audio": game, attract and background volumes, reverb and the second game's
// stereo compressor. Apply publishes the volumes and reverb to the engines.
class audio_settings_page final : public settings_page {
public:
    // `audio` may be null (no audio device): apply then only writes the settings.
    audio_settings_page(ui_shared& ui, config& settings, audio_system* audio);

    void load() override { discard(); }
    void draw() override;
    void apply() override;
    void discard() override;
    void recompute_dirty() override;

    struct block {
        float game_volume = 1.0f;
        float attract_volume = 1.0f;
        float background_volume = 0.25f;
        bool match_attract_to_game_volume = true;
        bool reverb = true;
        bool stereo_compressor = true;

        // Floats compare exactly; a nan counts as different.
        bool operator==(const block&) const = default;
    };
    block& pending() { return pending_; }

private:
    // Which playback device sound leaves through, and a choice of another;
    // says so when none is open.
    void draw_device_choice();

    config& settings_;
    audio_system* audio_;
    block pending_;
};

}  // namespace tvl
