/*
 * Runs the interface by hand, frame by frame, and checks where its items land on screen. While a
 * frame is drawn, the item probe set in the constructor appends each reported item to recording_,
 * and frame() publishes that list as items when the frame is over. Lookups, clicks and layout
 * checks all read items, so a frame has to be drawn before anything can be found. Each new frame
 * replaces the list, so pointers from find() do not outlive it. Input is queued on ImGui and acted
 * on by a later frame, which is why the input helpers draw frames themselves.
 */
#include "ui_headless_fixture.h"

#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace tvl::test {

headless_ui::headless_ui(float configured_scale, atlas_limit limit, float display_scale,
                         std::optional<interface_font_atlas> fonts) {
    settings = std::make_unique<config>(false, folder.path() / "tarvolt.toml");
    settings->interface_scale = configured_scale;
    ui = std::make_unique<ui_context>(*settings, host, display_scale, limit, std::move(fonts));
    // GetIO() needs a current ImGui context, so this has to come after the ui_context is made.
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1280, 720);
    io.DeltaTime = 1.0f / 60.0f;
    // The probe keeps this pointer, so the object must stay at its address until the destructor
    // takes the probe away.
    set_item_probe([this](const std::string& window, const std::string& label, ImVec2 min, ImVec2 max) {
        recording_.push_back(probed_item(window, label, min, max));
    });
}

headless_ui::item headless_ui::probed_item(const std::string& window, const std::string& label, ImVec2 min,
                                           ImVec2 max) {
    item recorded{window, label, min, max};
    // Without a current window both clip corners stay zero, and fully_visible() is then false for
    // an item reaching right of or below the origin.
    if (const ImGuiWindow* current = ImGui::GetCurrentWindowRead()) {
        recorded.clip_min = current->ClipRect.Min;
        recorded.clip_max = current->ClipRect.Max;
    }
    recorded.font_size = ImGui::GetFontSize();
    recorded.frame_padding = ImGui::GetStyle().FramePadding;
    return recorded;
}

// The probe goes first because it writes into recording_. The interface is then ended by hand:
// recording_ and items are declared after ui, so member order alone would destroy them while it
// still exists.
headless_ui::~headless_ui() {
    set_item_probe({});
    ui.reset();
}

void headless_ui::frame(const ui_menu_input& input) {
    // A fixed step keeps ImGui's timing independent of how fast the test runs.
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    recording_.clear();
    ui->begin_frame(input);
    ui->draw_screens();
    ui->run_commands();
    ui->render({});
    ui->end_frame();
    // Copied only at the end, so until then find() still answers from the frame before.
    items = recording_;
}

const headless_ui::item* headless_ui::find(const std::string& label, const std::string& window) const {
    // Searched backwards, so the item drawn last wins when a label occurs twice. The window
    // matches on any part of its name, and an empty one matches every window.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (it->label == label && (window.empty() || it->window.find(window) != std::string::npos)) return &*it;
    return nullptr;
}

bool headless_ui::has_item(const std::string& label, const std::string& window) const {
    return find(label, window) != nullptr;
}

void headless_ui::move_mouse(float x, float y) {
    // Pointer motion as the event pump hands it over (it counts as activity).
    SDL_Event motion{};
    motion.type = SDL_EVENT_MOUSE_MOTION;
    motion.motion.x = x;
    motion.motion.y = y;
    ui->process_event(motion);
    // Queued directly as well, so ImGui's pointer moves whatever process_event does with the
    // motion.
    ImGui::GetIO().AddMousePosEvent(x, y);
}

void headless_ui::click(const std::string& label, const std::string& window) {
    const item* target = find(label, window);
    if (!target) throw std::runtime_error("no item " + label + " in the last frame");
    // Worked out before any frame is drawn, since frame() replaces items and leaves target
    // dangling. An item from (100, 40) to (180, 60) is clicked at (140, 50).
    const ImVec2 at((target->min.x + target->max.x) / 2, (target->min.y + target->max.y) / 2);
    ImGuiIO& io = ImGui::GetIO();
    move_mouse(at.x, at.y);
    // The item has to be seen as hovered before the press, and press and release each get a frame
    // of their own.
    frame();
    io.AddMouseButtonEvent(0, true);
    frame();
    io.AddMouseButtonEvent(0, false);
    frame();
    // Let windows that appeared settle their layout.
    frame();
    frame();
}

void headless_ui::type_text(const std::string& label, const std::string& text, const std::string& window) {
    // The click gives the field the keyboard focus; characters queued without it would not reach
    // the field.
    click(label, window);
    ImGui::GetIO().AddInputCharactersUTF8(text.c_str());
    frame();
    frame();
}

void expect_dialog_inside(const headless_ui& h, const std::string& name, ImVec2 size,
                          std::initializer_list<const char*> buttons, std::initializer_list<const char*> kept) {
    SCOPED_TRACE(name);
    const ImGuiWindow* dialog = ImGui::FindWindowByName(name.c_str());
    ASSERT_TRUE(dialog != nullptr && dialog->Active) << "the dialog is open";
    EXPECT_GE(dialog->Pos.x, 0.0f);
    EXPECT_GE(dialog->Pos.y, 0.0f);
    EXPECT_LE(dialog->Pos.x + dialog->Size.x, size.x);
    EXPECT_LE(dialog->Pos.y + dialog->Size.y, size.y);
    std::size_t recorded = 0;
    for (const auto& it : h.items) {
        // A prefix match, so items in the dialog's child windows count too: ImGui starts a child's
        // name with its parent's.
        if (!it.window.starts_with(name)) continue;
        SCOPED_TRACE(it.label);
        ++recorded;
        // A text item's width is rounded up to a whole pixel.
        EXPECT_GE(it.min.x, dialog->Pos.x);
        EXPECT_LE(it.max.x, dialog->Pos.x + dialog->Size.x + 1);
        // What shows of it lies inside the window.
        EXPECT_GE(std::max(it.min.y, it.clip_min.y), 0.0f);
        EXPECT_LE(std::min(it.max.y, it.clip_max.y), size.y);
    }
    // Two buttons need at least three records, so a dialog that reported only its buttons fails.
    EXPECT_GT(recorded, buttons.size()) << "the dialog's text is recorded";
    const ImGuiStyle& style = ImGui::GetStyle();
    // The height the title, a line of text, a separator and the buttons' rows
    // (with what is kept in view with them) take, in the font they were drawn in.
    float top = FLT_MAX, bottom = -FLT_MAX, font = 0, padding = 0;
    // Spans the rows from the highest top to the lowest bottom. If no label is found, the span is
    // hugely negative, room_for_buttons comes out true and each missing button is reported below.
    for (const auto& group : {buttons, kept}) {
        for (const char* label : group) {
            if (const auto* item = h.find(label, name)) {
                top = std::min(top, item->min.y);
                bottom = std::max(bottom, item->max.y);
                font = std::max(font, item->font_size);
                padding = std::max(padding, item->frame_padding.y);
            }
        }
    }
    // With font 20, padding 4, window padding 8, spacing 4 and rows from 100 to 130 this is 20 + 8
    // + 16 + 20 + 8 + 1 + 30 = 103.
    const float least = font + 2 * padding + 2 * dialog->WindowPadding.y + font + 2 * style.ItemSpacing.y + 1 +
                        (bottom - top);
    // Only a dialog that scrolls, in a window too short for its buttons, may
    // leave some out of view.
    const bool room_for_buttons =
        least <= size.y - 2 * style.DisplaySafeAreaPadding.y || dialog->ScrollMax.y <= 0.0f;
    expect_buttons_fit(h, name, size, buttons, room_for_buttons);
}

std::vector<const headless_ui::item*> expect_buttons_fit(const headless_ui& h, const std::string& name, ImVec2 size,
                                                         std::initializer_list<const char*> buttons, bool in_view) {
    std::vector<const headless_ui::item*> shown;
    for (const char* label : buttons) {
        SCOPED_TRACE(label);
        const auto* button = h.find(label, name);
        if (!button) {
            ADD_FAILURE() << "no button " << label;
            continue;
        }
        if (in_view)
            EXPECT_TRUE(button->fully_visible()) << button->min.x << "," << button->min.y << " .. " << button->max.x
                                             << "," << button->max.y << " shown " << button->clip_min.x << ","
                                             << button->clip_min.y << " .. " << button->clip_max.x << ","
                                             << button->clip_max.y;
        EXPECT_GE(button->min.x, 0.0f);
        EXPECT_LE(button->max.x, size.x);
        if (in_view) {
            EXPECT_GE(button->min.y, 0.0f);
            EXPECT_LE(button->max.y, size.y);
        }
        const ImFont* font = h.ui->shared().fonts.body;
        // Measured at the size the button was drawn in, not the current one: a label 60 wide with
        // padding 8 needs a button of at least 76.
        EXPECT_GE(button->max.x - button->min.x,
                  font->CalcTextSizeA(button->font_size, FLT_MAX, 0, label).x + 2 * button->frame_padding.x);
        // Comparing only with the buttons already accepted tests each pair once. Edges that touch
        // count as apart.
        for (const auto* other : shown) {
            const bool apart = button->max.x <= other->min.x || other->max.x <= button->min.x ||
                               button->max.y <= other->min.y || other->max.y <= button->min.y;
            EXPECT_TRUE(apart) << label << " overlaps " << other->label;
        }
        shown.push_back(button);
    }
    return shown;
}

float expect_page_beside_button(const headless_ui& h, const std::string& name, const std::string& page,
                                const char* button, ImVec2 size) {
    SCOPED_TRACE(name);
    const auto shown = expect_buttons_fit(h, name, size, {button});
    // The missing button has already failed the test, and the lines below need shown[0].
    if (shown.size() != 1) return 0;
    const ImGuiWindow* region = nullptr;
    // ImGui names a child window after its parent, a slash and its own name followed by an id,
    // hence the prefix match.
    for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->Active && std::string_view(w->Name).starts_with(name + "/" + page)) region = w;
    if (region == nullptr) {
        ADD_FAILURE() << "no page " << page;
        return 0;
    }
    // The height of one framed line: font 16 with padding 3 gives 22, so the page must be at least
    // 44 high.
    const float line = shown[0]->font_size + 2 * shown[0]->frame_padding.y;
    EXPECT_GE(region->InnerRect.GetHeight(), 2 * line) << "the page keeps room for a couple of lines";
    EXPECT_LE(region->Pos.y + region->Size.y, shown[0]->min.y) << "the page ends above the button";
    EXPECT_GE(region->Pos.y, 0.0f);
    return shown[0]->font_size;
}

void scroll_to_item(headless_ui& h, const std::string& name, const std::string& label,
                    const std::function<void()>& frame) {
    // The limit ends the search when scrolling cannot bring the item into view. The item is looked
    // up anew each time because drawing replaces the records.
    for (int step = 0; step < 40; ++step) {
        const auto* item = h.find(label, name);
        ASSERT_TRUE(item);
        if (item->fully_visible()) return;
        const ImGuiWindow* dialog = ImGui::FindWindowByName(name.c_str());
        ASSERT_TRUE(dialog);
        // ImGui sends the wheel to the window under the pointer, so the pointer is put on the
        // dialog's centre.
        h.move_mouse(dialog->Pos.x + dialog->Size.x / 2, dialog->Pos.y + dialog->Size.y / 2);
        // A negative wheel step scrolls down: an item ending at 500 in a clip ending at 450 gives
        // -1. An item cut off only at the top gives 1.
        ImGui::GetIO().AddMouseWheelEvent(0, item->max.y > item->clip_max.y ? -1.0f : 1.0f);
        // A caller's own frame function must also refresh h.items, or the same rectangle is found
        // until the steps run out.
        if (frame)
            frame();
        else
            h.frame();
    }
    FAIL() << label << " never came into view";
}

}  // namespace tvl::test
