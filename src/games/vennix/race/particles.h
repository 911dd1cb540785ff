#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "assets/asset_refs.h"
#include "games/vennix/world/dob_pools.h"
#include "runtime/game_math.h"

namespace tvl {

class overlay_draw_list;

// Dust, spray, sparks, flames and smoke: camera-facing quads taken from one
// fixed pool of 2048 records shared by 18 kinds, each kind with its texture
// and its list of live particles. Main thread only (the race frame); nothing
// is allocated after the first init_particles.

struct particle {
    particle* next = nullptr;
    particle** prev = nullptr;
    vector3 position{};
    vector3 velocity{};
    vector3 acceleration{};
    float drag = 0.0f;
    float fade_rate = 0.0f;
    float decay_factor = 0.0f;
    float fade = 0.0f;  // rises from 0 to 1 while fading in
    float angle = 0.0f;
    float spin = 0.0f;
    float spin_damping = 0.0f;
    float size = 0.0f;
    float growth = 0.0f;
    float growth_acceleration = 0.0f;
    float growth_damping = 0.0f;
    float life = 0.0f;
    float decay = 0.0f;
    std::uint32_t colour = 0;  // 0xAARRGGBB; alpha rewritten from the life at each draw
    std::uint8_t kind = 0;
};

inline constexpr std::size_t particle_pool_size = 2048;
inline constexpr std::size_t particle_kind_count = 18;
// Kinds with a record of their own; the others only carry a texture.
inline constexpr std::size_t spawnable_particle_kinds = 6;

struct particle_kind_record {
    float size;
    float growth;
    float growth_acceleration;
    float growth_damping;
    float life;  // also the decay
    vector3 velocity;
    vector3 acceleration;
    float fade_rate;
    float decay_factor;
    float spread;
    std::uint32_t colour;
};

namespace particle_kind {
inline constexpr int dust = 0;
inline constexpr int splash = 1;
inline constexpr int smoke = 2;
inline constexpr int spark = 3;
inline constexpr int puff = 4;
inline constexpr int flame = 5;
}  // namespace particle_kind

// The kinds' built-in records and their alternates (kinds 0-2, used while
// the race's alternate-effects byte is set).
const particle_kind_record& particle_kind_of(int kind, bool alternate);
// Texture names of the 18 kinds, and the two extra ones looked up with them.
extern const std::array<std::string_view, particle_kind_count> particle_texture_names;
inline constexpr std::string_view dust_extra_texture = "DUST01";
inline constexpr std::string_view fireball_extra_texture = "WHITE_FBALM";

// Finds a texture by name (a missing one gives the empty reference).
using particle_texture_finder = texture_ref (*)(std::string_view name);

struct particle_system {
    std::array<particle, particle_pool_size> pool{};
    particle* free = nullptr;
    std::array<particle*, particle_kind_count> live{};
    std::array<texture_ref, particle_kind_count> textures{};
    texture_ref dust_extra{};
    texture_ref fireball_extra{};
    bool built = false;
    // Selects the alternate records of kinds 0-2.
    bool alternate_effects = false;
    // The particles' spread generator; values in (-1, 1).
    dob_random random;
};

// The race's particles.
particle_system& race_particles();

// First call: links all 2048 records into the free list and looks up the
// kind textures (with `find`, null: the asset loaders). Later calls return
// every live particle to the free list.
void init_particles(particle_system& system, particle_texture_finder find = nullptr);
// A particle of `kind` (0-5) at the origin, linked at the front of its
// kind's live list; null when the pool is empty or the kind has no record.
particle* spawn_particle(particle_system& system, int kind);
// Unlinks a particle and returns it to the free list.
void release_particle(particle_system& system, particle& p);
// Advances a particle by `dt` seconds; true when it died.
bool step_particle(particle& p, float dt);

// The camera as the particles are projected: its position and right, up and
// forward rows, the projection's scales and centre, and the viewport.
struct particle_view {
    vector3 position{};
    vector3 right{1, 0, 0};
    vector3 up{0, 1, 0};
    vector3 forward{0, 0, 1};
    float scale_x = 0.0f;
    float scale_y = 0.0f;
    float centre_x = 0.0f;
    float centre_y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};
// The view of the renderer's camera and projection this frame.
particle_view current_particle_view();

// Adds the particle's quad to the overlay list, or expires the particle when
// it lies less than one unit in front of the camera.
void draw_particle(texture_ref texture, particle& p, const particle_view& view, overlay_draw_list& overlay);
// The frame's work on every list: with the original smoke, each particle is
// stepped by `dt` and drawn while it lives, with the extra textures on lists
// 0 and 2; without it, drawn first and then stepped, so a particle dying now
// shows once more. Dead ones go back to the pool. Then the smoke ages.
void step_and_draw_particles(particle_system& system, float dt, const particle_view& view,
                             overlay_draw_list& overlay, bool original_smoke = true);
// Whether a particle of list `list` moves on to the next list this frame:
// lists 5 and 6 always, 7-16 once their fade-in passes the list's mark.
bool smoke_moves_on(std::size_t list, float fade);
// Moves the particles due to the head of the next list, at most one list
// per particle and frame.
void age_smoke(particle_system& system);
std::size_t live_particle_count(const particle_system& system);

}  // namespace tvl
