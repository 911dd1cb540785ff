/*
 * Holds the single pointer through which dob code reaches its clock, lock, sound and race state,
 * with a clock-only object standing in while none is installed.
 */
#include "games/vennix/world/dob_services.h"

#include <atomic>

#include "runtime/game_clock.h"

namespace tvl {

namespace {

// No program around: the game clock alone.
class bare_dob_services final : public dob_services {
public:
    std::int64_t clock_ticks() override { return game_time().advance_ticks_10us(); }
    std::unique_lock<std::mutex> lock_game() override { return {}; }
};

bare_dob_services bare_services;
std::atomic<dob_services*> installed{nullptr};

}  // namespace

dob_services& current_dob_services() {
    dob_services* s = installed.load(std::memory_order_acquire);
    return s != nullptr ? *s : bare_services;
}

// Release pairs with the acquire load above, so a thread that sees the pointer also sees the
// finished object behind it.
void install_dob_services(dob_services* services) { installed.store(services, std::memory_order_release); }

}  // namespace tvl
