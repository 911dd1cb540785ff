/*
 * Compares the pending device profiles with the configuration's and derives the mapping tables'
 * sizes. The dirty flag is recomputed from the full maps, so undoing an edit by hand clears it
 * again.
 */
#include "ui/settings/mapping_state.h"

#include "base/config.h"
#include "ui/ui_shared.h"

namespace tvl {
namespace {

template <typename Map>
bool same_maps(const Map& a, const Map& b) {
    // Keys are unique, so with equal sizes, finding each key of b in a also rules out extra keys
    // in a.
    if (a.size() != b.size()) return false;
    for (const auto& [key, profile] : b) {
        auto it = a.find(key);
        if (it == a.end() || !(it->second == profile)) return false;
    }
    return true;
}

}  // namespace

bool same_profiles(const gamepad_profile_map& a, const gamepad_profile_map& b) { return same_maps(a, b); }
bool same_profiles(const joystick_profile_map& a, const joystick_profile_map& b) { return same_maps(a, b); }

void mapping_state::compute_sizes(const ui_shared& ui) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float glyph = ui.fonts.prompts ? ui.fonts.prompts->FontSize : ImGui::GetFontSize() * 2.0f;
    // The other sizes build on this one: a glyph of 48 with padding 4 gives 56, hence a graph of
    // 406 by 98.
    binding_button_size = ImVec2(glyph + 2 * style.FramePadding.x, glyph + 2 * style.FramePadding.y);
    clear_button_size = ImVec2(binding_button_size.x, 0);
    graph_size = ImVec2(binding_button_size.x * 7.25f, binding_button_size.y * 1.75f);
    binding_column_width = binding_button_size.x + 6 * ui.scale;
}

void mapping_state::recompute_dirty() {
    dirty = !same_profiles(gamepads, settings->gamepad_profiles) || !same_profiles(joysticks, settings->joystick_profiles);
}

}  // namespace tvl
