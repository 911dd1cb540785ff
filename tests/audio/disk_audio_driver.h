#pragma once

#include <SDL3/SDL.h>

#include <filesystem>

namespace tvl::test {

// Switches SDL's audio to the disk driver, writing to `file`, for one test,
// and back to the dummy driver afterwards. A file that cannot be written
// makes opening the device fail, as on a machine without sound.
class disk_audio_driver {
public:
    explicit disk_audio_driver(const std::filesystem::path& file) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        // Over the test environment's SDL_AUDIO_DRIVER, too.
        SDL_SetHintWithPriority(SDL_HINT_AUDIO_DRIVER, "disk", SDL_HINT_OVERRIDE);
        write_to(file);
        ok = SDL_InitSubSystem(SDL_INIT_AUDIO);
    }
    ~disk_audio_driver() {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SDL_SetHintWithPriority(SDL_HINT_AUDIO_DRIVER, "dummy", SDL_HINT_OVERRIDE);
        SDL_InitSubSystem(SDL_INIT_AUDIO);
    }
    disk_audio_driver(const disk_audio_driver&) = delete;
    disk_audio_driver& operator=(const disk_audio_driver&) = delete;

    // Where the next opened device writes.
    void write_to(const std::filesystem::path& file) {
        SDL_SetHintWithPriority(SDL_HINT_AUDIO_DISK_OUTPUT_FILE, file.c_str(), SDL_HINT_OVERRIDE);
    }

    bool ok = false;
};

}  // namespace tvl::test
