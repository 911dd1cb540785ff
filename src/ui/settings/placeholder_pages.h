#pragma once

#include "ui/settings/settings_page.h"

namespace tvl {

// "Mods": a disabled page that never unlocks and has no content.
class mods_settings_page final : public settings_page {
public:
    explicit mods_settings_page(ui_shared& ui) : settings_page(ui, "Mods", placeholder_kind::stays_locked, true) {}
};

// "Multiplayer": disabled until its tab was hovered 20 times; offers a
// sign-up for the test programme, after which it locks again.
class multiplayer_settings_page final : public settings_page {
public:
    explicit multiplayer_settings_page(ui_shared& ui)
        : settings_page(ui, "Multiplayer", placeholder_kind::unlocks, true) {}
    void draw() override;
    bool signed_up() const { return signed_up_; }

private:
    bool signed_up_ = false;
};

// A disabled game-window placeholder whose tab shows "Coming soon.".
class coming_soon_settings_page final : public settings_page {
public:
    coming_soon_settings_page(ui_shared& ui, std::string title)
        : settings_page(ui, std::move(title), placeholder_kind::unlocks, true) {}
};

}  // namespace tvl
