/*
 * Keeps one atomic table pointer per game number and gives callers a usable reference for every
 * number, falling back to a shared empty table when none is registered or the number is out of
 * range.
 */
#include "runtime/game_hooks.h"

#include <array>
#include <atomic>

namespace tvl {

namespace {

game_hooks& empty_hooks() {
    static game_hooks hooks;
    return hooks;
}

std::array<std::atomic<game_hooks*>, 3> registered{};

}  // namespace

void register_game_hooks(std::uint8_t game, game_hooks* hooks) {
    if (game < registered.size()) registered[game].store(hooks, std::memory_order_release);
}

game_hooks& hooks_for(std::uint8_t game) {
    if (game < registered.size()) {
        if (game_hooks* hooks = registered[game].load(std::memory_order_acquire)) return *hooks;
    }
    return empty_hooks();
}

}  // namespace tvl
