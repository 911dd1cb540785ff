#pragma once

#include "setup/wizard/asset_rows.h"

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

struct SDL_Window;

namespace tvl {

// What an open-file dialog answered: the chosen files in the order given
// (none when the user cancelled), or the platform's error text.
struct file_dialog_answer {
    bool failed = false;
    std::string error;
    std::vector<std::filesystem::path> paths;
};

// Opens the platform's open-file dialog. Tests answer it themselves.
class file_dialog_service {
public:
    using answer_handler = std::function<void(file_dialog_answer)>;

    virtual ~file_dialog_service() = default;
    // Main thread. `done` runs once with the answer, on any thread, possibly
    // before this returns. The filters must live until then.
    virtual void open_files(std::span<const dialog_filter> filters, bool allow_many, answer_handler done) = 0;
};

// SDL's dialog, modal for `parent` (may be null).
class sdl_file_dialog_service final : public file_dialog_service {
public:
    explicit sdl_file_dialog_service(SDL_Window* parent) : parent_(parent) {}
    void open_files(std::span<const dialog_filter> filters, bool allow_many, answer_handler done) override;

private:
    SDL_Window* parent_;
};

}  // namespace tvl
