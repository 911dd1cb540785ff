/*
 * Fills one settings window with the pages of one of two games. The screen id picks both the title
 * and the page set, the configuration goes to the pages that edit it, and the shared services go
 * to those that also act on the running game. The base class then works on the finished page list
 * through the pointers that pages() hands out.
 */
#include "ui/settings/game_settings_window.h"

#include <fmt/format.h>

#include "ui/settings/ostrel_gameplay_page.h"
#include "ui/settings/ostrel_music_page.h"
#include "ui/settings/placeholder_pages.h"
#include "ui/settings/vennix_cheats_page.h"
#include "ui/settings/vennix_design_page.h"
#include "ui/settings/vennix_gameplay_page.h"
#include "ui/settings/vennix_music_page.h"

namespace tvl {

game_settings_window::game_settings_window(ui_shared& shared, config& settings, screen_id id,
                                           const game_settings_services& services)
    : settings_window(shared, id, settings,
                      fmt::format("{} Settings",
                                  id == screen_id::first_game_settings ? "Quorran: Ostrel" : "Quorran Vennix")) {
    if (id == screen_id::first_game_settings) {
        pages_.push_back(std::make_unique<ostrel_gameplay_page>(shared, settings, services));
        pages_.push_back(std::make_unique<ostrel_music_page>(shared, settings, services));
    } else {
        pages_.push_back(std::make_unique<vennix_gameplay_page>(shared, settings, services));
        pages_.push_back(std::make_unique<vennix_design_page>(shared, settings));
        pages_.push_back(std::make_unique<vennix_cheats_page>(shared, settings, services));
        pages_.push_back(std::make_unique<vennix_music_page>(shared, settings, services));
        pages_.push_back(std::make_unique<coming_soon_settings_page>(shared, "Save Data"));
        pages_.push_back(std::make_unique<coming_soon_settings_page>(shared, "Assets"));
    }
    // The pages live on the heap, so these pointers stay good however pages_ grows. The list must
    // be complete before load_pages, and the base constructor could not do this work because no
    // page exists yet while it runs.
    for (auto& page : pages_) page_pointers_.push_back(page.get());
    load_pages();
}

game_settings_window::~game_settings_window() = default;

}  // namespace tvl
