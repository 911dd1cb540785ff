/*
 * Follows particles from spawn to expiry: they are taken from a fixed pool, stepped by a time
 * slice, turned into overlay items and put back on the free list once dead. A live particle sits
 * on one of the system's lists, and age_smoke passes it on to later lists as its fade rises.
 * Drawing can end a particle too, but draw_particle only empties its life, and the next step then
 * reports it dead. The emitter tests feed the same system from the shared car, race and effect
 * state, so they set that state first and restore it afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "games/vennix/race/car_effects.h"
#include "games/vennix/race/particle_emitters.h"
#include "games/vennix/race/particles.h"
#include "games/vennix/world/intrusive_list.h"
#include "runtime/car_state.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/player_race_state.h"

namespace tvl {
namespace {

// Serves as the lookup that init_particles calls with a texture's name. Because the result depends
// on the name alone, a test can call it again to get the expected reference, as with "SPARK_BRITE"
// below.
texture_ref numbered_texture(std::string_view name) {
    // Every kind's texture gets a distinct reference built from its name.
    std::uint32_t h = 0;
    // The cast keeps the hash the same whether char is signed or not. "AB" gives 65 * 31 + 66 =
    // 2081.
    for (char c : name) h = h * 31 + static_cast<unsigned char>(c);
    // Keeping 15 bits holds the number between 0 and 32767, so the cast to a signed type cannot
    // turn it negative.
    return {1, static_cast<std::int32_t>(h & 0x7FFF)};
}

std::unique_ptr<particle_system> built_system() {
    auto system = std::make_unique<particle_system>();
    init_particles(*system, numbered_texture);
    return system;
}

// A camera at the origin looking along +z with a 640 x 480 viewport.
particle_view plain_view() {
    // A scale equal to half the width makes the view reach about as far to each side as it is
    // deep; upwards and downwards it reaches 240 / 320, or three quarters of the depth.
    particle_view v;
    v.scale_x = 320.0f;
    v.scale_y = 320.0f;
    v.centre_x = 320.0f;
    v.centre_y = 240.0f;
    v.width = 640.0f;
    v.height = 480.0f;
    return v;
}

TEST(particles, the_pool_holds_2048_and_a_reset_returns_every_live_particle) {
    auto system = built_system();
    // The kinds take turns, so the loop shows that they share one pool instead of having 2048
    // places each.
    for (std::size_t i = 0; i < particle_pool_size; ++i)
        ASSERT_NE(spawn_particle(*system, static_cast<int>(i % spawnable_particle_kinds)), nullptr) << i;
    // Kind 0 spawned well in the loop, so the null here can only come from the exhausted pool.
    EXPECT_EQ(spawn_particle(*system, 0), nullptr);
    EXPECT_EQ(live_particle_count(*system), particle_pool_size);
    EXPECT_EQ(spawn_particle(*system, 6), nullptr);  // kinds past 5 have no record

    // A second init on a system in use must rebuild the free list from the live particles;
    // otherwise the spawn two lines on would still fail.
    init_particles(*system, numbered_texture);
    EXPECT_EQ(live_particle_count(*system), 0u);
    EXPECT_NE(spawn_particle(*system, 3), nullptr);
    EXPECT_EQ(system->textures[3], numbered_texture("SPARK_BRITE"));
}

TEST(particles, spawned_sparks_spread_inside_the_kinds_ball_around_their_velocity) {
    auto system = built_system();
    // One spawn says little about a spread, so 200 are checked against the radius.
    for (int i = 0; i < 200; ++i) {
        particle* p = spawn_particle(*system, particle_kind::spark);
        ASSERT_NE(p, nullptr);
        const float dx = p->velocity[0];
        // The kind's own velocity is (0, 9, 0). Taking 9 off y leaves the random part, whose
        // length may reach 14; the extra 1e-3 allows for rounding in the square root.
        const float dy = p->velocity[1] - 9.0f;
        const float dz = p->velocity[2];
        EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), 14.0f + 1e-3f);
        EXPECT_EQ(p->acceleration[1], -13.0f);
    }
}

TEST(particles, a_spark_fades_in_within_a_seventh_of_a_second_then_loses_life_at_32_times_its_decay) {
    particle p{};
    const particle_kind_record& r = particle_kind_of(particle_kind::spark, false);
    // Filled by hand from the kind's record, so the numbers below don't depend on what a spawn
    // adds. The life is also the decay: both start at 1.
    p.size = r.size;
    p.life = p.decay = r.life;
    p.fade_rate = r.fade_rate;
    p.decay_factor = r.decay_factor;
    p.acceleration = r.acceleration;

    EXPECT_FALSE(step_particle(p, 0.1f));
    EXPECT_FLOAT_EQ(p.fade, 0.7f);
    EXPECT_FLOAT_EQ(p.life, 1.0f);  // still fading in: no life lost
    // Works on a copy, because p must keep its fade of 0.7 and its full life for the second half
    // of the test. Here the fade reaches 0.7 + 0.35 and is held at 1, and the loss of 1.6 is more
    // than the whole life.
    particle q0 = p;
    EXPECT_TRUE(step_particle(q0, 0.05f));  // faded in, then 32 x 0.05 of life lost in the same step
    EXPECT_FLOAT_EQ(q0.fade, 1.0f);
    particle q = p;
    q.fade = 1.0f;
    q.life = 1.0f;
    // One step of 0.01 s costs 32 * 0.01 = 0.32 and leaves 0.68; the next one of 0.03 s costs 0.96
    // and ends the particle.
    EXPECT_FALSE(step_particle(q, 0.01f));
    EXPECT_NEAR(q.life, 1.0f - 0.32f, 1e-5f);
    EXPECT_TRUE(step_particle(q, 0.03f));  // falls below zero
    // A life of exactly zero counts as dead even when no time passes. Expiry by draw_particle
    // relies on this, since it sets the life to 0 and leaves the rest to the next step.
    q.life = 0.0f;
    EXPECT_TRUE(step_particle(q, 0.0f));
}

TEST(particles, motion_spin_and_growth_follow_the_step_rules) {
    particle p{};
    p.fade = 1.0f;
    p.life = 1.0f;
    p.velocity = {1, 2, 3};
    p.acceleration = {0, -10, 0};
    p.spin = 10.0f;
    p.angle = 6.0f;
    p.size = 1.0f;
    p.growth = 2.0f;
    p.growth_acceleration = 4.0f;
    p.growth_damping = 0.5f;
    // Over 0.1 s the position uses the velocity from before the step, the angle runs to 7 and is
    // wrapped by one full turn, and the size gains 2 * 0.1 from the growth plus 4 * 0.1 * 0.1 from
    // its acceleration. The damping comes last and acts on the growth already raised to 2.4,
    // giving 2.28.
    EXPECT_FALSE(step_particle(p, 0.1f));
    EXPECT_FLOAT_EQ(p.position[1], 0.2f);  // the old velocity moves it
    EXPECT_FLOAT_EQ(p.velocity[1], 1.0f);
    EXPECT_NEAR(p.angle, 7.0f - 2.0f * 3.14159265f, 1e-5f);
    EXPECT_FLOAT_EQ(p.size, 1.0f + 0.2f + 0.04f);
    EXPECT_FLOAT_EQ(p.growth, (2.0f + 0.4f) * (1.0f - 0.05f));

    // Size ends a particle independently of life: this one has its life at 1 and shrinks by 0.2 *
    // 0.1 to nothing.
    particle shrinking{};
    shrinking.fade = 1.0f;
    shrinking.life = 1.0f;
    shrinking.size = 0.02f;
    shrinking.growth = -0.2f;
    EXPECT_TRUE(step_particle(shrinking, 0.1f));  // size 0.0 is below the 0.01 floor
}

TEST(particles, depth_one_is_drawn_and_nearer_particles_expire) {
    struct depth_case {
        float z;
        bool drawn;
    };
    // The near limit is inclusive, hence the pair 1.0 and 0.99; -5 lies behind the camera.
    for (const depth_case c : {depth_case{1.0f, true}, depth_case{0.99f, false}, depth_case{-5.0f, false},
                               depth_case{50.0f, true}}) {
        overlay_draw_list overlay(nullptr, nullptr, nullptr);
        particle p{};
        p.position = {0, 0, c.z};
        p.size = 0.5f;
        p.life = 0.5f;
        // Differs from the life, so the alpha check can tell them apart: a life of 0.5 gives 127,
        // or 0x7F, where the fade would give 0x3F.
        p.fade = 0.25f;
        p.colour = 0xFF123456u;
        draw_particle({1, 7}, p, plain_view(), overlay);
        EXPECT_EQ(overlay.items.size(), c.drawn ? 1u : 0u) << c.z;
        if (c.drawn) {
            const overlay_item& item = overlay.items[0];
            EXPECT_EQ(item.texture, (texture_ref{1, 7}));
            EXPECT_EQ(item.vertices[0].colour, 0x7F563412u) << "alpha from the life, red in the low byte";
            EXPECT_FLOAT_EQ(item.vertices[0].one_over_w, 1.0f / c.z);
        } else {
            // A fade of 1 ends the fade-in, during which no life is lost, so together with the
            // empty life the next step is sure to report the particle dead.
            EXPECT_EQ(p.life, 0.0f);
            EXPECT_EQ(p.fade, 1.0f);
        }
    }
}

TEST(particles, a_particle_off_the_viewport_sides_expires) {
    // Each position is ten times as far aside as it is deep, well past the viewport's edge even
    // with the particle's size of 0.5 added. One case covers each of the four sides.
    for (const vector3 position : {vector3{-100, 0, 10}, vector3{100, 0, 10}, vector3{0, -100, 10},
                                   vector3{0, 100, 10}}) {
        overlay_draw_list overlay(nullptr, nullptr, nullptr);
        particle p{};
        p.position = position;
        p.size = 0.5f;
        p.life = 1.0f;
        draw_particle({1, 7}, p, plain_view(), overlay);
        EXPECT_TRUE(overlay.items.empty());
        EXPECT_EQ(p.life, 0.0f);
    }
}

TEST(particles, the_frame_step_returns_dead_particles_and_draws_the_others) {
    auto system = built_system();
    particle* a = spawn_particle(*system, particle_kind::splash);
    particle* b = spawn_particle(*system, particle_kind::splash);
    ASSERT_TRUE(a && b);
    a->position = {0, 0, 10};
    b->position = {0, 0, 10};
    b->life = 0.0f;
    overlay_draw_list overlay(nullptr, nullptr, nullptr);
    // Without the last argument the call behaves as with the original smoke: b is stepped first,
    // found dead and returned, so it leaves no overlay item.
    step_and_draw_particles(*system, 0.01f, plain_view(), overlay);
    EXPECT_EQ(live_particle_count(*system), 1u);
    ASSERT_EQ(overlay.items.size(), 1u);
    EXPECT_EQ(overlay.items[0].texture, numbered_texture("SPLASH0"));
}

// With the original smoke a particle is stepped before it is drawn, so one
// dying this frame is not drawn; without it, it shows one last time. The
// original smoke also swaps the dust and smoke textures for the extra ones.
TEST(particles, the_smoke_style_orders_stepping_and_drawing_and_picks_textures) {
    // The second row is the telling one: the particle is drawn and yet gone afterwards, because
    // its step comes after the draw.
    const struct {
        bool original_smoke;
        float life;
        std::size_t drawn;
        std::size_t live_after;
        texture_ref texture;
    } rows[] = {
        {true, 0.0f, 0, 0, {}},
        {false, 0.0f, 1, 0, numbered_texture("DUST01")},
        {true, 1.0f, 1, 1, numbered_texture("DUST01")},
        {false, 1.0f, 1, 1, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.original_smoke << " " << r.life);
        auto system = built_system();
        particle* p = spawn_particle(*system, particle_kind::dust);
        ASSERT_NE(p, nullptr);
        p->position = {0, 0, 10};
        p->life = r.life;
        overlay_draw_list overlay(nullptr, nullptr, nullptr);
        step_and_draw_particles(*system, 0.01f, plain_view(), overlay, r.original_smoke);
        EXPECT_EQ(overlay.items.size(), r.drawn);
        EXPECT_EQ(live_particle_count(*system), r.live_after);
        if (r.drawn == 0) continue;
        // Without the original smoke the dust keeps its own texture.
        const texture_ref want = r.original_smoke ? system->dust_extra : system->textures[particle_kind::dust];
        EXPECT_EQ(overlay.items[0].texture, want);
        // Guards the check above, which could not tell the two textures apart if they had the same
        // reference.
        EXPECT_NE(system->dust_extra, system->textures[particle_kind::dust]);
    }
}

TEST(particles, a_released_particle_is_cleared) {
    auto system = built_system();
    particle* p = spawn_particle(*system, particle_kind::spark);
    ASSERT_NE(p, nullptr);
    p->position = {3, 4, 5};
    // Releasing relinks the particle at the head of the free list and does not give up its memory,
    // so p can still be read afterwards.
    release_particle(*system, *p);
    EXPECT_EQ(p->position[0], 0.0f);
    EXPECT_EQ(p->life, 0.0f);
    EXPECT_EQ(p->colour, 0u);
    EXPECT_EQ(system->free, p);
}

TEST(particles, smoke_moves_on_past_each_lists_mark) {
    // Rows come in pairs just below and just above a list's mark, such as 0.27 and 0.28 for list
    // 7. Lists 5 and 6 let go at a fade of 0 already, while 0, 4 and 17 hold on even at 1.
    const struct {
        std::size_t list;
        float fade;
        bool moves;
    } rows[] = {
        {0, 1.0f, false}, {4, 1.0f, false}, {5, 0.0f, true},  {6, 0.0f, true},   {7, 0.27f, false},
        {7, 0.28f, true}, {10, 0.54f, false}, {10, 0.55f, true}, {14, 0.90f, false}, {14, 0.91f, true},
        {15, 0.95f, false}, {15, 0.96f, true}, {16, 0.97f, false}, {16, 0.98f, true}, {17, 1.0f, false},
    };
    for (const auto& r : rows) EXPECT_EQ(smoke_moves_on(r.list, r.fade), r.moves) << r.list << " " << r.fade;
}

TEST(particles, smoke_ages_at_most_one_list_a_frame) {
    auto system = built_system();
    const auto on_list = [&](std::size_t list, float fade) {
        particle* p = spawn_particle(*system, particle_kind::flame);
        p->fade = fade;
        // The links are part of the particle itself, so it has to leave the list the spawn put it
        // on before it joins another.
        intrusive::unlink(*p);
        intrusive::push_front(system->live[list], *p);
        return p;
    };
    // List 6 lets particles go at any fade, so ageing the lists in rising order without care would
    // carry this one through 6 in the same call.
    particle* a = on_list(5, 1.0f);   // moves to 6, and no further this frame
    particle* b = on_list(7, 0.5f);   // past 7's mark: to 8, though 8's mark is passed too
    particle* c = on_list(7, 0.1f);   // stays
    particle* d = on_list(17, 1.0f);  // the last list keeps its particles
    age_smoke(*system);
    // Searches the lists from the system's side, so a particle that was unlinked but not linked
    // again shows up as -1.
    const auto list_of = [&](const particle* p) {
        for (std::size_t k = 0; k < particle_kind_count; ++k)
            for (const particle* q = system->live[k]; q != nullptr; q = q->next)
                if (q == p) return static_cast<int>(k);
        return -1;
    };
    EXPECT_EQ(list_of(a), 6);
    EXPECT_EQ(list_of(b), 8);
    EXPECT_EQ(list_of(c), 7);
    EXPECT_EQ(list_of(d), 17);
    EXPECT_EQ(system->live[8], b) << "moved to the head of its new list";
}

TEST(particle_emitters, the_players_dust_comes_every_two_units_and_at_least_every_76_ms) {
    auto system = built_system();
    emitter_state state;
    reset_emitters(state);
    car_states[0] = car_state{};
    player_race_states[0] = player_race_state{};
    car_states[0].surface_kind[0] = 1;
    player_race_states[0].speedometer = 0.0f;

    const auto dust_count = [&] {
        std::size_t n = 0;
        for (const particle* p = system->live[particle_kind::dust]; p != nullptr; p = p->next) ++n;
        return n;
    };
    // The last argument is the time in milliseconds, and the two before the 0.0f pick the car and
    // its wheel.
    update_wheel_emitter(*system, state, 0, 0, 0.0f, 1000);
    EXPECT_EQ(dust_count(), 1u);  // the first run emits at once
    player_race_states[0].wheel_position[0] = {0, 0, 1.5f};
    update_wheel_emitter(*system, state, 0, 0, 0.0f, 1010);
    EXPECT_EQ(dust_count(), 1u);  // less than the spacing
    // The wheel moves only 9 units here, which alone would give four clouds. The 1.5 units from
    // the call before count as well, making 10.5 and so five.
    player_race_states[0].wheel_position[0] = {0, 0, 10.5f};
    update_wheel_emitter(*system, state, 0, 0, 0.0f, 1020);
    EXPECT_EQ(dust_count(), 6u);  // 2, 4, 6, 8 and 10 units along
    update_wheel_emitter(*system, state, 0, 0, 0.0f, 1020 + 76);
    EXPECT_EQ(dust_count(), 7u);  // standing, but 76 ms passed

    // No dust for the viewed car in a close view, nor on code 6.
    state.view_state = 1;
    // The time since the last cloud is far over 76 ms in this call and the one at 6000, so only
    // the view and the surface code can hold the dust back.
    update_wheel_emitter(*system, state, 0, 0, 0.0f, 5000);
    state.view_state = 3;
    car_states[0].surface_kind[0] = 6;
    update_wheel_emitter(*system, state, 0, 0, 0.0f, 6000);
    EXPECT_EQ(dust_count(), 7u);
    car_states[0] = car_state{};
    player_race_states[0] = player_race_state{};
}

// Single mode: one cloud a frame at the wheel, grown with the speed and
// lasting as long as the wheel's skid level says.
TEST(particle_emitters, a_single_mode_cloud_decays_by_the_wheels_skid_level) {
    auto system = built_system();
    emitter_state state;
    reset_emitters(state);
    state.single_mode = true;
    car_states[1] = car_state{};
    player_race_states[1] = player_race_state{};
    car_states[1].surface_kind[2] = 3;  // smoke
    player_race_states[1].speedometer = 50.0f;
    // A copy, not a reference: the loop overwrites the shared skid levels, and the old ones are
    // put back at the end.
    const auto saved = car_effects().skid_level;
    for (const std::uint8_t level : {255, 51, 0}) {
        car_effects().skid_level[1][2] = level;
        // Empties the live lists for each level, so the single particle found is the one from this
        // pass. The emitter state and the time of 1000 stay the same, which shows that this mode
        // waits for neither distance nor time.
        init_particles(*system, numbered_texture);
        update_wheel_emitter(*system, state, 1, 2, 0.0f, 1000);
        const particle* p = system->live[particle_kind::smoke];
        ASSERT_NE(p, nullptr) << int(level);
        EXPECT_EQ(p->next, nullptr) << "one particle a frame";
        // The kind's own decay, scaled by the level.
        const auto fresh = built_system();
        // A spawn in an untouched system gives the unscaled values to compare with. Level 51
        // leaves 51 / 255 = 0.2 of the decay, and level 0 leaves none.
        const particle* plain = spawn_particle(*fresh, particle_kind::smoke);
        ASSERT_NE(plain, nullptr);
        EXPECT_NEAR(p->decay, plain->decay * static_cast<float>(level) / 255.0f, 1e-6f) << int(level);
        EXPECT_NEAR(p->size, plain->size * 1.2f, 1e-4f) << int(level);
    }
    car_effects().skid_level = saved;
    car_states[1] = car_state{};
    player_race_states[1] = player_race_state{};
}

}  // namespace
}  // namespace tvl
