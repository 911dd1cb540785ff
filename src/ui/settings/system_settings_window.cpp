/*
 * Builds the seven pages of the system settings window and runs the hover counter that enables the
 * Multiplayer tab. The base window calls the hooks while drawing: before_tabs may disable that tab
 * again and request the first one, take_select_first_tab hands over the request, and
 * tab_hovered_while_disabled counts.
 */
#include "ui/settings/system_settings_window.h"

#include <string>

#include <imgui.h>

#include "ui/settings/about_settings_page.h"
#include "ui/settings/audio_settings_page.h"
#include "ui/settings/display_settings_page.h"
#include "ui/settings/general_settings_page.h"
#include "ui/settings/input_settings_page.h"
#include "ui/settings/placeholder_pages.h"
#include "ui/widgets.h"

namespace tvl {

system_settings_window::system_settings_window(ui_shared& shared, config& settings,
                                               const settings_services& services)
    : settings_window(shared, screen_id::system_settings, settings, "Tarvolt Settings") {
    pages_.push_back(std::make_unique<general_settings_page>(shared, settings, services.audio_language_applied));
    pages_.push_back(std::make_unique<input_settings_page>(shared, settings, services.input));
    pages_.push_back(std::make_unique<display_settings_page>(shared, settings, services.display, services.draw_distance,
                                                             services.graphics));
    pages_.push_back(std::make_unique<audio_settings_page>(shared, settings, services.audio));
    auto multiplayer = std::make_unique<multiplayer_settings_page>(shared);
    // Kept before the move, because the vector holds only base pointers and the hooks need this
    // page's own type.
    multiplayer_ = multiplayer.get();
    pages_.push_back(std::move(multiplayer));
    pages_.push_back(std::make_unique<mods_settings_page>(shared));
    pages_.push_back(std::make_unique<about_settings_page>(shared));
    for (auto& page : pages_) page_pointers_.push_back(page.get());
    load_pages();
}

system_settings_window::~system_settings_window() {
    // The Display page's event watch goes first, then the Input page.
    pages_[2].reset();
    pages_[1].reset();
}

// Once signed up, the tab is disabled; the first tab is requested because the disabled one may be
// open.
void system_settings_window::before_tabs() {
    if (!tooltip_shown_ && multiplayer_->signed_up() && !multiplayer_->disabled()) {
        multiplayer_->set_disabled(true);
        select_first_tab_ = true;
    }
}

bool system_settings_window::take_select_first_tab() {
    const bool select = select_first_tab_;
    select_first_tab_ = false;
    return select;
}

void system_settings_window::tab_hovered_while_disabled(settings_page& page, bool hovered) {
    const bool counting = page.kind() == placeholder_kind::unlocks && !multiplayer_->signed_up();
    if (hovered) {
        std::string text = "Eventually...";
        // Adds a dot per counted hover: after 4 the text ends in 3 + 4 = 7 dots.
        if (counting) text.append(unlock_count_, '.');
        show_tooltip(text);
        tooltip_shown_ = true;
        return;
    }
    if (counting && tooltip_shown_) {
        tooltip_shown_ = false;
        // Counts when a hover ends, not on each hovered frame. Going from 19 to 20 enables the
        // page.
        if (++unlock_count_ >= unlock_hovers) page.set_disabled(false);
    }
}

}  // namespace tvl
