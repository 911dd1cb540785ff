#include "setup/wizard/file_dialog.h"

#include <SDL3/SDL.h>

#include <memory>

#include "base/frame_request.h"

namespace tvl {

namespace {

// What SDL hands back to the callback: the handler and the filters SDL reads
// until it calls back.
struct pending_dialog {
    file_dialog_service::answer_handler done;
    std::vector<SDL_DialogFileFilter> filters;
};

void SDLCALL on_dialog_closed(void* user_data, const char* const* file_list, int) {
    std::unique_ptr<pending_dialog> pending(static_cast<pending_dialog*>(user_data));
    file_dialog_answer answer;
    if (file_list == nullptr) {
        answer.failed = true;
        answer.error = SDL_GetError();
    } else {
        for (const char* const* file = file_list; *file != nullptr; ++file) {
            answer.paths.emplace_back(*file);
        }
    }
    pending->done(std::move(answer));
    // SDL may answer on a thread of its own: the launcher shows the answer.
    request_frame();
}

}  // namespace

void sdl_file_dialog_service::open_files(std::span<const dialog_filter> filters, bool allow_many,
                                         answer_handler done) {
    auto pending = std::make_unique<pending_dialog>();
    pending->done = std::move(done);
    for (const dialog_filter& filter : filters) {
        pending->filters.push_back({filter.name, filter.pattern});
    }
    pending_dialog* handed_over = pending.release();
    SDL_ShowOpenFileDialog(on_dialog_closed, handed_over, parent_, handed_over->filters.data(),
                           static_cast<int>(handed_over->filters.size()), nullptr, allow_many);
}

}  // namespace tvl
