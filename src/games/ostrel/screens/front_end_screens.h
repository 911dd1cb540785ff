#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "assets/object_tree.h"
#include "runtime/screen/element_group.h"

namespace tvl {

class ostrel_movie_player;
struct ostrel_flow;

// The logo screen: its backdrop group, the four title letters in the scene
// and when it went up (session ms; -1 while it is down: also the front
// end's load clock).
struct logo_screen_state {
    screen_element_group group;
    std::array<std::int32_t, 4> letter_nodes{no_node, no_node, no_node, no_node};
    double start_ms = -1.0;

    bool up() const { return start_ms >= 0.0; }
};

// The showroom's scene nodes (no_node while it is not built).
struct showroom_nodes {
    std::int32_t screen = no_node;
    std::int32_t rotor = no_node;  // the turntable; the pads, posts and level turn with it
    std::int32_t door = no_node;
    std::int32_t posts = no_node;  // the car level's pointer
    std::int32_t level = no_node;  // the car level's label
    std::int32_t room = no_node;
    std::int32_t screen_back = no_node;
    std::array<std::int32_t, 4> pads{no_node, no_node, no_node, no_node};
    std::int32_t cage = no_node;
};

// The first game's front-end screens that outlive a frame: the logo screen,
// the movie screen with its player, the start prompt chained behind the
// screens and the showroom. Main thread. They hold screen elements, scene
// nodes and GPU textures, so the session teardown releases them
// (release_front_end_screens) while the renderer still runs.
struct front_end_screens {
    front_end_screens();
    ~front_end_screens();
    front_end_screens(const front_end_screens&) = delete;
    front_end_screens& operator=(const front_end_screens&) = delete;

    logo_screen_state logo;
    screen_element_group prompt_group;
    screen_element_group start_prompt_group;
    std::unique_ptr<ostrel_movie_player> movie;
    showroom_nodes showroom;
    // The attract picture screens, the high-score table and the name entry.
    screen_element_group attract_group;
    screen_element_group high_score_group;
    // The game-over screen after a race.
    screen_element_group game_over_group;
};

// Takes every front-end screen down: the movie player (its GPU textures
// retired), the logo's letters and every group.
void release_front_end_screens(ostrel_flow& flow);

}  // namespace tvl
