#include "games/ostrel/screens/front_end_panels.h"

namespace tvl {

namespace {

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

std::unique_ptr<element_behaviour> make_timer_digit_behaviour() {
    if (ostrel_panels.timer_digit_behaviour != nullptr) return ostrel_panels.timer_digit_behaviour();
    return std::make_unique<hidden_digit_behaviour>();
}

}  // namespace tvl
