#pragma once

#include <memory>

#include "runtime/screen/screen_element.h"

namespace tvl {

struct ostrel_flow;

// The track and car select panels and the select-timer digits, which the
// panel screens build. Until they are connected no panel shows and the
// digits stay hidden; the modes run the same either way. Main thread.
struct front_end_panel_hooks {
    // Opens (true) or closes (false) a panel; nothing when it already is.
    void (*build_select_panel)(ostrel_flow& flow, bool show) = nullptr;
    void (*build_car_select_panel)(ostrel_flow& flow, bool show) = nullptr;
    // The behaviour of a select-timer digit (its parameter names the digit
    // group, tens or units, and when it hides).
    std::unique_ptr<element_behaviour> (*timer_digit_behaviour)(const ostrel_flow& flow) = nullptr;
};

inline front_end_panel_hooks ostrel_panels;

void build_select_panel(ostrel_flow& flow, bool show);
void build_car_select_panel(ostrel_flow& flow, bool show);
// A select-timer digit's behaviour: the panels' own, or one that keeps the
// element hidden.
std::unique_ptr<element_behaviour> make_timer_digit_behaviour(const ostrel_flow& flow);

// The program's panels in the hooks (the game's start-up), and out again.
void connect_front_end_panels();
void disconnect_front_end_panels();
// Every panel and race screen of this file's kind taken off the screen: the
// select panels, the race HUD and the music banner (the session's end, while
// the renderer still runs).
void close_ostrel_panels(ostrel_flow& flow);

}  // namespace tvl
