#include "ui/settings/game_settings_window.h"

#include <fmt/format.h>

#include "ui/settings/placeholder_pages.h"

namespace tvl {

game_settings_window::game_settings_window(ui_shared& shared, config& settings, screen_id id)
    : settings_window(shared, id, settings,
                      fmt::format("{} Settings",
                                  id == screen_id::first_game_settings ? "Quorran: Ostrel" : "Quorran Vennix")) {
    if (id == screen_id::first_game_settings) {
        for (const char* title : {"Gameplay", "Music Player"})
            pages_.push_back(std::make_unique<unavailable_settings_page>(shared, title));
    } else {
        for (const char* title : {"Gameplay", "Design", "Cheats", "Music Player"})
            pages_.push_back(std::make_unique<unavailable_settings_page>(shared, title));
        pages_.push_back(std::make_unique<coming_soon_settings_page>(shared, "Save Data"));
        pages_.push_back(std::make_unique<coming_soon_settings_page>(shared, "Assets"));
    }
    for (auto& page : pages_) page_pointers_.push_back(page.get());
    load_pages();
}

game_settings_window::~game_settings_window() = default;

}  // namespace tvl
