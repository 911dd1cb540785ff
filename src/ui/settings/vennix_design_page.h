#pragma once

#include <cstdint>

#include "base/style_presets.h"
#include "ui/settings/settings_page.h"

namespace tvl {

class config;

// "Design" of the second game: a game style (the Halvern updates, the
// original release, or a custom mix) and its sixteen presentation options.
class vennix_design_page final : public settings_page {
public:
    vennix_design_page(ui_shared& ui, config& settings);

    void load() override { discard(); }
    void draw() override;
    void apply() override;
    void after_apply() override;
    void discard() override;
    void recompute_dirty() override;

    // Chooses a style as the "Game Style" combo does: a preset style
    // replaces the flags by its preset, custom keeps them.
    void choose_style(std::uint8_t style);
    std::uint8_t pending_style() const { return style_; }
    style_flag_set& pending_flags() { return flags_; }

private:
    config& settings_;
    std::uint8_t style_ = game_style_custom;
    style_flag_set flags_{};
};

}  // namespace tvl
