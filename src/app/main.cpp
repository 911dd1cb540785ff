#include <cstdlib>
#include <exception>
#include <future>
#include <memory>
#include <string>

#include <SDL3/SDL.h>
#include <spdlog/spdlog.h>

#include "base/command_line.h"
#include "base/config.h"
#include "base/config_paths.h"
#include "base/current_game.h"
#include "base/first_game.h"
#include "base/logging.h"
#include "base/version.h"
#include "app/app_context.h"
#include "app/crash_report.h"
#include "app/device_startup.h"
#include "app/main_loop.h"
#include "render/pipeline_cache.h"
#include "runtime/time_source.h"
#include "ui/ui_context.h"

namespace {

void identify_program_to_sdl() {
    const std::string id(tvl::app_identifier);
    const std::string version = tvl::version_with_build();
    const std::string creator(tvl::app_creator);
    const std::string url(tvl::app_url);
    SDL_SetHintWithPriority("SDL_APP_ID", id.c_str(), SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority("SDL_APP_NAME", "Tarvolt", SDL_HINT_OVERRIDE);
    SDL_SetAppMetadataProperty(SDL_PROP_APP_METADATA_NAME_STRING, "Tarvolt");
    SDL_SetAppMetadataProperty(SDL_PROP_APP_METADATA_VERSION_STRING, version.c_str());
    SDL_SetAppMetadataProperty(SDL_PROP_APP_METADATA_IDENTIFIER_STRING, id.c_str());
    SDL_SetAppMetadataProperty(SDL_PROP_APP_METADATA_CREATOR_STRING, creator.c_str());
    SDL_SetAppMetadataProperty(SDL_PROP_APP_METADATA_COPYRIGHT_STRING, creator.c_str());
    SDL_SetAppMetadataProperty(SDL_PROP_APP_METADATA_URL_STRING, url.c_str());
    SDL_SetAppMetadataProperty(SDL_PROP_APP_METADATA_TYPE_STRING, "game");
}

// Joysticks, haptics and gamepads come up after the first frame
// (app_context::start_input_devices), off the start-up's critical path.
constexpr SDL_InitFlags sdl_subsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS;

}  // namespace

int main(int argc, char** argv) {
    const std::int64_t started_ns = tvl::steady_time_source().now_ns();
    const std::uint8_t start_mode = tvl::parse_command_line(argv, argc);
    try {
        const bool portable = !tvl::find_portable_config_file().empty();
        // The renderer's device needs nothing of SDL until the window's
        // surface: it comes up on a worker meanwhile. Loading the driver, its
        // longest step, logs nothing, so the worker starts before the logger.
        std::promise<void> logging_promise;
        tvl::device_startup device_start(tvl::pipeline_cache_path(), logging_promise.get_future().share());
        // SDL starts before the driver is loaded: without a session bus its
        // D-Bus start forks a launcher, and a fork after the driver's large
        // libraries are in would leave every page of theirs the worker
        // writes to fault once more. Its failure is logged once the logger runs.
        identify_program_to_sdl();
        const bool sdl_started = SDL_Init(sdl_subsystems);
        try {
            tvl::init_logging(!portable);
        } catch (...) {
            // The worker, waiting for the logger, ends with the same failure.
            logging_promise.set_exception(std::current_exception());
            throw;
        }
        logging_promise.set_value();
        if (!sdl_started) {
            spdlog::error("SDL: Failed to initialize SDL. Error: {}", SDL_GetError());
            return 1;
        }
        // Decided before the configuration exists: building it writes a fresh file.
        const bool settings_existed = tvl::settings_entry_exists(tvl::config_file_path());
        // Destroyed (and so saved) before SDL quits, also on the way out with an exception.
        auto settings = std::make_unique<tvl::config>(portable);
        // Building the fonts takes a while: they build beside the sound's
        // start, the window and the device.
        std::future<tvl::interface_font_atlas> fonts = tvl::start_saved_scale_fonts(*settings);
        // Without sound the program still runs; the audio device says why
        // it has none and tries again when the user chooses one.
        if (!SDL_InitSubSystem(SDL_INIT_AUDIO)) {
            spdlog::error("SDL: Failed to initialize SDL audio. Error: {}", SDL_GetError());
        }
        tvl::current_game = tvl::choose_first_game(settings_existed, start_mode, *settings);
        const std::string refused = tvl::refused_start_text(start_mode, tvl::current_game);
        {
            tvl::app_context context(settings, device_start, std::move(fonts));
            if (!refused.empty()) context.ui->post_notice(refused);
            tvl::run_main_loop(context, started_ns);
        }
    } catch (const std::exception& e) {
        if (!tvl::report_crash(e.what(), tvl::crash_box_function())) {
            spdlog::error("SDL: Failed to show dialog: {}", SDL_GetError());
            // Drain the asynchronous queue so the crash line reaches the file.
            spdlog::shutdown();
            std::_Exit(1);
        }
        SDL_Quit();
        spdlog::shutdown();
        return 1;
    }
    SDL_Quit();
    spdlog::shutdown();
    return 0;
}
