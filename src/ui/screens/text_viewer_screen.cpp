/*
 * Loads one of two text files when the screen is created and shows it in a scrolling window with a
 * Close button. The constructor picks title and file by screen id, and load_text() tries the paths
 * from search_paths() in turn. A failure becomes the text itself, so draw() has no error case to
 * handle and never touches the disk.
 */
#include "ui/screens/text_viewer_screen.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <system_error>

#include <imgui.h>

#include "base/user_folders.h"
#include "ui/ui_shared.h"
#include "ui/ui_theme.h"
#include "ui/widgets.h"

namespace fs = std::filesystem;

namespace tvl {

// Any id other than read_me gets the licence text.
text_viewer_screen::text_viewer_screen(ui_shared& shared, screen_id id) : ui_screen(shared, id) {
    const bool read_me = id == screen_id::read_me;
    title_ = read_me ? "Read Me" : "License and Attribution";
    text_ = load_text(read_me ? "README.txt" : "LICENSE.txt", base_folder);
}

// For "README.txt" and a base of /opt/app the list is README.txt, usr/share/doc/README.txt and
// /opt/app/usr/share/doc/README.txt. The first two are relative, so they depend on the working
// folder at the time of the call.
std::vector<fs::path> text_viewer_screen::search_paths(const std::string& file_name, const fs::path& base) {
    return {fs::path(file_name), fs::path("usr/share/doc") / file_name, base / "usr/share/doc" / file_name};
}

std::string text_viewer_screen::load_text(const std::string& file_name, const fs::path& base) {
    try {
        // Stays empty when no candidate exists, which the check after the loop relies on.
        fs::path found;
        for (const fs::path& candidate : search_paths(file_name, base)) {
            if (fs::exists(candidate)) {
                found = candidate;
                break;
            }
        }
        if (found.empty())
            throw fs::filesystem_error("File not found", fs::path(file_name),
                                       std::make_error_code(std::errc::no_such_file_or_directory));

        // Opening at the end lets tellg() report the length. Binary mode keeps that length equal
        // to the bytes read, as line endings are not translated.
        std::ifstream in(found, std::ios::binary | std::ios::ate);
        if (!in) throw fs::filesystem_error("Cannot open file", found, std::make_error_code(std::errc::io_error));
        // Only badbit throws. A read that ends early sets eofbit and failbit, so it passes quietly
        // and is dealt with through gcount() below.
        in.exceptions(std::ios::badbit);
        const std::streamoff length = in.tellg();
        // A file of 300000 bytes gives 262144 and one of 100 bytes gives 100. tellg() returns -1
        // on failure, which ends up as 0 and so as an empty text.
        const std::size_t size =
            length > 0 ? std::min(static_cast<std::size_t>(length), max_shown_bytes) : std::size_t{0};
        std::string text(size, '\0');
        in.seekg(0);
        in.read(text.data(), static_cast<std::streamsize>(size));
        // Cuts the buffer to what was really read, in case the file shrank after its length was
        // taken. Zero bytes at the end are then dropped, while those in the middle stay.
        text.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
        while (!text.empty() && text.back() == '\0') text.pop_back();
        return text;
    } catch (const std::exception& e) {
        // Lookup failures and read errors alike are shown in the viewer.
        return e.what();
    }
}

void text_viewer_screen::draw(const ui_viewport& viewport) {
    // Where the window's title and Close would leave its text no room, it
    // shrinks as a whole until they fit.
    constexpr std::array<const char*, 1> actions = {"Close"};
    const framed_window_parts parts{ImVec2(1200, 1000), {}, actions, 1};
    const scaled_drawing shrunk(shared(), fit_framed_window(shared(), viewport.size, parts));
    const ui_shared& ui = shared();
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::SetNextWindowPos(viewport.centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(std::min(viewport.size.x, 1200 * ui.scale), std::min(viewport.size.y, 1000 * ui.scale)));
    // True for both titles the constructor sets. Each font push and pop below depends on this one
    // value, so they stay balanced either way; an empty title is fine too, since title_[0] is then
    // the terminating zero.
    const bool titled = !(title_[0] == '#' || (title_.size() > 1 && title_[1] == '#'));
    if (titled) ImGui::PushFont(ui.fonts.bold);
    const bool open = ImGui::Begin(title_.c_str(), nullptr,
                                   ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                       ImGuiWindowFlags_NoSavedSettings);
    if (titled) ImGui::PushFont(ui.fonts.body);  // the bold one titles, the body one fills
    if (open) {
        const float bottom = ImGui::GetFrameHeightWithSpacing() + 2 * style.ItemSpacing.y + style.SeparatorTextPadding.y;
        if (ImGui::BeginChild("Text", ImVec2(0, -bottom), ImGuiChildFlags_AlwaysUseWindowPadding,
                              ImGuiWindowFlags_HorizontalScrollbar)) {
            ImGui::PushFont(ui.fonts.mono);
            // Wraps short of the right edge to leave room for the scrollbar: a width of 1000, a
            // scrollbar of 14 and a spacing of 8 give 1000 - 28 - 16 = 956.
            ImGui::PushTextWrapPos(ImGui::GetWindowWidth() - 2 * style.ScrollbarSize - 2 * style.ItemSpacing.x);
            // Passing the end as well shows the text past a zero byte in its middle, and percent
            // signs are not taken as formatting.
            ImGui::TextUnformatted(text_.data(), text_.data() + text_.size());
            ImGui::PopTextWrapPos();
            ImGui::PopFont();
        }
        ImGui::EndChild();
        ImGui::Separator();
        const theme_table& theme = theme_colours(ui.theme);
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(0, 0));
        ImGui::PushStyleColor(ImGuiCol_Button, colour_of(theme, theme_colour::tab));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour_of(theme, theme_colour::tab_hovered));
        if (ImGui::BeginTable("Actions", 3)) {
            ImGui::TableSetupColumn("##l", ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableSetupColumn("##m", ImGuiTableColumnFlags_WidthFixed, ui.metrics.action_button_size[0]);
            ImGui::TableSetupColumn("##r", ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(1);
            ImGui::PushFont(ui.fonts.body);
            // The id must come from id(), as this class serves two screens and a fixed one would
            // close the wrong screen.
            if (ui_button("Close", ImVec2(ui.metrics.action_button_size[0], ui.metrics.action_button_size[1])))
                ui.push(app_command_code::close_screen, to_byte(id()));
            ImGui::PopFont();
            ImGui::EndTable();
        }
        ImGui::PopStyleColor(2);
        ImGui::PopStyleVar();
    }
    // The body font goes before End and the bold one after it, the reverse of how they were pushed
    // around Begin.
    if (titled) ImGui::PopFont();
    ImGui::End();
    if (titled) ImGui::PopFont();
}

}  // namespace tvl
