#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tvl {

class audio_system;
class display_control;
class input_manager;
struct draw_distance_factors;

// The graphics processor in use, as the Display page shows it.
struct graphics_processor_info {
    std::string name;
    float max_sampler_anisotropy = 1.0f;
    // Vulkan sample-count masks (bit n: 2^n samples) of colour and depth framebuffers.
    std::uint32_t colour_sample_counts = 1;
    std::uint32_t depth_sample_counts = 1;
};

// What the system settings window hands its pages besides the configuration.
// A missing service (null) leaves its page working on the configuration alone.
struct settings_services {
    input_manager* input = nullptr;
    audio_system* audio = nullptr;
    display_control* display = nullptr;
    draw_distance_factors* draw_distance = nullptr;
    graphics_processor_info graphics;
    // Told the audio language the General page applied, so a running game's
    // speech follows it. Returns why the language could not be put in effect
    // (the one before it plays on); empty when it is.
    std::function<std::string(std::uint8_t)> audio_language_applied;
};

}  // namespace tvl
