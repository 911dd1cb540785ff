/*
 * Turns the published locator's settings and folder variants into full data paths, gathering the
 * folders afresh on each call so that a changed asset folder takes effect at once.
 */
#include "app/asset_locator.h"

#include "base/config.h"

namespace tvl {

data_folders asset_locator::folders() const {
    data_folders f;
    if (settings != nullptr) f.asset_folder = settings->asset_folder;
    f.first_game_folder_variant = first_game_folder_variant;
    f.second_game_folder_variant = second_game_folder_variant;
    return f;
}

std::filesystem::path locate_data(const std::filesystem::path& relative, std::uint8_t game) {
    const asset_locator* locator = current_asset_locator.load();
    if (locator == nullptr) return {};
    return data_path(locator->folders(), relative, game);
}

}  // namespace tvl
