#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/cheat_codes.h"
#include "ui/settings/game_settings_services.h"
#include "ui/settings/settings_page.h"

namespace tvl {

class config;

// Cues the unlock plays while the second game runs.
inline constexpr std::int32_t cheat_repeat_cue = 52;
inline constexpr std::int32_t cheat_unlocked_cue = 4118;
inline constexpr std::int32_t cheat_refused_cue = 4117;

// The code field's rule for one typed character: digits and A-Z are
// accepted, a-z taken as upper case, anything else gives 0.
char filter_cheat_code_char(unsigned int c);

// The cheat a typed text names: all digits must equal a code (compared as
// text, so no number wraps onto another); anything else must equal a name.
std::optional<std::uint32_t> find_cheat(std::string_view text);

// "Cheats" of the second game: unlocking by code or name, and choosing the
// enabled cheats (one car modifier at most, any general modifiers).
class vennix_cheats_page final : public settings_page {
public:
    vennix_cheats_page(ui_shared& ui, config& settings, const game_settings_services& services);

    void load() override { discard(); }
    void draw() override;
    void apply() override;
    void discard() override;
    void recompute_dirty() override;

    // Tries to unlock the cheat the code field names (as Enter does).
    void try_unlock();
    std::string& code_text() { return text_; }
    cheat_code_set& pending_unlocked() { return unlocked_; }
    cheat_code_set& pending_enabled() { return enabled_; }
    // Enables or disables a cheat as its control does.
    void toggle(std::size_t entry);

private:
    void draw_cheat_list(std::size_t first, std::size_t end, bool car_modifiers);
    void play(std::int32_t cue) const;

    config& settings_;
    const game_settings_services& services_;
    cheat_code_set unlocked_;
    cheat_code_set enabled_;
    std::string text_;
    bool refocus_ = false;
};

}  // namespace tvl
