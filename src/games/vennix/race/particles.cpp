/*
 * Moves and draws short-lived camera-facing quads from a fixed pool, where a record sits either on
 * the free list or on one live list. Spawning takes a free record, fills it from its kind's table
 * row and links it on that kind's list. Once a frame step_and_draw_particles walks the lists,
 * advances and projects the particles and frees the dead. The list, not the particle's kind byte,
 * picks the texture, so age_smoke changes a flame's picture by relinking it. Drawing affects
 * lifetime too: a particle out of view has its life zeroed, and the next step reports it dead.
 */
#include "games/vennix/race/particles.h"

#include <cmath>
#include <numbers>

#include "assets/asset_lookup.h"
#include "games/vennix/world/intrusive_list.h"
#include "runtime/camera_state.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/overlay_quads.h"
#include "runtime/projection_state.h"
#include "runtime/vector_ops.h"

namespace tvl {

namespace {

// Since life is also the decay, a particle spends 1 / fade_rate seconds fading in and then 1 /
// decay_factor seconds dying, whatever its life value, unless it shrinks away or leaves the view
// first. Row 0 gives 1 / 0.5 = 2 s and then 1 / 1.1, about 0.9 s.
constexpr std::array<particle_kind_record, spawnable_particle_kinds> kind_records{{
    {1.0f, 5.0f, 10.0f, 15.0f, 0.75f, {0, 0, 0}, {0, 0, 0}, 0.5f, 1.1f, 0.6f, 0xFFFFFFFFu},
    {3.0f, 0.0f, -5.0f, 0.0f, 0.6f, {0, 0, 0}, {0, 0, 0}, 7.8f, 1.5f, 0.0f, 0xFFFFFFFFu},
    {1.0f, 10.0f, -11.0f, 0.0f, 0.8f, {0, 0, 0}, {0, 0, 0}, 1.0f, 4.1f, 0.0f, 0xFF805555u},
    {0.1f, 0.0f, 0.0f, 0.0f, 1.0f, {0, 9, 0}, {0, -13, 0}, 7.0f, 32.0f, 14.0f, 0xFFFFFFFFu},
    {0.18f, 2.0f, 1.0f, 0.0f, 0.7f, {0, 0, 0}, {0, 0, 0}, 11.0f, 2.0f, 0.9f, 0x00000000u},
    {2.0f, 3.0f, 0.0f, 0.0f, 0.6f, {0, 0, 0}, {7, 10, 10}, 0.8f, 1.7f, 6.0f, 0xFFFFFFFFu},
}};

// These replace the first three rows above; particle_kind_of takes its limit from the size of this
// table, so kinds 3 to 5 fall through to their usual rows.
constexpr std::array<particle_kind_record, 3> alternate_records{{
    {1.0f, 35.0f, 10.0f, 15.0f, 0.4f, {0, 0, 0}, {0, 0, 0}, 0.5f, 1.1f, 0.6f, 0xFFFFFFFFu},
    {3.0f, 8.0f, 12.0f, 10.0f, 0.5f, {0, 0, 0}, {1, 0, 0}, 7.8f, 1.5f, 4.0f, 0xFFFFFFFFu},
    {1.0f, 10.0f, -11.0f, 0.0f, 0.4f, {0, 0, 0}, {0, 0, 0}, 1.0f, 4.1f, 0.0f, 0xFF997777u},
}};

constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;

texture_ref find_loaded_texture(std::string_view name) {
    const decoded_texture* t = find_texture(name, texture_miss_silent);
    return t != nullptr ? t->ref : texture_ref{};
}

}  // namespace

// Indexed by live list. Entries 5 to 17 are the pictures a flame passes through as age_smoke moves
// it from list to list, so their order matters.
const std::array<std::string_view, particle_kind_count> particle_texture_names{
    "DUST00",   "SPLASH0",  "WHITE_FBALL", "SPARK_BRITE", "WHITE_FBALL", "JFBALL01",
    "JFBALL02", "JFBALL03", "JFBALL04",    "JFBALL05",    "JFBALL06",    "JFBALL07",
    "JFBALL08", "JFBALL09", "JFBALL10",    "JFBALL12",    "JFBALL13",    "JFBALL15"};

const particle_kind_record& particle_kind_of(int kind, bool alternate) {
    const auto k = static_cast<std::size_t>(kind);
    if (alternate && k < alternate_records.size()) return alternate_records[k];
    return kind_records[k];
}

particle_system& race_particles() {
    static particle_system system;
    return system;
}

void init_particles(particle_system& system, particle_texture_finder find) {
    if (!system.built) {
        if (find == nullptr) find = find_loaded_texture;
        system.free = nullptr;
        system.live.fill(nullptr);
        for (auto it = system.pool.rbegin(); it != system.pool.rend(); ++it) {
            *it = particle{};
            intrusive::push_front(system.free, *it);
        }
        for (std::size_t k = 0; k < particle_kind_count; ++k) system.textures[k] = find(particle_texture_names[k]);
        system.dust_extra = find(dust_extra_texture);
        system.fireball_extra = find(fireball_extra_texture);
        system.built = true;
        return;
    }
    // The head is held by reference: each release unlinks the first particle and so moves the head
    // on until the list is empty.
    for (particle*& head : system.live)
        while (head != nullptr) release_particle(system, *head);
}

void release_particle(particle_system& system, particle& p) {
    // Unlinking comes first because the reset below clears the links it needs.
    intrusive::unlink(p);
    p = particle{};
    intrusive::push_front(system.free, p);
}

particle* spawn_particle(particle_system& system, int kind) {
    if (kind < 0 || static_cast<std::size_t>(kind) >= spawnable_particle_kinds) return nullptr;
    if (!system.built) init_particles(system);
    particle* p = system.free;
    if (p == nullptr) return nullptr;
    intrusive::unlink(*p);
    const particle_kind_record& r = particle_kind_of(kind, system.alternate_effects);
    *p = particle{};
    p->kind = static_cast<std::uint8_t>(kind);
    p->size = r.size;
    p->growth = r.growth;
    p->growth_acceleration = r.growth_acceleration;
    p->growth_damping = r.growth_damping;
    p->life = r.life;
    p->decay = r.life;
    p->velocity = r.velocity;
    p->acceleration = r.acceleration;
    p->fade_rate = r.fade_rate;
    p->decay_factor = r.decay_factor;
    p->colour = r.colour;
    // Picks a point in the unit ball by redrawing any point outside it, which keeps the spread
    // even in all directions; raw draws from a cube would favour its corners. For example (0.9,
    // 0.9, 0.1) sums to 1.63 and is drawn again. Rows with no spread leave the random register
    // untouched.
    if (r.spread > 0.0f) {
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
        do {
            x = system.random.draw();
            y = system.random.draw();
            z = system.random.draw();
        } while (x * x + y * y + z * z > 1.0f);
        p->velocity[0] += r.spread * x;
        p->velocity[1] += r.spread * y;
        p->velocity[2] += r.spread * z;
    }
    intrusive::push_front(system.live[static_cast<std::size_t>(kind)], *p);
    return p;
}

bool step_particle(particle& p, float dt) {
    if (p.life <= 0.0f) {
        p.life = 0.0f;
        return true;
    }
    if (p.fade < 1.0f) p.fade = std::min(1.0f, p.fade + p.fade_rate * dt);
    // Life starts to fall in the same step that completes the fade-in. A life of exactly 0 passes
    // here and is caught by the test at the top on the next step.
    if (p.fade >= 1.0f) {
        p.life -= p.decay * p.decay_factor * dt;
        if (p.life < 0.0f) return true;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        p.position[i] += p.velocity[i] * dt;
        p.velocity[i] += (p.acceleration[i] - p.drag * p.velocity[i]) * dt;
    }
    if (p.spin != 0.0f) {
        p.angle += p.spin * dt;
        if (p.angle > two_pi)
            p.angle -= two_pi;
        else if (p.angle < -two_pi)
            p.angle += two_pi;
        if (p.spin_damping != 0.0f) p.spin -= p.spin_damping * p.spin * dt;
    }
    // Zero growth skips the whole block, so a splash from the built-in row, with growth 0 and
    // acceleration -5, keeps its size of 3.
    if (p.growth != 0.0f) {
        p.size += p.growth * dt + p.growth_acceleration * dt * dt;
        if (p.growth_acceleration != 0.0f) p.growth += p.growth_acceleration * dt;
        if (p.growth_damping != 0.0f) p.growth -= p.growth_damping * p.growth * dt;
    }
    return p.size <= 0.01f;
}

particle_view current_particle_view() {
    particle_view v;
    for (std::size_t i = 0; i < 3; ++i) {
        v.right[i] = camera.rows[0][i];
        v.up[i] = camera.rows[1][i];
        v.forward[i] = camera.rows[2][i];
        v.position[i] = camera.rows[3][i];
    }
    v.scale_x = projection.focal_x;
    v.scale_y = projection.focal_y;
    v.centre_x = projection.half_width;
    v.centre_y = projection.half_height;
    v.width = overlay_window.width;
    v.height = overlay_window.height;
    return v;
}

void draw_particle(texture_ref texture, particle& p, const particle_view& view, overlay_draw_list& overlay) {
    const vector3 d{p.position[0] - view.position[0], p.position[1] - view.position[1],
                    p.position[2] - view.position[2]};
    const float depth = dot(view.forward, d);
    // Full fade and no life make the next step_particle return true at once, which sends the
    // record back to the pool.
    const auto expire = [&p] {
        p.fade = 1.0f;
        p.life = 0.0f;
    };
    // Written as a negated test so that a NaN depth expires the particle too.
    if (!(depth >= 1.0f)) return expire();
    const float sx = view.scale_x / depth;
    const float x = dot(view.right, d) * sx + view.centre_x;
    const float w = sx * p.size;
    if (x + w < 0.0f || x - w >= view.width) return expire();
    const float sy = view.scale_y / depth;
    const float y = dot(view.up, d) * sy + view.centre_y;
    const float h = sy * p.size;
    if (y + h < 0.0f || y - h >= view.height) return expire();
    // Opacity follows the remaining life: 0.6 gives 153, and anything above 1 counts as 1.
    const float life_alpha = std::clamp(p.life, 0.0f, 1.0f) * 255.0f;
    p.colour = static_cast<std::uint32_t>(life_alpha) << 24 | (p.colour & 0xFFFFFFu);
    // Too small or too distant to draw, yet the particle lives on, unlike in the cases above.
    if (!(h >= 0.001f) || !(127.25f / depth >= 1e-7f)) return;
    // The overlay's vertices carry red in the low byte.
    const std::uint32_t c = p.colour;
    // Swaps red and blue and leaves alpha and green: 0xFF805555 becomes 0xFF555580.
    const std::uint32_t vertex_colour = (c & 0xFF00FF00u) | (c >> 16 & 0xFFu) | (c & 0xFFu) << 16;
    const float one_over_w = 1.0f / depth;
    const overlay_window_state window{view.width, view.height, overlay_window.mirrored};
    const auto item = p.angle == 0.0f
                          ? make_quad_item(texture, vertex_colour, 0, x, y + h, w, h, one_over_w, 0.5f, 0.5f, 0.5f, 0.5f,
                                           window)
                          : make_rotated_quad_item(texture, vertex_colour, x, y + h, w, h, one_over_w, 0.5f, 0.5f, 0.5f,
                                                   0.5f, p.angle, window);
    if (item) overlay.add_item(*item);
}

void step_and_draw_particles(particle_system& system, float dt, const particle_view& view,
                             overlay_draw_list& overlay, bool original_smoke) {
    if (!system.built) return;
    for (std::size_t k = 0; k < particle_kind_count; ++k) {
        texture_ref texture = system.textures[k];
        if (original_smoke && k == particle_kind::dust) texture = system.dust_extra;
        if (original_smoke && k == particle_kind::smoke) texture = system.fireball_extra;
        particle* p = system.live[k];
        while (p != nullptr) {
            // Read before the step, since a release rewrites the particle's links.
            particle* next = p->next;
            if (!original_smoke) draw_particle(texture, *p, view, overlay);
            if (step_particle(*p, dt))
                release_particle(system, *p);
            else if (original_smoke)
                draw_particle(texture, *p, view, overlay);
            p = next;
        }
    }
    age_smoke(system);
}

// For lists 7 to 14 the mark rises by 0.09 a list: 0.27 for 7, 0.36 for 8, 0.9 for 14. Lists 0 to
// 4 and the last list, 17, keep their particles until they die.
bool smoke_moves_on(std::size_t list, float fade) {
    if (list == 5 || list == 6) return true;
    if (list >= 7 && list <= 14) return fade > 0.27f + 0.09f * static_cast<float>(list - 7);
    if (list == 15) return fade > 0.95f;
    if (list == 16) return fade > 0.97f;
    return false;
}

// Begins at list 16, so k + 1 never passes the last list, 17.
void age_smoke(particle_system& system) {
    // Downwards, so a particle moved onto a list is not looked at again.
    for (std::size_t k = particle_kind_count - 1; k-- > 0;) {
        particle* p = system.live[k];
        while (p != nullptr) {
            particle* next = p->next;
            if (smoke_moves_on(k, p->fade)) {
                intrusive::unlink(*p);
                intrusive::push_front(system.live[k + 1], *p);
            }
            p = next;
        }
    }
}

std::size_t live_particle_count(const particle_system& system) {
    std::size_t n = 0;
    for (const particle* head : system.live)
        for (const particle* p = head; p != nullptr; p = p->next) ++n;
    return n;
}

}  // namespace tvl
