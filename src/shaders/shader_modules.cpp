/*
 * Embeds the shader programs in the executable as arrays of 32-bit words, so no shader file has to
 * be found at run time. The same arrays are offered in two ways: as vertex and fragment pairs for
 * each use, and as one named list of all modules. A new shader therefore needs its array, a list
 * entry and a place in a pair.
 */
#include "shaders/shader_modules.h"

#include <array>

namespace tvl {

namespace {

// Each include expands to the initialiser list of its array, which also fixes the array's length.
// The arrays have static storage and last for the whole run.
constexpr std::uint32_t sprite_vert[] = {
#include "shaders/sprite_vert_spv.inc"
};
constexpr std::uint32_t sprite_frag[] = {
#include "shaders/sprite_frag_spv.inc"
};
constexpr std::uint32_t overlay_vert[] = {
#include "shaders/overlay_vert_spv.inc"
};
constexpr std::uint32_t overlay_frag[] = {
#include "shaders/overlay_frag_spv.inc"
};
constexpr std::uint32_t world_quad_vert[] = {
#include "shaders/world_quad_vert_spv.inc"
};
constexpr std::uint32_t world_quad_frag[] = {
#include "shaders/world_quad_frag_spv.inc"
};
constexpr std::uint32_t model_vert[] = {
#include "shaders/model_vert_spv.inc"
};
constexpr std::uint32_t model_frag[] = {
#include "shaders/model_frag_spv.inc"
};

constexpr std::uint32_t interface_vert[] = {
#include "shaders/interface_vert_spv.inc"
};
constexpr std::uint32_t interface_frag[] = {
#include "shaders/interface_frag_spv.inc"
};

// The count is written out: an extra entry fails to compile until it is raised, while a missing
// one would leave a blank module at the end.
constexpr std::array<named_shader, 10> modules = {{
    {"sprite.vert", {sprite_vert}},
    {"sprite.frag", {sprite_frag}},
    {"overlay.vert", {overlay_vert}},
    {"overlay.frag", {overlay_frag}},
    {"world_quad.vert", {world_quad_vert}},
    {"world_quad.frag", {world_quad_frag}},
    {"model.vert", {model_vert}},
    {"model.frag", {model_frag}},
    {"interface.vert", {interface_vert}},
    {"interface.frag", {interface_frag}},
}};

}  // namespace

// In each pair the vertex stage comes first and the fragment stage second.
shader_pair sprite_shaders() { return {{sprite_vert}, {sprite_frag}}; }
shader_pair overlay_shaders() { return {{overlay_vert}, {overlay_frag}}; }
shader_pair world_quad_shaders() { return {{world_quad_vert}, {world_quad_frag}}; }
shader_pair model_shaders() { return {{model_vert}, {model_frag}}; }
shader_pair interface_shaders() { return {{interface_vert}, {interface_frag}}; }

// The span views the static list without copying it, so callers may keep it.
std::span<const named_shader> all_shader_modules() { return modules; }

}  // namespace tvl
