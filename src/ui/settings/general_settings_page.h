#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/settings/settings_page.h"

namespace tvl {

class config;

// "General": units, text and audio language, explorer mode and the UI theme
// override.
class general_settings_page final : public settings_page {
public:
    // `audio_language_applied` (may be empty) hears the audio language each
    // Apply asks for and says why it could not be put in effect (empty when
    // it is): the language before it then stays applied and the page says so.
    general_settings_page(ui_shared& ui, config& settings,
                          std::function<std::string(std::uint8_t)> audio_language_applied = {});

    void load() override { discard(); }
    void draw() override;
    void apply() override;
    void after_apply() override;
    void discard() override;
    void recompute_dirty() override;

    struct block {
        bool metric = false;
        bool explorer_mode = false;
        std::uint8_t language = 0;
        std::uint8_t audio_language = 0;
        std::optional<std::uint8_t> theme;  // unset: the theme follows the game

        bool operator==(const block&) const = default;
    };
    block& pending() { return pending_; }

    // Language names in id order.
    static constexpr std::array<std::string_view, 6> language_names = {"English", "French",   "German",
                                                                       "Italian", "Japanese", "Spanish"};
    // The theme choices in list order with the override each stands for.
    struct theme_choice {
        std::string_view name;
        std::optional<std::uint8_t> theme;
    };
    static constexpr std::array<theme_choice, 4> theme_choices = {{
        {"Dynamic", std::nullopt}, {"Quorran Ostrel", 1}, {"Quorran Vennix", 2}, {"Generic", 0}}};
    // "Dynamic" when unset or above 2, else the theme's name.
    static std::string_view theme_preview(const std::optional<std::uint8_t>& theme);
    // The name of a language id; an id past the table shows English.
    static std::string_view language_name(std::uint8_t id);

private:
    config& settings_;
    std::function<std::string(std::uint8_t)> audio_language_applied_;
    block pending_;
    // The audio language before the last Apply, and what the page says when
    // the applied one's speech could not be loaded (empty: nothing).
    std::uint8_t previous_audio_language_ = 0;
    std::string audio_language_error_;
};

}  // namespace tvl
