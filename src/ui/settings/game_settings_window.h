#pragma once

#include <memory>
#include <vector>

#include "ui/settings/game_settings_services.h"
#include "ui/settings/settings_window.h"

namespace tvl {

// "Quorran: Ostrel Settings" or "Quorran Vennix Settings".
class game_settings_window final : public settings_window {
public:
    // `services` outlives the window (the UI context owns it).
    game_settings_window(ui_shared& shared, config& settings, screen_id id, const game_settings_services& services);
    ~game_settings_window() override;
    std::span<settings_page* const> pages() const override { return page_pointers_; }

private:
    std::vector<std::unique_ptr<settings_page>> pages_;
    std::vector<settings_page*> page_pointers_;
};

}  // namespace tvl
