#include "ui/widgets.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <imgui_internal.h>

#include "ui/icon_codes.h"
#include "ui/ui_shared.h"
#include "ui/ui_theme.h"

namespace tvl {
namespace {

// How far below a dialog's text is laid out to be measured.
constexpr float measure_offset = 100000.0f;

// Above zero while a dialog's text is laid out to be measured.
int& measuring_depth() {
    static int depth = 0;
    return depth;
}

// Whether each open modal dialog pushed its title font (dialogs may nest).
std::vector<bool>& modal_titled_stack() {
    static std::vector<bool> stack;
    return stack;
}

item_probe& probe() {
    static item_probe instance;
    return instance;
}

void push_marker_style(const ui_shared& ui) {
    const ImGuiID id = ImGui::GetItemID();
    ImGui::SameLine();
    ImGui::PushFont(ui.fonts.icons);
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.5f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(ui.metrics.marker_frame_padding[0], ui.metrics.marker_frame_padding[1]));
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0, 0, 0, 0));
    ImGui::PushID(static_cast<int>(id ^ 0x55555555u));
}

void pop_marker_style() {
    ImGui::PopID();
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar(3);
    ImGui::PopFont();
}

// XOR-scrambled address texts; the key byte varies along the text.
constexpr unsigned char scramble_key(std::size_t i) { return static_cast<unsigned char>(0x5A + 31 * i); }

template <std::size_t N>
struct scrambled {
    std::array<unsigned char, N - 1> bytes{};
    constexpr explicit scrambled(const char (&text)[N]) {
        for (std::size_t i = 0; i + 1 < N; ++i) bytes[i] = static_cast<unsigned char>(text[i]) ^ scramble_key(i);
    }
};

constexpr scrambled homepage_text("https://tarvolt.org");
constexpr scrambled chat_text("https://tarvolt.org/chat");
constexpr scrambled beta_text("https://tarvolt.org/beta");

template <std::size_t N>
std::string unscramble(const std::array<unsigned char, N>& bytes) {
    std::string text(N, '\0');
    for (std::size_t i = 0; i < N; ++i) text[i] = static_cast<char>(bytes[i] ^ scramble_key(i));
    return text;
}

}  // namespace

bool draw_centred(const std::function<bool()>& draw_item) {
    const ImVec2 start = ImGui::GetCursorPos();
    const float available = ImGui::GetContentRegionAvail().x;
    // The measuring copy ends the line: the real one gets back the line's
    // text offset (AlignTextToFramePadding) and height, so it lines up with
    // its neighbours in a table row.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float text_offset = window->DC.CurrLineTextBaseOffset;
    const ImVec2 line_size = window->DC.CurrLineSize;
    ImGui::SetCursorPos(ImVec2(-10000, -10000));
    ImGui::PushID(1);
    ImGui::PushItemFlag(ImGuiItemFlags_NoNav, true);
    ImGui::PushTabStop(false);
    draw_item();
    ImGui::PopTabStop();
    ImGui::PopItemFlag();
    ImGui::PopID();
    const float width = ImGui::GetItemRectSize().x;
    ImGui::SetCursorPos(start);
    ImGui::SetCursorPosX(start.x + std::max(0.0f, (available - width) * 0.5f));
    window->DC.CurrLineTextBaseOffset = text_offset;
    window->DC.CurrLineSize = line_size;
    return draw_item();
}

void draw_cross_faded_logos(ImTextureID first, ImTextureID second, ImVec2 size, float second_strength) {
    const float t = std::clamp(second_strength, 0.0f, 1.0f);
    const ImVec2 at = ImGui::GetCursorPos();
    draw_centred([&] {
        ImGui::Image(first, size, ImVec2(0, 0), ImVec2(1, 1), ImVec4(1, 1, 1, 1 - t));
        return false;
    });
    ImGui::SetCursorPos(at);
    draw_centred([&] {
        ImGui::Image(second, size, ImVec2(0, 0), ImVec2(1, 1), ImVec4(1, 1, 1, t));
        return false;
    });
}

void set_item_probe(item_probe recorder) { probe() = std::move(recorder); }

ImVec2 label_room(ImFont* font, std::span<const char* const> labels) {
    ImGui::PushFont(font);
    ImVec2 room(0, 0);
    for (const char* label : labels) {
        const ImVec2 size = ImGui::CalcTextSize(label);
        room = ImVec2(std::max(room.x, size.x), std::max(room.y, size.y));
    }
    ImGui::PopFont();
    return room;
}

button_row_fit fit_button_row(ImVec2 wanted, float least, int count, float room) {
    count = std::max(count, 1);
    room = std::max(room, 1.0f);
    const float share = std::floor(room / static_cast<float>(count));
    const float width = std::min(wanted.x > share ? std::max(share, least) : wanted.x, room);
    const int per_row = std::clamp(static_cast<int>(room / width), 1, count);
    const int rows = (count + per_row - 1) / per_row;
    return {ImVec2(width, rows > 1 ? std::min(wanted.y, ImGui::GetFrameHeight()) : wanted.y), per_row, rows};
}

button_row_fit fit_action_row(const ui_shared& ui, std::span<const char* const> labels, int count) {
    const ImGuiStyle& style = ImGui::GetStyle();
    return fit_button_row(ImVec2(ui.metrics.action_button_size[0], ui.metrics.action_button_size[1]),
                          label_room(ui.fonts.body, labels).x + 2 * style.FramePadding.x, count,
                          ImGui::GetContentRegionAvail().x - 2 * std::max(1.0f, style.FramePadding.x));
}

bool begin_action_table(const button_row_fit& fit) {
    if (!ImGui::BeginTable("Actions", fit.per_row + 2)) return false;
    ImGui::TableSetupColumn("##left", ImGuiTableColumnFlags_WidthStretch);
    for (int column = 0; column < fit.per_row; ++column)
        ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, fit.size.x);
    ImGui::TableSetupColumn("##right", ImGuiTableColumnFlags_WidthStretch);
    return true;
}

void enter_action_cell(const button_row_fit& fit, int k) {
    if (k % fit.per_row == 0) {
        const bool last = k / fit.per_row == fit.rows - 1;
        ImGui::TableNextRow(ImGuiTableRowFlags_None, last ? 0.0f : fit.size.y + ImGui::GetStyle().ItemSpacing.y);
    }
    ImGui::TableSetColumnIndex(1 + k % fit.per_row);
}

namespace {

// What a framed window's fixed parts take at the scale in effect; shrunk,
// each takes that times the fit.
struct framed_window_metrics {
    float fixed;          // down: title, tabs, the least page and one action row, with their spacing
    float tabs;           // across: the whole tab row with the window's padding
    float action_wanted;  // an action button's width
    float action_least;   // the least an action button's labels need
    float action_height;  // down: a stacked action row's, spacing included
    float action_margin;  // across: beside the action row's buttons
};

}  // namespace

float fit_framed_window(const ui_shared& ui, ImVec2 room, const framed_window_parts& parts) {
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushFont(ui.fonts.bold);
    const float title = ImGui::GetFontSize() + 2 * style.FramePadding.y;
    ImGui::PopFont();
    ImGui::PushFont(ui.fonts.body);
    const float line = ImGui::GetFrameHeightWithSpacing();
    framed_window_metrics m{};
    // The page keeps room for a couple of its controls; more of it scrolls.
    m.fixed = 2 * (style.WindowPadding.y + style.WindowBorderSize) + title + 2 * line;
    if (!parts.tabs.empty()) {
        m.fixed += ImGui::GetFontSize() + 2 * ui.metrics.tab_frame_padding[1] + style.ItemSpacing.y;
        m.tabs = 2 * (style.WindowPadding.x + style.WindowBorderSize) +
                 static_cast<float>(parts.tabs.size() - 1) * style.ItemInnerSpacing.x;
        for (const char* label : parts.tabs)
            m.tabs += ImGui::CalcTextSize(label).x + 2 * ui.metrics.tab_frame_padding[0];
    }
    // The action row below the page, as the windows leave room for it.
    m.fixed += 2 * style.ItemSpacing.y + style.SeparatorTextPadding.y + line;
    m.action_wanted = ui.metrics.action_button_size[0];
    m.action_least = label_room(ui.fonts.body, parts.actions).x + 2 * style.FramePadding.x;
    m.action_height = std::min(ui.metrics.action_button_size[1], ImGui::GetFrameHeight()) + style.ItemSpacing.y;
    m.action_margin = 2 * (style.WindowPadding.x + style.WindowBorderSize) + 2 * std::max(1.0f, style.FramePadding.x);
    ImGui::PopFont();
    // Shrunk, everything shrinks alike but the stacking of the action row,
    // which follows the window's width.
    const float lowest = std::min(1.0f, 0.5f / std::max(ui.scale, 0.5f));
    const auto fits = [&](float fit) {
        const ImVec2 window(std::min(room.x, parts.size.x * ui.scale * fit),
                            std::min(room.y, parts.size.y * ui.scale * fit));
        const button_row_fit actions = fit_button_row(ImVec2(m.action_wanted * fit, 0), m.action_least * fit,
                                                      parts.action_count, window.x - m.action_margin * fit);
        const float height = (m.fixed + static_cast<float>(actions.rows - 1) * m.action_height) * fit;
        return height <= window.y && m.tabs * fit <= window.x;
    };
    // A pixel of the body text's size at a time: the text keeps whole pixel
    // sizes, as at any interface scale, so no line ends a fraction short of
    // what a window's auto-fit measured and brings up a scroll bar.
    const float body = ui.fonts.body->FontSize;
    float pixels = body;
    while (pixels > body * lowest && !fits(pixels / body)) pixels -= 1.0f;
    return std::max(pixels / body, lowest);
}

scaled_drawing::scaled_drawing(ui_shared& ui, float fit)
    : ui_(ui),
      scaled_(fit < 1.0f),
      scale_(ui.scale),
      font_scale_(ImGui::GetIO().FontGlobalScale),
      metrics_(ui.metrics) {
    if (!scaled_) return;
    style_ = ImGui::GetStyle();
    ImGui::GetStyle().ScaleAllSizes(fit);
    ui.scale *= fit;
    for (float* pair : {ui.metrics.tab_frame_padding, ui.metrics.marker_frame_padding, ui.metrics.dialog_button_size,
                        ui.metrics.action_button_size, ui.metrics.logo_size}) {
        // Whole pixels, as the style's sizes: a button as wide as its
        // table column stays inside it.
        pair[0] = std::floor(pair[0] * fit);
        pair[1] = std::floor(pair[1] * fit);
    }
    ImGui::GetIO().FontGlobalScale *= fit;
    ImGui::SetCurrentFont(ImGui::GetFont());  // the font in use takes its new size
}

scaled_drawing::~scaled_drawing() {
    if (!scaled_) return;
    ImGui::GetStyle() = style_;
    ui_.scale = scale_;
    ui_.metrics = metrics_;
    ImGui::GetIO().FontGlobalScale = font_scale_;
    ImGui::SetCurrentFont(ImGui::GetFont());
}

void note_item(const char* label) {
    if (!probe()) return;
    const ImGuiWindow* window = ImGui::GetCurrentWindowRead();
    if (ImGui::GetCursorScreenPos().x < -5000 || measuring_depth() > 0) return;  // a measuring copy
    probe()(window ? window->Name : "", label, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

bool ui_button(const char* label, const ImVec2& size) {
    const bool pressed = ImGui::Button(label, size);
    if (ImGui::GetItemRectMin().x > -5000) note_item(label);
    return pressed;
}

bool text_link(const char* label, const ImVec4& colour) {
    const char* end = ImGui::FindRenderedTextEnd(label);
    const ImVec2 size = ImGui::CalcTextSize(label, end);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton(label, size);
    note_item(label);
    const bool hovered = ImGui::IsItemHovered();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 col = ImGui::GetColorU32(colour);
    draw->AddText(pos, col, label, end);
    if (hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        const float y = pos.y + size.y - 1.0f;
        draw->AddLine(ImVec2(pos.x, y), ImVec2(pos.x + size.x, y), col);
    }
    return clicked;
}

bool begin_modal_dialog(const char* name, const ui_shared& ui) {
    const theme_table& theme = theme_colours(ui.theme);
    ImGui::PushStyleColor(ImGuiCol_PopupBg, colour_of(theme, theme_colour::window_bg));
    ImGui::PushStyleColor(ImGuiCol_Button, colour_of(theme, theme_colour::tab));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour_of(theme, theme_colour::tab_hovered));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(16, 16));
    const bool titled = !(name[0] == '#' || (name[0] != '\0' && name[1] == '#'));
    if (titled) ImGui::PushFont(ui.fonts.bold);
    // Never past the window's edges: what does not fit scrolls.
    const ImVec2 work = ImGui::GetMainViewport()->WorkSize;
    const ImVec2 safe = ImGui::GetStyle().DisplaySafeAreaPadding;
    ImGui::SetNextWindowSizeConstraints(
        ImVec2(0, 0), ImVec2(std::max(work.x - 2 * safe.x, 1.0f), std::max(work.y - 2 * safe.y, 1.0f)));
    const bool open = ImGui::BeginPopupModal(
        name, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    if (!open) {
        if (titled) ImGui::PopFont();
        ImGui::PopStyleVar();
        ImGui::PopStyleColor(3);
        return false;
    }
    // The bold font titled the popup; its content gets the body font.
    ImGui::PushFont(titled ? ui.fonts.body : ImGui::GetFont());
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 12));
    modal_titled_stack().push_back(titled);
    return true;
}

void end_modal_dialog() {
    const bool titled = modal_titled_stack().back();
    modal_titled_stack().pop_back();
    ImGui::PopStyleVar();
    ImGui::PopFont();
    ImGui::EndPopup();
    if (titled) ImGui::PopFont();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(3);
}

float dialog_room() {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float across = ImGui::GetMainViewport()->WorkSize.x - 2 * style.DisplaySafeAreaPadding.x -
                         2 * style.WindowPadding.x - 2 * style.WindowBorderSize - style.ScrollbarSize;
    return std::max(across, 1.0f);
}

void centred_dialog_text(std::string_view text) {
    const float room = dialog_room();
    ImFont* font = ImGui::GetFont();
    const float font_scale = ImGui::GetFontSize() / font->FontSize;
    const std::string label(text);  // noted under the whole text, line by line
    const char* begin = text.data();
    const char* const end = begin + text.size();
    while (begin < end) {
        const char* stop = end;
        if (ImGui::CalcTextSize(begin, end).x > room) {
            stop = font->CalcWordWrapPositionA(font_scale, begin, end, room);
            // A word wider than the room on its own: at least one character a line.
            if (stop <= begin) {
                stop = begin + 1;
                while (stop < end && (static_cast<unsigned char>(*stop) & 0xC0) == 0x80) ++stop;
            }
        }
        const bool last = stop >= end;
        // The lines of one text sit a line apart, as wrapped text does.
        if (!last) ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
        draw_centred([&] {
            ImGui::TextUnformatted(begin, stop);
            return false;
        });
        if (!last) ImGui::PopStyleVar();
        note_item(label.c_str());
        begin = stop;
        while (begin < end && (*begin == ' ' || *begin == '\n')) ++begin;
    }
}

float centred_dialog_text_width(std::initializer_list<std::string_view> lines) {
    float widest = 0;
    for (const std::string_view line : lines)
        widest = std::max(widest, ImGui::CalcTextSize(line.data(), line.data() + line.size()).x);
    return std::min(widest, dialog_room());
}

void wrapped_dialog_text(std::string_view text, float width) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::min(width, dialog_room()));
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
}

dialog_buttons::dialog_buttons(ImVec2 size, int count) : size_(size), count_(std::max(count, 1)) {
    const float room = dialog_room();
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    size_.x = std::min(size_.x, room);
    per_row_ = std::clamp(static_cast<int>((room + gap) / (size_.x + gap)), 1, count_);
    // Stacked, they only happen in a cramped window: no taller than their labels need.
    if (per_row_ < count_) size_.y = std::min(size_.y, ImGui::GetFrameHeight());
}

float dialog_buttons::width() const {
    return static_cast<float>(per_row_) * size_.x + static_cast<float>(per_row_ - 1) * ImGui::GetStyle().ItemSpacing.x;
}

float dialog_buttons::height() const {
    const int rows = (count_ + per_row_ - 1) / per_row_;
    return static_cast<float>(rows) * size_.y + static_cast<float>(rows - 1) * ImGui::GetStyle().ItemSpacing.y;
}

ImVec2 dialog_buttons::next() {
    if (placed_ % per_row_ != 0) ImGui::SameLine();
    ++placed_;
    return size_;
}

float dialog_separator_height() { return 1.0f + ImGui::GetStyle().ItemSpacing.y; }

void dialog_text(float width, float below, const std::function<void()>& draw) {
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGuiWindow* dialog = ImGui::GetCurrentWindow();
    const ImVec2 start = ImGui::GetCursorPos();
    // Measured first far below, where nothing shows, is noted or takes the
    // pointer, and without counting towards the dialog's size.
    const ImVec2 content_max = dialog->DC.CursorMaxPos, ideal_max = dialog->DC.IdealMaxPos;
    ImGui::PushID("##measure");
    ImGui::PushItemFlag(ImGuiItemFlags_NoNav, true);
    ImGui::PushTabStop(false);
    ++measuring_depth();
    ImGui::SetCursorPosY(start.y + measure_offset);
    draw();
    const float height = ImGui::GetCursorPosY() - start.y - measure_offset;
    --measuring_depth();
    ImGui::PopTabStop();
    ImGui::PopItemFlag();
    ImGui::PopID();
    dialog->DC.CursorMaxPos = content_max;
    dialog->DC.IdealMaxPos = ideal_max;
    ImGui::SetCursorPos(start);
    // Below the text the rest, then the padding, inside the window.
    const float room = ImGui::GetMainViewport()->WorkSize.y - 2 * style.DisplaySafeAreaPadding.y - start.y - below -
                       style.WindowPadding.y - 2 * style.WindowBorderSize;
    // Without room for even a line, the whole dialog scrolls, text and all: a
    // scrolling text inside it would want a second scroll bar, which its
    // width has no room for (the buttons' row would then scroll sideways).
    if (height <= room || room - style.ItemSpacing.y < ImGui::GetTextLineHeight()) {
        draw();
        return;
    }
    // Too tall: the text scrolls in what room there is, beside its scroll bar.
    const ImVec2 size(std::min(width, dialog_room()) + style.ScrollbarSize,
                      std::max(room - style.ItemSpacing.y, ImGui::GetTextLineHeight()));
    ImGui::BeginChild("##dialog text", size, ImGuiChildFlags_None, ImGuiWindowFlags_NavFlattened);
    draw();
    ImGui::EndChild();
}

void show_tooltip_texts(std::initializer_list<std::string_view> texts, float wrap_width) {
    const ImGuiContext& g = *GImGui;
    const ImGuiStyle& style = g.Style;
    const ImRect outer = ImGui::GetPopupAllowedExtentRect(ImGui::GetCurrentWindow());
    const ImVec2 frame(2 * (style.WindowPadding.x + style.WindowBorderSize),
                       2 * (style.WindowPadding.y + style.WindowBorderSize));
    const float across = std::max(outer.GetWidth() - frame.x, 1.0f);
    const float down = std::max(outer.GetHeight() - frame.y, 1.0f);
    // The wrap position counts from the tooltip's left edge, its padding included.
    const float width = wrap_width > 0 ? std::clamp(wrap_width - style.WindowPadding.x, 1.0f, across) : across;
    // Taller than the window even wrapped to its width, the text shrinks
    // until it fits, as the menus do.
    ImFont* font = ImGui::GetFont();
    const float font_size = font->FontSize * font->Scale * g.IO.FontGlobalScale;
    const auto measure = [&](float fit) {
        ImVec2 content(0, static_cast<float>(texts.size() - 1) * style.ItemSpacing.y);
        for (const std::string_view text : texts) {
            const ImVec2 size =
                font->CalcTextSizeA(font_size * fit, FLT_MAX, width, text.data(), text.data() + text.size());
            content.x = std::max(content.x, std::floor(size.x + 0.99999f));
            content.y += size.y;
        }
        return content;
    };
    float fit = 1.0f;
    ImVec2 content = measure(fit);
    while (content.y > down && fit > 0.25f) content = measure(fit -= 0.05f);
    // Placed as the library places a tooltip, beside the pointer (or the item
    // a gamepad reached), except that when it fits on no side it stays inside
    // the window rather than running past its edges.
    static ImGuiDir last_side = ImGuiDir_None;
    ImVec2 at = g.IO.MousePos;
    if (g.NavDisableMouseHover && !g.NavDisableHighlight) {
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        at = ImVec2(min.x + std::min(style.FramePadding.x * 4, max.x - min.x),
                    max.y - std::min(style.FramePadding.y, max.y - min.y));
    }
    const float cursor = style.MouseCursorScale;
    const ImRect avoid(at.x - 16, at.y - 8, at.x + 24 * cursor, at.y + 24 * cursor);
    const ImVec2 size(content.x + frame.x, content.y + frame.y);
    ImGui::SetNextWindowPos(ImGui::FindBestWindowPosForPopupEx(ImVec2(at.x + 16 * cursor, at.y + 8 * cursor), size,
                                                               &last_side, outer, avoid,
                                                               ImGuiPopupPositionPolicy_Default));
    if (!ImGui::BeginTooltip()) return;
    ImGui::SetWindowFontScale(fit);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    for (const std::string_view text : texts) ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

void show_tooltip(std::string_view text) { show_tooltip_texts({text}, -1); }

void help_marker(const ui_shared& ui, const char* icon, const char* help, float wrap_width) {
    push_marker_style(ui);
    ImGui::Button(icon);
    note_item(icon);
    const bool hovered = ImGui::IsItemHovered();
    pop_marker_style();
    if (hovered) show_tooltip_texts({help}, wrap_width * ui.scale);
}

void help_marker_pair(const ui_shared& ui, const char* icon, const char* first, const char* second,
                      float wrap_width) {
    push_marker_style(ui);
    ImGui::Button(icon);
    note_item(icon);
    const bool hovered = ImGui::IsItemHovered();
    pop_marker_style();
    if (hovered) show_tooltip_texts({first, second}, wrap_width * ui.scale);
}

float help_marker_width(const ui_shared& ui) {
    ImGui::PushFont(ui.fonts.icons);
    const float glyph = ImGui::CalcTextSize(utf8_of(icon_help).c_str()).x;
    ImGui::PopFont();
    return ImGui::GetStyle().ItemSpacing.x + glyph + 2 * ui.metrics.marker_frame_padding[0];
}

void restart_marker(const ui_shared& ui) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.828f, 0.0f, 1.0f));
    help_marker(ui, utf8_of(icon_restart).c_str(), "Changes to this setting will take affect after game restart.",
                400.0f);
    ImGui::PopStyleColor();
}

ImVec2 table_size_holding(const char* name, float fixed_width, int columns) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float room = ImGui::GetContentRegionAvail().x;
    // Each column's cell padding, and the least a stretching one keeps.
    float needed = fixed_width + static_cast<float>(columns) * (2 * style.CellPadding.x + style.FramePadding.x);
    if (needed <= room) return ImVec2(0, 0);
    // What its fixed columns held the frame before, from its left edge (an
    // empty stretching one has nothing but where it starts).
    const ImGuiTable* table = ImGui::TableFindByID(ImGui::GetID(name));
    if (table == nullptr) return ImVec2(0, 0);
    float held = 0;
    for (int i = 0; i < table->ColumnsCount; ++i)
        if (table->Columns[i].Flags & ImGuiTableColumnFlags_WidthFixed)
            held = std::max(held, table->Columns[i].ContentMaxXUnfrozen - table->OuterRect.Min.x);
    // Once widened it stays so while what it holds needs more than the room
    // (wrapped text then takes the width it has), so it does not flicker.
    if (held <= room + 1) return ImVec2(0, 0);
    needed = std::max(needed, std::ceil(held));
    return ImVec2(needed, 0);
}

bool begin_settings_table(const ui_shared& ui, const char* name, float middle_width) {
    if (!ImGui::BeginTable(name, 3, ImGuiTableFlags_None, table_size_holding(name, middle_width * ui.scale, 3)))
        return false;
    ImGui::TableSetupColumn("##left", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("##middle", ImGuiTableColumnFlags_WidthFixed, middle_width * ui.scale);
    ImGui::TableSetupColumn("##right", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(1);
    return true;
}

std::string utf8_of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

void with_web_address(web_address which, const std::function<void(const std::string&)>& use) {
    std::string text;
    switch (which) {
    case web_address::homepage: text = unscramble(homepage_text.bytes); break;
    case web_address::chat: text = unscramble(chat_text.bytes); break;
    case web_address::beta_sign_up: text = unscramble(beta_text.bytes); break;
    }
    use(text);
    std::fill(text.begin(), text.end(), '\0');
}

}  // namespace tvl

namespace ImGui {

void LoadingSpinner(const char* label, ImU32 colour, float radius, float thickness) {
    ImGuiWindow* window = GetCurrentWindow();
    if (window->SkipItems) return;
    const ImGuiStyle& style = GetStyle();
    const ImGuiID id = window->GetID(label);
    const ImVec2 pos = window->DC.CursorPos;
    const ImVec2 size(radius * 2.0f, (radius + style.FramePadding.y) * 2.0f);
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    ItemSize(bb, style.FramePadding.y);
    if (!ItemAdd(bb, id)) return;

    const float t = static_cast<float>(GetTime());
    constexpr int segments = 30;
    const int start = static_cast<int>(std::fabs(std::sin(t * 1.8f) * (segments - 5)));
    const float a_min = 2.0f * std::numbers::pi_v<float> * static_cast<float>(start) / segments;
    const float a_max = 2.0f * std::numbers::pi_v<float> * static_cast<float>(segments - 3) / segments;
    const ImVec2 centre(pos.x + radius, pos.y + radius + style.FramePadding.y);
    window->DrawList->PathClear();
    for (int i = 0; i < segments; ++i) {
        const float a = a_min + (static_cast<float>(i) / segments) * (a_max - a_min) + t * 8.0f;
        window->DrawList->PathLineTo(ImVec2(centre.x + std::cos(a) * radius, centre.y + std::sin(a) * radius));
    }
    window->DrawList->PathStroke(colour, 0, thickness);
}

}  // namespace ImGui
