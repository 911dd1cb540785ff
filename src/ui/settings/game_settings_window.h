#pragma once

#include <memory>
#include <vector>

#include "ui/settings/settings_window.h"

namespace tvl {

// "Quorran: Ostrel Settings" or "Quorran Vennix Settings".
class game_settings_window final : public settings_window {
public:
    game_settings_window(ui_shared& shared, config& settings, screen_id id);
    ~game_settings_window() override;
    std::span<settings_page* const> pages() const override { return page_pointers_; }

private:
    std::vector<std::unique_ptr<settings_page>> pages_;
    std::vector<settings_page*> page_pointers_;
};

}  // namespace tvl
