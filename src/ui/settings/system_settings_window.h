/*
 * Declares the system settings window, which owns its pages and gives the base class a plain
 * pointer view of them for drawing, applying and discarding.
 */
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "ui/settings/settings_services.h"
#include "ui/settings/settings_window.h"

namespace tvl {

class multiplayer_settings_page;

// "Tarvolt Settings": General, Input, Display, Audio, Multiplayer, Mods, About.
class system_settings_window final : public settings_window {
public:
    system_settings_window(ui_shared& shared, config& settings, const settings_services& services = {});
    ~system_settings_window() override;
    std::span<settings_page* const> pages() const override { return page_pointers_; }

    std::uint32_t unlock_count() const { return unlock_count_; }

    // Hovers of the Multiplayer tab after which it unlocks.
    static constexpr std::uint32_t unlock_hovers = 20;

protected:
    void before_tabs() override;
    void tab_hovered_while_disabled(settings_page& page, bool hovered) override;
    bool take_select_first_tab() override;

private:
    std::vector<std::unique_ptr<settings_page>> pages_;
    // Unowned pointers to the pages in pages_, in the same order, stored because pages() returns a
    // span of plain pointers. A change to pages_ must be repeated here.
    std::vector<settings_page*> page_pointers_;
    // Points at an entry owned by pages_.
    multiplayer_settings_page* multiplayer_ = nullptr;
    std::uint32_t unlock_count_ = 0;
    bool tooltip_shown_ = false;
    // One-shot request, cleared when take_select_first_tab reads it.
    bool select_first_tab_ = false;
};

}  // namespace tvl
