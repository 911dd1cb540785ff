/*
 * Takes down the front-end screens held in the flow and leaves their handles empty, so a second
 * call finds no groups to remove.
 */
#include "games/ostrel/screens/front_end_screens.h"

#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/screens/logo_screen.h"
#include "games/ostrel/screens/movie_player.h"
#include "games/ostrel/screens/prompt_screens.h"
#include "runtime/screen/screen_element_list.h"

namespace tvl {

// Defined here, where the movie player's type is complete, because the unique_ptr needs that to
// destroy it.
front_end_screens::front_end_screens() = default;
front_end_screens::~front_end_screens() = default;

void release_front_end_screens(ostrel_flow& flow) {
    front_end_screens& s = flow.screens;
    hide_prompt_screen(flow);
    s.movie.reset();
    hide_logo_screen(flow);
    if (s.start_prompt_group) remove_screen_element(s.start_prompt_group);
    s.start_prompt_group.reset();
    for (screen_element_group* g : {&s.attract_group, &s.high_score_group, &s.game_over_group}) {
        if (*g) remove_screen_element(*g);
        g->reset();
    }
    s.showroom = showroom_nodes{};
}

}  // namespace tvl
