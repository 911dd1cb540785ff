#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/ui_screen.h"

namespace tvl {

// Shows "README.txt" or "LICENSE.txt" read once when the screen opens.
class text_viewer_screen final : public ui_screen {
public:
    text_viewer_screen(ui_shared& shared, screen_id id);
    void draw(const ui_viewport& viewport) override;

    const std::string& title() const { return title_; }
    const std::string& text() const { return text_; }

    // Most bytes of the file that are shown.
    static constexpr std::size_t max_shown_bytes = 262144;

    // The places the file is looked for, first existing wins: the working
    // folder, its usr/share/doc, and usr/share/doc of the base folder.
    static std::vector<std::filesystem::path> search_paths(const std::string& file_name,
                                                           const std::filesystem::path& base);
    // The text to show: the file's first bytes without trailing zero bytes,
    // or the message of what went wrong.
    static std::string load_text(const std::string& file_name, const std::filesystem::path& base);

private:
    std::string title_;
    std::string text_;
};

}  // namespace tvl
