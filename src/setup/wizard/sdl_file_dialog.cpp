#include "setup/wizard/file_dialog.h"

#include <SDL3/SDL.h>

#include <memory>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TVL_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TVL_LEAK_CHECKED 1
#endif
#if defined(TVL_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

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
#if defined(TVL_LEAK_CHECKED)
    // SDL 3.2 never frees the record of a thread it detaches, and its dialog
    // runs on one such thread per call (a few dozen bytes each time). Only
    // what SDL allocates inside this call is left out of the leak check: the
    // handler above is ours and is still checked.
    __lsan::ScopedDisabler sdl_thread_record;
#endif
    SDL_ShowOpenFileDialog(on_dialog_closed, handed_over, parent_, handed_over->filters.data(),
                           static_cast<int>(handed_over->filters.size()), nullptr, allow_many);
}

}  // namespace tvl
