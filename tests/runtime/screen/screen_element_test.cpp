/*
 * Tests the elements drawn on the screen: how one turns its position, texels and flags into a
 * drawable instance, how the shared list updates and removes elements, how a table of rows becomes
 * a chain, and how a zoom drives an element's size over time. Each test builds a texture_rig,
 * which supplies the named textures and the window size and empties the list at the end. Elements
 * are shared pointers, so a test can still inspect one that the list has dropped. Behaviours write
 * their calls to a log, which lets a test check order as well as outcome.
 */
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/game_clock.h"
#include "runtime/screen/element_group.h"
#include "runtime/screen/screen_element_list.h"
#include "runtime/screen/zoom_animation.h"
#include "runtime/time_source.h"
#include "runtime/screen/texture_rig.h"

namespace tvl {
namespace {

using test::texture_rig;

TEST(screen_element, new_element_maps_the_whole_texture_and_flips_y) {
    texture_rig rig({{"SHEET", 64, 32}});
    screen_element_ref e = add_screen_element("SHEET", 10, 20);
    EXPECT_EQ(e->texture, rig.ref_of("SHEET"));
    EXPECT_EQ(e->instance.x, 10.0f);
    // The window is 384 high, so y 20 becomes 364: the instance measures from the opposite edge.
    EXPECT_EQ(e->instance.y, 384.0f - 20.0f);
    // The width stays at -1 until something sizes the element, as set_frame does below.
    EXPECT_EQ(e->instance.width, -1.0f);
    EXPECT_EQ(e->instance.v_top, 0.0f);
    EXPECT_EQ(e->instance.v_bottom, 1.0f);
    EXPECT_EQ(e->instance.u_left, 0.0f);
    EXPECT_EQ(e->instance.u_right, 1.0f);
    EXPECT_EQ(e->instance.layer, 0x7FFF);
    EXPECT_EQ(screen_elements().size(), 1u);
}

// Adding does not fail on an unknown name: the element gets {0, 0} and is listed all the same.
// set_frame is stricter and throws when its own lookup finds nothing.
TEST(screen_element, missing_texture_takes_the_first_reference) {
    texture_rig rig({{"SHEET", 8, 8}});
    screen_element_ref e = add_screen_element("NOSUCH", 0, 0);
    EXPECT_EQ(e->texture, (texture_ref{0, 0}));
    EXPECT_TRUE(screen_elements().contains(e.get()));
}

TEST(screen_element, sheet_frames_by_number) {
    // 768 / 384 gives scale 2, so a 16-texel frame comes out 32 wide and high, while its texel
    // edges stay in sheet units.
    texture_rig rig({{"SHEET", 64, 64}, {"NARROW", 8, 64}}, 768.0f);  // 2-D scale 2
    struct row {
        std::int32_t n;
        bool mirrored;
        float left, right, top, bottom;
    };
    // Frames count from the left of the top row, four to a row here, with inclusive edges and
    // texel rows numbered from the bottom. Frame 5 is column 1, row 1: left 16, right 31, top 63 -
    // 16 = 47, bottom 32. Mirroring counts columns from the other side, so the same frame takes
    // column 3 - 1 = 2, texels 32 to 47.
    const std::vector<row> rows = {
        {0, false, 0, 15, 63, 48},   {5, false, 16, 31, 47, 32}, {5, true, 32, 47, 47, 32},
        {15, false, 48, 63, 15, 0},  {3, true, 0, 15, 63, 48},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.n);
        screen_element_ref e = add_screen_element("SHEET", 0, 0);
        // Must be set before set_frame, because mirroring changes which column the frame number
        // selects.
        e->mirrored = r.mirrored;
        e->set_frame(r.n, 16, 16);
        EXPECT_EQ(e->texels.left, r.left);
        EXPECT_EQ(e->texels.right, r.right);
        EXPECT_EQ(e->texels.top, r.top);
        EXPECT_EQ(e->texels.bottom, r.bottom);
        EXPECT_EQ(e->width, 32.0f);
        EXPECT_EQ(e->height, 32.0f);
        // Coordinates divide by the last texel, 63, not by the size 64. The vertical ones are
        // flipped too: top 63 becomes 0 and bottom 48 becomes 1 - 48 / 63, about 0.238.
        EXPECT_FLOAT_EQ(e->instance.u_left, r.left / 63.0f);
        EXPECT_FLOAT_EQ(e->instance.u_right, r.right / 63.0f);
        EXPECT_FLOAT_EQ(e->instance.v_top, 1.0f - r.top / 63.0f);
        EXPECT_FLOAT_EQ(e->instance.v_bottom, 1.0f - r.bottom / 63.0f);
        EXPECT_EQ((e->instance.flags & 2) != 0, r.mirrored);
    }
    // A sheet narrower than one frame shows nothing new.
    screen_element_ref narrow = add_screen_element("NARROW", 0, 0);
    // Eight texels hold no whole 16-texel column, so the call has to leave the texels and the
    // width at their starting -1.
    narrow->set_frame(1, 16, 16);
    EXPECT_EQ(narrow->texels.left, -1.0f);
    EXPECT_EQ(narrow->width, -1.0f);
}

TEST(screen_element, set_frame_looks_a_lost_texture_up_again_and_throws_when_none_has_it) {
    texture_rig rig({{"SHEET", 64, 64}});
    // A reference of {-1, -1} makes set_frame search by name. The left edge of 16 shows that the
    // frame is applied in the same call, not just the reference repaired.
    auto found = std::make_shared<screen_element>("SHEET", texture_ref{-1, -1}, 0.0f, 0.0f, -1.0f, -1.0f);
    found->set_frame(1, 16, 16);
    EXPECT_EQ(found->texture, rig.ref_of("SHEET"));
    EXPECT_EQ(found->texels.left, 16.0f);
    auto lost = std::make_shared<screen_element>("NOSUCH", texture_ref{-1, -1}, 0.0f, 0.0f, -1.0f, -1.0f);
    EXPECT_THROW(lost->set_frame(1, 16, 16), std::runtime_error);
}

TEST(screen_element, one_texel_and_doubled_textures) {
    texture_rig rig({{"DOT", 1, 1}, {"BIG", 32, 16, 1}});
    screen_element_ref dot = add_screen_element("DOT", 0, 0);
    // With one texel the divisor, size less one, is zero. The coordinates must still come out
    // finite, or NaN would reach the instance.
    dot->texels = {0.0f, 0.0f, 0.0f, 0.0f};
    dot->sync_instance();
    for (float v : {dot->instance.v_top, dot->instance.v_bottom, dot->instance.u_left, dot->instance.u_right})
        EXPECT_TRUE(std::isfinite(v));
    // The doubled-size flag doubles the texel span the sides are divided by.
    screen_element_ref big = add_screen_element("BIG", 0, 0);
    // The 32 x 16 texture counts as 64 x 32, so its last texels are 63 and 31: right is 63 / 63 =
    // 1 and top is 1 - 31 / 31 = 0. Without the doubling u_right would be 63 / 31, about 2.03.
    big->texels = {31.0f, 0.0f, 0.0f, 63.0f};
    big->sync_instance();
    EXPECT_FLOAT_EQ(big->instance.u_right, 1.0f);
    EXPECT_FLOAT_EQ(big->instance.v_top, 0.0f);
    EXPECT_FLOAT_EQ(big->instance.v_bottom, 1.0f);
}

TEST(screen_element, instance_modes_and_flags) {
    texture_rig rig({{"SHEET", 8, 8}});
    screen_element_ref e = add_screen_element("SHEET", 0, 0);
    e->hidden = 1;
    e->transparency = 100;
    e->depth = 0.5f;
    // Starting with the bits set exposes one that the sync fails to clear; starting from 0 would
    // hide it.
    e->instance.flags = 0xFF;
    e->sync_instance();
    EXPECT_EQ(e->instance.mode, 1);
    EXPECT_EQ(e->instance.transparency, 100);
    EXPECT_EQ(e->instance.depth, 0.5f);
    EXPECT_EQ(e->instance.flags, 5);  // bits 0 and 2 kept, mirroring off
    // A pinned instance keeps its own mode, transparency and depth.
    e->instance.mode = instance_mode_pinned;
    // These values differ from the ones synced before, so a copy made in spite of the pinned mode
    // would show.
    e->hidden = 0;
    e->transparency = 7;
    e->depth = -1.0f;
    e->mirrored = 1;
    e->sync_instance();
    EXPECT_EQ(e->instance.mode, instance_mode_pinned);
    EXPECT_EQ(e->instance.transparency, 100);
    // Pinning does not cover mirroring: bit 1 still follows the element and turns 5 into 7.
    EXPECT_EQ(e->instance.flags, 7);
    const sprite_instance s = sprite_of(e->instance);
    EXPECT_FALSE(s.hidden);
    EXPECT_TRUE(s.mirrored);
    EXPECT_EQ(s.texel_rect[1], e->instance.v_bottom);
}

// A behaviour that records its calls and keeps its element for `steps` updates.
struct counting_behaviour : element_behaviour {
    std::vector<std::string>* log;
    std::string name;
    int steps;
    // Runs inside update, after the call is logged, so a test can change the list in the middle of
    // a pass.
    std::function<void(screen_element&)> during;
    counting_behaviour(std::vector<std::string>* l, std::string n, int s) : log(l), name(std::move(n)), steps(s) {}
    void on_attach(screen_element&) override { log->push_back("attach " + name); }
    void on_screen_resize(screen_element&) override { log->push_back("resize " + name); }
    bool update(screen_element& e) override {
        log->push_back("update " + name);
        if (during) during(e);
        // False asks for removal. With steps 1 the first update already returns it; with 2 the
        // first returns true and the second false.
        return --steps > 0;
    }
};

TEST(screen_element_list, removal_follows_the_chain_of_listed_elements) {
    texture_rig rig({{"T", 8, 8}});
    struct row {
        int removed;
        std::size_t left;
    };
    // Removal takes the followers along but not the elements before. Of four listed, removing
    // chain 0 drops three and leaves 1, chain 1 drops two and leaves 2, chain 2 drops itself and
    // leaves 3.
    for (const row& r : std::vector<row>{{0, 1}, {1, 2}, {2, 3}}) {
        screen_elements().clear();
        screen_element_ref first = add_screen_element("T", 0, 0);
        std::vector<screen_element_ref> chain;
        for (int i = 0; i < 3; ++i) chain.push_back(add_screen_element("T", 0, 0));
        chain[0]->next = chain[1];
        chain[1]->next = chain[2];
        remove_screen_element(chain[static_cast<std::size_t>(r.removed)]);
        EXPECT_EQ(screen_elements().size(), r.left) << r.removed;
        EXPECT_TRUE(screen_elements().contains(first.get()));
    }
    // An element that is not listed removes nothing, not even its followers.
    screen_elements().clear();
    auto outside = std::make_shared<screen_element>("T", texture_ref{0, 0}, 0.0f, 0.0f, -1.0f, -1.0f);
    // The follower is listed although its head is not, so a removal that walked the chain without
    // first checking the head would drop it.
    outside->next = add_screen_element("T", 0, 0);
    remove_screen_element(outside);
    EXPECT_EQ(screen_elements().size(), 1u);
    remove_screen_element(nullptr);
    EXPECT_EQ(screen_elements().size(), 1u);
}

TEST(screen_element_list, update_drops_finished_elements_and_visits_new_ones) {
    texture_rig rig({{"T", 8, 8}});
    std::vector<std::string> log;
    screen_element_ref plain = add_screen_element("T", 0, 0);
    screen_element_ref once = add_screen_element("T", 0, 0);
    once->behaviour = std::make_unique<counting_behaviour>(&log, "once", 1);
    screen_element_ref spawner = add_screen_element("T", 0, 0);
    auto spawning = std::make_unique<counting_behaviour>(&log, "spawner", 5);
    spawning->during = [&](screen_element&) {
        // The log already holds this update's own entry, so size 2 means once and spawner have
        // run. That is true in the first pass, which makes one child.
        if (log.size() == 2) {
            screen_element_ref child = add_screen_element("T", 0, 0);
            child->behaviour = std::make_unique<counting_behaviour>(&log, "child", 5);
        }
    };
    spawner->behaviour = std::move(spawning);
    // One that removes itself inside its update, which the games must not do.
    screen_element_ref rude = add_screen_element("T", 0, 0);
    auto self_removing = std::make_unique<counting_behaviour>(&log, "rude", 1);
    // With no next set, rude removes itself and then also returns false. The pass has to cope with
    // an element that has already left the list and still reach the child behind it. The outer
    // pointer keeps the object alive meanwhile.
    self_removing->during = [&](screen_element& e) { remove_screen_element(e.next ? e.next : rude); };
    rude->behaviour = std::move(self_removing);

    update_screen_elements();
    // The child is appended during the pass and still visited in it, so the walk cannot fix its
    // length at the start.
    EXPECT_EQ(log, (std::vector<std::string>{"update once", "update spawner", "update rude", "update child"}));
    EXPECT_FALSE(screen_elements().contains(once.get()));
    EXPECT_FALSE(screen_elements().contains(rude.get()));
    EXPECT_TRUE(screen_elements().contains(plain.get()));
    // Five were listed in the end; once and rude are gone, which leaves plain, spawner and child.
    EXPECT_EQ(screen_elements().size(), 3u);
    // The sprites keep list order; a dropped element is not drawn this frame.
    EXPECT_EQ(screen_elements().collect_sprites().size(), 3u);

    log.clear();
    notify_screen_elements_of_resize();
    // The plain element is listed too, but has no behaviour to notify.
    EXPECT_EQ(log, (std::vector<std::string>{"resize spawner", "resize child"}));
}

TEST(screen_element_group, rows_build_a_chain_until_a_behaviour_declines) {
    texture_rig rig({{"A", 8, 8}, {"B", 8, 8}});
    std::vector<std::string> log;
    auto keeps = [&](std::string n) {
        // The name is captured by copy because the factory outlives this call; the log lasts for
        // the whole test.
        return [&log, n] { return std::make_unique<counting_behaviour>(&log, n, 2); };
    };
    // A row gives name, x, y, transparency, first parameter and behaviour factory. A new behaviour
    // gets on_attach and one update at once. In the third row that update returns false, so its
    // element is removed and the fourth row is not built.
    const std::vector<element_descriptor> rows = {
        {"A", 10, 20, 30, 7, keeps("a")},
        {"B", 11, 21, 0, 0, {}},
        {"A", 12, 22, 0, 9, [&log] { return std::make_unique<counting_behaviour>(&log, "gone", 1); }},
        {"B", 13, 23, 0, 0, keeps("never")},
    };
    screen_element_group group;
    build_screen_element_group(group, rows);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->x, 10.0f);
    EXPECT_EQ(group->instance.transparency, 30);
    EXPECT_EQ(group->parameters[0], 7);
    ASSERT_TRUE(group->next);
    EXPECT_EQ(group->next->name, "B");
    EXPECT_FALSE(group->next->next);
    EXPECT_EQ(screen_elements().size(), 2u);
    EXPECT_EQ(log, (std::vector<std::string>{"attach a", "update a", "attach gone", "update gone"}));
    // A row whose factory makes nothing also ends the building.
    screen_elements().clear();
    screen_element_group empty;
    // This factory exists but returns null. Row B above has no factory, which makes a plain
    // element and lets the building go on.
    const std::vector<element_descriptor> none = {{"A", 0, 0, 0, 0, [] { return std::unique_ptr<element_behaviour>(); }}};
    build_screen_element_group(empty, none);
    EXPECT_FALSE(empty);
    EXPECT_TRUE(screen_elements().empty());
}

// Stands still, so that the zoom test can set the session time by hand.
class still_time final : public time_source {
public:
    std::int64_t now_ns() override { return 0; }
    void sleep_for_ns(std::int64_t) override {}
    void sleep_until_ns(std::int64_t) override {}
};

TEST(zoom_animation, grows_holds_blinks_and_shrinks_at_45_steps_a_second) {
    texture_rig rig({{"T", 8, 8}});
    still_time source;
    game_clock clock(source);
    zoom_animation zoom;
    zoom.left = 100;
    zoom.top = 50;
    zoom.full_width = 200;
    zoom.full_height = 100;
    zoom.grow_steps = 10;
    zoom.hold_steps = 20;
    zoom.shrink_steps = 10;
    zoom.blink = 1;
    zoom.element = add_screen_element("T", 0, 0);
    zoom.start_ms = 1000.0;
    screen_element_ref e = zoom.element;

    struct row {
        std::int32_t step;  // shown this tick
        float width, height, x, y;
        bool hidden;
    };
    // Steps 0 to 10 grow, 10 to 30 hold and 30 to 40 shrink, around a fixed centre. Step 5 is half
    // size: width 100, x = 100 + (200 - 100) / 2 = 150. Step 35 is half size again, (40 - 35) /
    // 10. At step 12 the blink hides the element but leaves its size alone.
    const std::vector<row> rows = {
        {0, 0, 0, 200, 100, false},   {5, 100, 50, 150, 75, false}, {10, 200, 100, 100, 50, false},
        {12, 200, 100, 100, 50, true}, {16, 200, 100, 100, 50, false}, {30, 200, 100, 100, 50, false},
        {35, 100, 50, 150, 75, false}, {39, 20, 10, 190, 95, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.step);
        // An update draws the step stored by the tick before and then takes the next one from the
        // clock, so both are set to the same step. 45 steps a second are 0.045 a millisecond: step
        // 5 lies 111.1 ms after the start.
        zoom.step = r.step;
        clock.session_ms = 1000.0 + r.step / 0.045;
        EXPECT_TRUE(zoom.update(clock));
        EXPECT_EQ(e->width, r.width);
        EXPECT_EQ(e->height, r.height);
        EXPECT_EQ(e->x, r.x);
        EXPECT_EQ(e->y, r.y);
        EXPECT_EQ(e->hidden != 0, r.hidden);
        EXPECT_EQ(zoom.step, r.step);
    }
    // Removed once the step reaches 40: about 0.89 s after the start.
    clock.session_ms = 1000.0 + 889.0;
    // 889 * 0.045 = 40.005, just past the end; 888 would give 39.96 and keep the element. The
    // pointer e still holds the object, so its address can be looked up in the list.
    EXPECT_FALSE(zoom.update(clock));
    EXPECT_FALSE(zoom.element);
    EXPECT_FALSE(screen_elements().contains(e.get()));
}

}  // namespace
}  // namespace tvl
