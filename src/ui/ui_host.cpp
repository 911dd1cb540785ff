/*
 * Hands a web address to SDL and logs a failure without telling the caller.
 */
#include "ui/ui_host.h"

#include <SDL3/SDL.h>
#include <spdlog/spdlog.h>

namespace tvl {

void ui_host::open_url(const std::string& url) {
    if (!SDL_OpenURL(url.c_str())) spdlog::warn("SDL: Could not open a web address: {}", SDL_GetError());
}

}  // namespace tvl
