/*
 * Draws the wizard's text through ImGui and records each text as an item under its own words. The
 * simple helpers draw one item and note it straight away. Paragraphs of mixed fonts take a longer
 * route: the pieces are measured and split into atoms, the atoms are laid out into runs with a
 * line and an offset, and each run is then drawn at its computed position. Atoms and runs refer to
 * pieces by index, so the order of the pieces must stay the same throughout.
 */
#include "setup/wizard/wizard_text.h"

#include "ui/widgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <vector>

namespace tvl::wizard_text {

namespace {

// A stretch of one piece's text that is all spaces or has none; a piece's
// leading word space has no text.
struct flow_atom {
    std::size_t piece;
    // Byte offsets into the piece's text, with `end` one past the last; they are equal for a
    // leading word space.
    std::size_t begin, end;
    float width;
    bool space;
};

// Where a stretch of a piece goes: its line and its offset along the line.
struct flow_run {
    std::size_t piece;
    std::size_t begin, end;
    float x;
    int line;
};

struct piece_font {
    ImFont* font;
    float size;
};

// Expects one entry in `fonts` for each piece, in the same order. For example, "a  bc" yields the
// atoms [0,1), [1,3) and [3,5), the middle one being space.
std::vector<flow_atom> split_into_atoms(std::initializer_list<text_piece> pieces,
                                        const std::vector<piece_font>& fonts) {
    std::vector<flow_atom> atoms;
    std::size_t index = 0;
    for (const text_piece& piece : pieces) {
        const piece_font& f = fonts[index];
        // Measured in the piece's own font and size, with no width limit, so the sum of atom
        // widths is the unwrapped length.
        auto width_of = [&](std::string_view part) {
            return f.font->CalcTextSizeA(f.size, FLT_MAX, 0.0f, part.data(), part.data() + part.size()).x;
        };
        if (piece.spaced) atoms.push_back({index, 0, 0, width_of(" "), true});
        const std::string_view text = piece.text;
        for (std::size_t at = 0; at < text.size();) {
            const bool space = text[at] == ' ';
            std::size_t end = at;
            while (end < text.size() && (text[end] == ' ') == space) ++end;
            atoms.push_back({index, at, end, width_of(text.substr(at, end - at)), space});
            at = end;
        }
        ++index;
    }
    return atoms;
}

// Greedy line filling: a word (the atoms between spaces, across pieces) goes
// to the next line when it does not fit after what the line holds; spaces
// where a line breaks are dropped.
std::vector<flow_run> lay_out_atoms(const std::vector<flow_atom>& atoms, float wrap_width) {
    std::vector<flow_run> runs;
    auto place = [&](const flow_atom& atom, float x, int line) {
        // Nothing is drawn for it, but the caller still adds its width to x.
        if (atom.begin == atom.end) return;  // a word space of its own
        // An atom that continues the previous run on the same line extends it, so "two words" in
        // one piece is drawn as one item, not three.
        if (!runs.empty() && runs.back().piece == atom.piece && runs.back().line == line &&
            runs.back().end == atom.begin) {
            runs.back().end = atom.end;
        } else {
            runs.push_back({atom.piece, atom.begin, atom.end, x, line});
        }
    };
    float x = 0.0f;
    int line = 0;
    bool line_empty = true;
    for (std::size_t i = 0; i < atoms.size();) {
        std::size_t word = i;
        float spaces = 0.0f;
        while (word < atoms.size() && atoms[word].space) spaces += atoms[word++].width;
        // A word may run over several pieces, so its full width is summed before any of it is
        // placed.
        std::size_t end = word;
        float width = 0.0f;
        while (end < atoms.size() && !atoms[end].space) width += atoms[end++].width;
        if (word == end) break;  // only spaces left: nothing to show
        // With a wrap width of 100, a 60 wide word, a 5 wide space and a 40 wide word make 105, so
        // the last word moves down; at 35 it fits exactly and stays. The line_empty test keeps an
        // overlong first word from leaving a blank line above it.
        if (!line_empty && x + spaces + width > wrap_width) {
            ++line;
            x = 0.0f;
        } else {
            for (std::size_t s = i; s < word; ++s) {
                place(atoms[s], x, line);
                x += atoms[s].width;
            }
        }
        for (std::size_t w = word; w < end; ++w) {
            place(atoms[w], x, line);
            x += atoms[w].width;
        }
        line_empty = false;
        i = end;
    }
    return runs;
}

}  // namespace

void note(std::string_view label) {
    // The copy supplies the terminating null that a string_view does not promise.
    const std::string text(label);
    note_item(text.c_str());
}

void show(std::string_view text) {
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    note(text);
}

void show_warning(std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, warning_colour);
    show(text);
    ImGui::PopStyleColor();
}

void show_in(ImFont* font, std::string_view text) {
    // A null font keeps the current one, and the pop repeats the test so that the font stack stays
    // balanced.
    if (font != nullptr) ImGui::PushFont(font);
    show(text);
    if (font != nullptr) ImGui::PopFont();
}

void show_centred(std::string_view text) {
    draw_centred([&] {
        ImGui::TextUnformatted(text.data(), text.data() + text.size());
        return false;
    });
    note(text);
}

void show_bullet(std::string_view text) {
    ImGui::Bullet();
    ImGui::SameLine();
    show(text);
}

void move_up(float fraction) {
    // With a 16 pixel font, a fraction of 0.25 moves the cursor up 4 pixels.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() - fraction * ImGui::GetFontSize());
}

void show_flowing(std::initializer_list<text_piece> pieces) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    std::vector<piece_font> fonts;
    float line_height = 0.0f;
    // Pushing each font briefly lets ImGui resolve its effective size, and a null font resolves to
    // the current one. The tallest size becomes the height of every line.
    for (const text_piece& piece : pieces) {
        if (piece.font != nullptr) ImGui::PushFont(piece.font);
        fonts.push_back({ImGui::GetFont(), ImGui::GetFontSize()});
        line_height = std::max(line_height, ImGui::GetFontSize());
        if (piece.font != nullptr) ImGui::PopFont();
    }
    // Taken before drawing, because each run moves the cursor and all positions count from this
    // point.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float wrap_pos = window->DC.TextWrapPos;
    // A negative wrap position means no wrapping, so the width is made unlimited.
    const float wrap_width = wrap_pos < 0.0f ? FLT_MAX : ImGui::CalcWrapWidthForPos(origin, wrap_pos);
    const std::vector<flow_run> runs = lay_out_atoms(split_into_atoms(pieces, fonts), wrap_width);
    // The runs are laid out already: none may wrap again on its own.
    ImGui::PushTextWrapPos(-1.0f);
    for (const flow_run& run : runs) {
        const text_piece& piece = pieces.begin()[run.piece];
        ImGui::SetCursorScreenPos(ImVec2(origin.x + run.x, origin.y + static_cast<float>(run.line) * line_height));
        if (piece.font != nullptr) ImGui::PushFont(piece.font);
        const std::string_view part = piece.text.substr(run.begin, run.end - run.begin);
        ImGui::TextUnformatted(part.data(), part.data() + part.size());
        if (piece.font != nullptr) ImGui::PopFont();
        note(piece.text);
    }
    ImGui::PopTextWrapPos();
}

}  // namespace tvl::wizard_text
