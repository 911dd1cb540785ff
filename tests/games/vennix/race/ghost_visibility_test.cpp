// The ghost cars the player shows and hides in a race: the ghost button and
// code 86 flip them all (but the reference run) together, codes 87 to 90 one
// group each.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "games/vennix/race/ghost_visibility.h"
#include "games/vennix/race/phantom_cars.h"

namespace tvl {
namespace {

// One ghost of every kind, in this order, all shown but the reference run,
// as a race load leaves them; the ninth slot is not loaded.
constexpr std::array<std::uint8_t, 8> ghost_kinds{phantom_free,   phantom_best,        phantom_second,
                                                  phantom_recent, phantom_clamp,       phantom_qualify,
                                                  phantom_trial_first, phantom_trial_last};

phantom_state loaded_ghosts() {
    phantom_state state;
    for (auto& slot : state.slots) slot = std::make_unique<phantom_slot>();
    for (std::size_t i = 0; i < ghost_kinds.size(); ++i) {
        state.slots[i]->kind = ghost_kinds[i];
        state.slots[i]->hidden = ghost_kinds[i] == phantom_clamp ? 1 : 0;
    }
    state.loaded = ghost_kinds.size();
    return state;
}

std::string hidden_flags(const phantom_state& state) {
    std::string s;
    for (const auto& slot : state.slots) s += slot->hidden != 0 ? 'h' : '.';
    return s;
}

// Each code's ghosts flip; the unloaded ninth slot and every other ghost
// keep theirs. The slots in order: free, best, second, recent, clamp,
// qualify, trial first, trial last, unloaded.
TEST(ghost_visibility, each_code_flips_its_group_of_ghost_kinds) {
    struct row {
        bool button;
        std::uint32_t code;
        const char* after;
    };
    const row rows[] = {
        {false, 0, "....h...."},  {false, 85, "....h...."}, {false, 91, "....h...."},
        {true, 0, "hhhhhhhh."},   {false, 86, "hhhhhhhh."}, {false, 87, ".h..h...."},
        {false, 88, "..h.h...."}, {false, 89, "...hh.hh."}, {false, 90, "h...hh..."},
    };
    for (const row& r : rows) {
        phantom_state state = loaded_ghosts();
        apply_ghost_visibility(state, r.button, r.code);
        EXPECT_EQ(hidden_flags(state), r.after) << r.button << " " << r.code;
    }
}

// The button flips the race's ghost flag and every ghost takes it, so a
// ghost hidden alone by its group code is shown again by the second press;
// the reference run stays hidden throughout. Button and code 86 in one frame
// flip once.
TEST(ghost_visibility, the_button_sets_every_ghost_from_the_flag_it_flips) {
    phantom_state state = loaded_ghosts();
    apply_ghost_visibility(state, false, 87);
    ASSERT_EQ(hidden_flags(state), ".h..h....");
    apply_ghost_visibility(state, true, 0);
    EXPECT_EQ(state.ghosts_hidden, 1);
    EXPECT_EQ(hidden_flags(state), "hhhhhhhh.");
    apply_ghost_visibility(state, true, 86);
    EXPECT_EQ(state.ghosts_hidden, 0);
    EXPECT_EQ(hidden_flags(state), "....h....");
    apply_ghost_visibility(state, false, 90);
    apply_ghost_visibility(state, false, 90);
    EXPECT_EQ(hidden_flags(state), "....h....") << "a group code twice flips back";
}

// A race without ghosts, or with fewer slots than loaded says, is safe.
TEST(ghost_visibility, a_race_without_ghost_slots_changes_nothing) {
    phantom_state state;
    state.loaded = 3;
    apply_ghost_visibility(state, true, 0);
    apply_ghost_visibility(state, false, 89);
    EXPECT_EQ(state.ghosts_hidden, 1);
}

}  // namespace
}  // namespace tvl
