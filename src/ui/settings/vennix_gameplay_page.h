#pragma once

#include <cstdint>

#include "base/vennix_settings.h"
#include "ui/settings/game_settings_services.h"
#include "ui/settings/settings_page.h"

namespace tvl {

class config;

// The opacity byte a ghost car's nodes take for an opacity scalar 0 to 2:
// round(scalar x 79), halves away from zero.
std::uint8_t ghost_opacity_byte(float scalar);

// "Gameplay" of the second game: profile, ghost, free-game and cabinet
// options, the Halvern-only options, the ghost opacity and the per-track
// difficulty and laps. The cheat sets are the Cheats page's.
class vennix_gameplay_page final : public settings_page {
public:
    vennix_gameplay_page(ui_shared& ui, config& settings, const game_settings_services& services);

    void load() override { discard(); }
    void draw() override;
    void apply() override;
    void after_apply() override;
    void discard() override;
    void recompute_dirty() override;

    vennix_settings& pending() { return pending_; }

private:
    config& settings_;
    const game_settings_services& services_;
    vennix_settings pending_;
};

}  // namespace tvl
