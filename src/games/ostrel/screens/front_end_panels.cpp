/*
 * Routes panel requests through the ostrel_panels hooks, so callers need not know whether the
 * panels are connected. An empty hook makes a build request do nothing and a timer digit stay
 * hidden.
 */
#include "games/ostrel/screens/front_end_panels.h"

#include "games/ostrel/hud/cd_player_hud.h"
#include "games/ostrel/hud/race_hud.h"
#include "games/ostrel/screens/car_select_panel.h"
#include "games/ostrel/screens/select_panel.h"
#include "games/ostrel/screens/select_prompts.h"

namespace tvl {

namespace {

// Stands in for a timer digit without a hook. It syncs the element only when it finds it visible,
// not on each update.
class hidden_digit_behaviour final : public element_behaviour {
public:
    bool update(screen_element& element) override {
        if (element.hidden == 0) {
            element.hidden = 1;
            element.sync_instance();
        }
        return true;
    }
};

}  // namespace

void build_select_panel(ostrel_flow& flow, bool show) {
    if (ostrel_panels.build_select_panel != nullptr) ostrel_panels.build_select_panel(flow, show);
}

void build_car_select_panel(ostrel_flow& flow, bool show) {
    if (ostrel_panels.build_car_select_panel != nullptr) ostrel_panels.build_car_select_panel(flow, show);
}

std::unique_ptr<element_behaviour> make_timer_digit_behaviour(const ostrel_flow& flow) {
    if (ostrel_panels.timer_digit_behaviour != nullptr) return ostrel_panels.timer_digit_behaviour(flow);
    return std::make_unique<hidden_digit_behaviour>();
}

void connect_front_end_panels() {
    ostrel_panels.build_select_panel = show_select_panel;
    ostrel_panels.build_car_select_panel = show_car_select_panel;
    ostrel_panels.timer_digit_behaviour = make_select_timer_digit_behaviour;
}

// Only the hooks are emptied; a panel already open stays up until it is closed.
void disconnect_front_end_panels() { ostrel_panels = {}; }

// Calls the panels directly rather than through the hooks, so it works after disconnecting too.
void close_ostrel_panels(ostrel_flow& flow) {
    show_select_panel(flow, false);
    show_car_select_panel(flow, false);
    close_race_hud(flow);
    remove_cd_player_hud();
}

}  // namespace tvl
