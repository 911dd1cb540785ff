#pragma once

#include <atomic>
#include <cstdint>

#include "ui/ui_host.h"

namespace tvl {

class input_manager;
struct asset_locator;

// What the launcher's commands do to the main loop: built with the
// application context (the UI needs it from the start) and read by the loop.
class loop_host final : public ui_host {
public:
    loop_host(input_manager& input, const asset_locator& locator, std::uint8_t first_game)
        : requested_game(first_game), input_(input), locator_(locator) {}

    void quit() override { running = false; }
    void select_game(std::uint8_t game) override { requested_game = game; }
    // Through the running game's state; the UI then closes its screens.
    void abort_race() override;
    void set_ui_navigation(bool on) override;
    // A game runs and its state word is the race's.
    bool race_running() const override;
    std::uint32_t game_availability() const override;

    bool running = true;
    std::uint8_t requested_game;

private:
    input_manager& input_;
    const asset_locator& locator_;
};

}  // namespace tvl
