/*
 * Holds the process-wide style flags and converts between them and plain flag sets.
 */
#include "base/style_presets.h"

#include <utility>

namespace tvl {

namespace {

// Atomics cannot be copied, so the index pack constructs each element in place from its default.
template <std::size_t... i>
std::array<std::atomic<bool>, style_flag_count> make_initial_flags(std::index_sequence<i...>) {
    return {{default_style_flags[i]...}};
}

}  // namespace

std::array<std::atomic<bool>, style_flag_count> active_style_flags = make_initial_flags(std::make_index_sequence<style_flag_count>{});

bool flags_match_preset(const style_flag_set& flags, const style_flag_set& preset) { return flags == preset; }

// Any value other than the two presets gives null, not just custom.
const style_flag_set* style_preset(std::uint8_t game_style) {
    switch (game_style) {
        case game_style_updated: return &updated_style_preset;
        case game_style_original: return &original_style_preset;
        default: return nullptr;
    }
}

// Each flag is stored on its own, so a concurrent reader can see a mix of old and new flags.
void store_active_style_flags(const style_flag_set& flags) {
    for (std::size_t i = 0; i < style_flag_count; ++i) active_style_flags[i].store(flags[i], std::memory_order_relaxed);
}

style_flag_set load_active_style_flags() {
    style_flag_set flags{};
    for (std::size_t i = 0; i < style_flag_count; ++i) flags[i] = active_style_flags[i].load(std::memory_order_relaxed);
    return flags;
}

}  // namespace tvl
