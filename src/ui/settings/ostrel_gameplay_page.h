#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/track_settings.h"
#include "ui/settings/game_settings_services.h"
#include "ui/settings/settings_page.h"

namespace tvl {

class config;

// Car colours of the first game, by index.
inline constexpr std::array<std::string_view, 9> car_color_names = {"Red",  "Green", "Blue",   "Purple", "Yellow",
                                                                    "Teal", "Black", "Orange", "White"};
inline constexpr std::uint8_t white_car = 8;
inline constexpr std::size_t fast_time_name_length = 8;

// The fast-time name field's rule for one typed character: lower case is
// taken as upper case; A-Z, 0-9, "?" and "." are accepted; anything else
// (the game's "!" too) gives 0.
char filter_fast_time_name_char(unsigned int c);

// "Gameplay" of the first game: damage, the default car colour and fast-time
// name, and the per-track difficulty and laps.
class ostrel_gameplay_page final : public settings_page {
public:
    ostrel_gameplay_page(ui_shared& ui, config& settings, const game_settings_services& services);

    void load() override;
    void draw() override;
    void apply() override;
    void after_apply() override;
    void discard() override;
    void recompute_dirty() override;

    struct block {
        bool show_damage = true;
        bool retain_damage = false;
        bool remember_name = true;
        std::uint8_t car_color = 0;
        std::string name;
        track_settings tracks{};
        bool operator==(const block&) const = default;
    };
    block& pending() { return pending_; }
    const std::array<std::string, 9>& color_labels() const { return color_labels_; }

private:
    config& settings_;
    const game_settings_services& services_;
    block pending_;
    std::array<std::string, 9> color_labels_;
    bool white_available_ = false;
};

}  // namespace tvl
