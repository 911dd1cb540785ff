#pragma once

#include <cstdint>
#include <span>

namespace tvl {

// The renderer's embedded SPIR-V modules (entry point "main" in each).
struct shader_code {
    std::span<const std::uint32_t> words;
    std::size_t size_bytes() const { return words.size_bytes(); }
};

struct shader_pair {
    shader_code vertex;
    shader_code fragment;
};

shader_pair sprite_shaders();
shader_pair overlay_shaders();
shader_pair world_quad_shaders();
shader_pair model_shaders();
// The launcher's interface drawn straight into the window's image.
shader_pair interface_shaders();

// Every module with its source file name, for checks that run over all of them.
struct named_shader {
    const char* name;
    shader_code code;
};
std::span<const named_shader> all_shader_modules();

}  // namespace tvl
