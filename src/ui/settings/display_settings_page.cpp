/*
 * Keeps a pending copy of the display and graphics configuration for editing, and moves the window
 * to match once it is applied. Loading reads the configuration into that copy and builds a table
 * of displays from the window manager; drawing brings the selection in step with the table, then
 * lets widgets change the copy. Apply writes the copy back and records whether the window itself
 * is affected, and after_apply must follow it to act on that record. An SDL event watch shares the
 * table and pending state, so functions ending in _locked expect mutex_ to be held.
 */
#include "ui/settings/display_settings_page.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <SDL3/SDL.h>
#include <imgui.h>
#include <spdlog/spdlog.h>

#include "base/config.h"
#include "runtime/draw_distance.h"
#include "ui/icon_codes.h"
#include "ui/settings/display_control.h"
#include "ui/settings/page_widgets.h"
#include "ui/ui_shared.h"
#include "ui/widgets.h"

namespace tvl {
namespace {

// Indexed by the mode number in the configuration, so the order is fixed: 0 is a window, 1 uses a
// chosen resolution and refresh rate, and 2 follows the display's current mode.
constexpr const char* window_mode_names[] = {"Windowed", "Fullscreen", "Fullscreen (Borderless)"};
constexpr std::size_t max_processor_name = 256;

bool is_display_event(std::uint32_t type) {
    // Relies on SDL numbering its display events consecutively, so displays being added, removed
    // or moved and mode changes between the two bounds count as well.
    return type >= SDL_EVENT_DISPLAY_ORIENTATION && type <= SDL_EVENT_DISPLAY_CONTENT_SCALE_CHANGED;
}

}  // namespace

// The counterpart of the assignments in apply(). A setting added to the block has to appear in
// both places, or a pending edit would be lost on Apply or compared against the wrong value.
display_block read_display_block(const config& c) {
    display_block b;
    b.position = c.window_position;
    b.size = c.window_size;
    b.mode = c.mode;
    b.pixel_density = c.screen_pixel_density;
    b.refresh = {c.refresh_rate_numerator, c.refresh_rate_denominator};
    b.interface_scale = c.interface_scale;
    b.hud_position_bias = c.hud_position_bias;
    b.draw_distance_bias = c.draw_distance_bias;
    b.msaa_samples = c.msaa_samples;
    b.anisotropic_filtering = c.anisotropic_filtering;
    return b;
}

// Twenty steps to the unit give the 0.05 spacing: 1.25 is a value that can be stored, 1.27 is not.
float display_settings_page::stored_interface_scale(float percent) { return stored_fraction(percent, 20); }

display_settings_page::display_settings_page(ui_shared& ui, config& settings, display_control* display,
                                             draw_distance_factors* draw_distance, graphics_processor_info graphics)
    : settings_page(ui, "Display"),
      settings_(settings),
      display_(display),
      draw_distance_(draw_distance),
      graphics_(std::move(graphics)) {
    if (graphics_.name.size() > max_processor_name) graphics_.name.resize(max_processor_name);
    // Worked out once from the colour and depth sample counts; the MSAA list takes its rows from
    // this result on each draw.
    msaa_choices_ = msaa_choices(graphics_.colour_sample_counts, graphics_.depth_sample_counts);
}

display_settings_page::~display_settings_page() {
    // First, so that no event reaches a page being torn down.
    if (watching_) SDL_RemoveEventWatch(&display_settings_page::display_event_watch, this);
}

// Prefers the live window over the stored size, and gives 0 by 0 when neither is known. It takes
// no lock itself, so code that already holds mutex_ can call it.
size_pair display_settings_page::window_size() const {
    if (display_) return display_->window_size();
    return settings_.window_size.value_or(size_pair{0, 0});
}

void display_settings_page::load() {
    {
        std::lock_guard lock(mutex_);
        // Set before the rebuild, which looks up its selection under this display's id.
        pending_display_ = display_ ? display_->current_display() : 0;
        rebuild_locked();
        discard_locked();
    }
    // By now the inner scope has released mutex_, which the watch callback also takes. Without a
    // window manager there is no table to keep current, so no watch is registered.
    if (!display_) return;
    watching_ = SDL_AddEventWatch(&display_settings_page::display_event_watch, this);
    if (!watching_) spdlog::error("SDL: Failed to add event watch for display and window changes in settings.");
}

// Takes the lock for callers outside the page. Code already holding mutex_ must call
// rebuild_locked() instead, because std::mutex cannot be locked twice by one thread.
void display_settings_page::rebuild_display_table() {
    std::lock_guard lock(mutex_);
    rebuild_locked();
}

void display_settings_page::rebuild_locked() {
    // Replaces the whole pending block, so edits that were not applied are dropped here.
    pending_ = read_display_block(settings_);
    // Cleared before the null check, so a page without a window manager has an empty table, which
    // draw() takes as the sign to leave out the display section.
    table_.clear();
    if (!display_) return;
    // The list has to be refreshed before displays() is read below, or the table would be built
    // from the earlier one.
    display_->refresh_displays();
    const std::int32_t mode = display_->current_mode();
    const size_pair window = display_->window_size();
    table_ = build_display_table(display_->displays(), mode, window);

    const display_entry* d = find_display_entry(table_, pending_display_);
    selected_resolution_ = 0;
    selected_refresh_ = 0;
    if (!d) return;
    // Takes the selection from the live window, where discard_locked() takes it from the
    // configuration. Windowed mode stays at entry 0, which stands for the window's own size. In
    // mode 1 with a 1920 by 1080 window, a list of 1920x1080 (entry 0), 2560x1440 and 1920x1080
    // gives index 2. If no entry or rate matches, the index stays 0.
    if (mode == 2) {
        selected_resolution_ = d->current_mode_index;
    } else if (mode == 1) {
        const size_pair rate = display_->current_refresh_rate();
        // Entry 0 is never chosen in full screen, though it has the display's size.
        for (std::size_t i = 1; i < d->resolutions.size(); ++i) {
            const resolution_entry& r = d->resolutions[i];
            if (r.width != window.first || r.height != window.second) continue;
            selected_resolution_ = i;
            for (std::size_t k = 0; k < r.rates.size(); ++k)
                if (r.rates[k] == refresh_rate{rate.first, rate.second}) selected_refresh_ = k;
            break;
        }
    }
}

void display_settings_page::discard() {
    std::lock_guard lock(mutex_);
    discard_locked();
}

// Goes back to the stored settings and the display the window is on, then finds the matching
// selection in the existing table. The table is not rebuilt, so after a display change
// rebuild_locked() has to run first.
void display_settings_page::discard_locked() {
    pending_ = read_display_block(settings_);
    if (display_) pending_display_ = display_->current_display();
    selected_resolution_ = 0;
    selected_refresh_ = 0;
    const display_entry* d = find_display_entry(table_, pending_display_);
    if (!d) return;
    if (pending_.mode == 1) {
        const size_pair rate = display_ ? display_->current_refresh_rate() : size_pair{0, 0};
        // The size test in the loop condition guards the dereferences below: with no stored size
        // the loop does not run and the selection stays at 0.
        for (std::size_t i = 1; i < d->resolutions.size() && pending_.size; ++i) {
            const resolution_entry& r = d->resolutions[i];
            // Pixel density is compared too, so two entries of equal width and height but
            // different density are told apart.
            if (r.width != pending_.size->first || r.height != pending_.size->second ||
                r.pixel_density != pending_.pixel_density)
                continue;
            selected_resolution_ = i;
            for (std::size_t k = 0; k < r.rates.size(); ++k)
                if (r.rates[k] == refresh_rate{rate.first, rate.second}) selected_refresh_ = k;
            break;
        }
    } else if (pending_.mode == 2) {
        selected_resolution_ = d->current_mode_index;
    }
}

void display_settings_page::recompute_dirty() {
    std::lock_guard lock(mutex_);
    recompute_dirty_locked();
}

bool display_settings_page::is_dirty() const {
    std::lock_guard lock(mutex_);
    return dirty_;
}

// Compares against a fresh read of the configuration, so undoing an edit by hand can make the page
// clean again. The live window size is passed along because in windowed mode the user can resize
// the window without touching this page.
void display_settings_page::recompute_dirty_locked() {
    dirty_ = !display_block_clean(pending_, read_display_block(settings_), window_size());
}

void display_settings_page::select_display_mode(std::uint32_t display, std::size_t resolution, std::size_t refresh) {
    std::lock_guard lock(mutex_);
    select_locked(display, resolution, refresh);
}

// Makes one table entry the pending choice and copies its size, density and refresh rate into the
// pending block. The display id is recorded even when the table does not hold it, but then the
// rest of the block stays as it was.
void display_settings_page::select_locked(std::uint32_t display, std::size_t resolution, std::size_t refresh) {
    pending_display_ = display;
    const display_entry* d = find_display_entry(table_, display);
    if (!d || d->resolutions.empty()) return;
    // An index can be carried over from a display with a longer list. Index 7 on a display with 5
    // entries becomes 0 in windowed mode, the display's current mode in mode 2, and 1 in mode 1,
    // since entry 0 is kept for the window's own size.
    if (resolution >= d->resolutions.size()) {
        if (pending_.mode == 0)
            resolution = 0;
        else if (pending_.mode == 2)
            resolution = d->current_mode_index;
        else
            resolution = d->resolutions.size() > 1 ? 1 : 0;
    }
    selected_resolution_ = resolution;
    selected_refresh_ = refresh;
    const resolution_entry& r = d->resolutions[resolution];
    pending_.size = size_pair{r.width, r.height};
    // In full screen the position is the display's; a window keeps the position it had.
    if (pending_.mode != 0) pending_.position = d->position;
    pending_.pixel_density = r.pixel_density;
    // An index past the end of the rates, or an entry without rates, gives a default refresh_rate.
    pending_.refresh = refresh < r.rates.size() ? r.rates[refresh] : refresh_rate{};
    recompute_dirty_locked();
}

void display_settings_page::apply() {
    std::lock_guard lock(mutex_);
    // Read before the settings are overwritten below, as the change test needs the old values.
    const display_block configured = read_display_block(settings_);
    // Windowed, the window keeps where the user put it (and the size the user
    // dragged it to, unless a resolution was chosen).
    if (pending_.mode == 0 && settings_.window_position) pending_.position = settings_.window_position;
    const std::uint32_t current = display_ ? display_->current_display() : pending_display_;
    // Decides whether after_apply() touches the window at all. A window is compared with its live
    // size: at 1280 by 720, a pending 1600 by 900 counts as a change, while no pending size does
    // not. Full screen is compared with the stored size, density and refresh rate. Editing just
    // the HUD bias leaves this false.
    window_change_ = pending_.mode != configured.mode || pending_display_ != current ||
                     (pending_.mode == 0 ? pending_.size && *pending_.size != window_size()
                                         : pending_.size != configured.size ||
                                               pending_.pixel_density != configured.pixel_density ||
                                               pending_.refresh != configured.refresh);
    settings_.window_position = pending_.position;
    settings_.window_size = pending_.size;
    settings_.mode = pending_.mode;
    settings_.screen_pixel_density = pending_.pixel_density;
    settings_.refresh_rate_numerator = pending_.refresh.numerator;
    settings_.refresh_rate_denominator = pending_.refresh.denominator;
    settings_.interface_scale = pending_.interface_scale;
    settings_.hud_position_bias = pending_.hud_position_bias;
    settings_.draw_distance_bias = pending_.draw_distance_bias;
    settings_.msaa_samples = pending_.msaa_samples;
    settings_.anisotropic_filtering = pending_.anisotropic_filtering;
}

void display_settings_page::after_apply() {
    // Comes before the null check, so the new bias takes effect even on a page that has no window
    // to control.
    if (draw_distance_) draw_distance_->set_bias(settings_.draw_distance_bias);
    if (!display_) return;
    // The window calls below can raise events that reach this page's own watch. While the flag is
    // set, handle_event() returns before it locks or rebuilds anything, so the sequence is not
    // disturbed halfway.
    applying_.store(true);
    display_control& w = *display_;
    w.set_changing_mode(true);

    // One mode is where the window is now and the other is what was just stored; the pair picks
    // one of the four transitions below.
    const std::int32_t from = w.current_mode();
    const std::int32_t to = settings_.mode;
    std::uint32_t target = pending_display_;
    {
        std::lock_guard lock(mutex_);
        // The chosen display may have gone since it was picked; the first one in the table then
        // takes its place.
        if (!table_.empty() && !table_.contains(target)) target = table_.begin()->first;
    }
    const bool same_display = target == w.current_display();
    size_pair remembered{0, 0};
    for (const display_info& d : w.displays())
        if (d.id == target) remembered = d.remembered_window_size;

    // Only a change of the window itself moves it; a new HUD bias or
    // interface scale leaves the mode alone.
    if (window_change_) {
        // Full screen to window: full screen ends first, then the frame and the remembered size
        // come back. The remembered size is used when both numbers are above 0, so the 0 by 0
        // default leaves the size alone. A move to another display waits for sync_window(), after
        // the resize.
        if (from != 0 && to == 0) {
            w.set_fullscreen(false);
            w.set_resizable(true);
            w.set_bordered(true);
            if (remembered.first > 0 && remembered.second > 0) w.set_window_size(remembered.first, remembered.second);
            if (!same_display) {
                w.sync_window();
                w.center_window_on_display(target);
            }
        } else if (from != 0 && to != 0) {
            // Between the two full-screen modes, mode 1 is left before the window moves or takes
            // its new mode; mode 2 goes straight on.
            if (from == 1) w.set_fullscreen(false);
            if (!same_display) w.center_window_on_display(target);
            w.set_fullscreen_mode(target, to, true);
        } else if (from == 0 && to != 0) {
            // Window to full screen: the frame and resizing are switched off, and the window is
            // brought to the target display, before the mode is set.
            w.set_resizable(false);
            w.set_bordered(false);
            if (!same_display) w.center_window_on_display(target);
            w.set_fullscreen_mode(target, to, true);
        } else {
            if (!same_display) w.center_window_on_display(target);
            if (settings_.window_size) w.set_window_size(settings_.window_size->first, settings_.window_size->second);
        }
    }
    // Runs for every Apply, even when the window was left alone. The geometry is read back while
    // the mode-change flag is still set, and both flags are lowered last.
    w.set_mode(to);
    w.refresh_window_geometry();
    w.follow_window_size();
    w.set_changing_mode(false);
    window_change_ = false;
    applying_.store(false);
    // The window's geometry went back into the configuration; the pending
    // copy follows so the page is clean.
    std::lock_guard lock(mutex_);
    discard_locked();
}

// SDL may call this on whichever thread adds the event, which is why the handler locks. The user
// data is the page itself, so the watch has to be gone before the page is. SDL ignores the result
// of an event watch.
bool display_settings_page::display_event_watch(void* user_data, SDL_Event* event) {
    static_cast<display_settings_page*>(user_data)->handle_event(*event);
    return false;
}

void display_settings_page::handle_event(const SDL_Event& event) {
    const bool display_event = is_display_event(event.type);
    const bool window_event = event.type >= SDL_EVENT_WINDOW_FIRST && event.type <= SDL_EVENT_WINDOW_LAST;
    // Tested before the lock is taken, so events that do not concern the page, or that come from
    // its own Apply, cost no wait on mutex_.
    if ((!display_event && !window_event) || applying_.load() || !display_) return;
    std::lock_guard lock(mutex_);
    if (display_event) {
        // Unapplied display changes go: the table they refer to changed.
        rebuild_locked();
        discard_locked();
        recompute_dirty_locked();
        return;
    }
    // In full screen the window's size and display come from the applied mode, so window events
    // change nothing on the page.
    if (display_->current_mode() != 0) return;
    if (event.type == SDL_EVENT_WINDOW_RESIZED) {
        // Entry 0 stands for the window's own size on each display, so all of them get the new
        // width and height. Density and its label flag carry over, and the rate list is empty
        // because a window has no refresh rate of its own.
        for (auto& [id, d] : table_) {
            if (d.resolutions.empty()) continue;
            resolution_entry& first = d.resolutions.front();
            first = make_resolution_entry(event.window.data1, event.window.data2, first.pixel_density,
                                          first.show_density, {});
        }
    } else if (event.type == SDL_EVENT_WINDOW_DISPLAY_CHANGED) {
        // For this event SDL puts the id of the display the window moved to in data1.
        const auto moved_to = static_cast<std::uint32_t>(event.window.data1);
        if (moved_to != pending_display_) {
            pending_display_ = moved_to;
            recompute_dirty_locked();
        }
    }
}

// Draw step: keeps the selection in step with the mode and the window.
void display_settings_page::sync_selection() {
    if (table_.empty()) return;
    std::uint32_t d = pending_display_;
    std::size_t r = selected_resolution_;
    std::size_t f = selected_refresh_;
    const std::int32_t m = pending_.mode;
    bool display_changed = false;
    // The mode combo changes just the mode number for full screen. This step, on the next draw,
    // lifts the selection off entry 0 and so leads select_locked() to fill in a real resolution.
    if (m != 0 && r < 1) r = 1;
    // A window can be dragged to another display, so in windowed mode the pending display follows
    // it.
    if (m == 0 && display_) {
        const std::uint32_t current = display_->current_display();
        display_changed = current != d;
        d = current;
    }
    display_entry* entry = find_display_entry(table_, d);
    if (m == 2) r = entry->current_mode_index;
    // Holds the index to the last entry: 7 in a list of 5 becomes 4.
    if (r >= entry->resolutions.size()) r = entry->resolutions.empty() ? 0 : entry->resolutions.size() - 1;
    if (m == 1) {
        const auto& rates = entry->resolutions[r].rates;
        if (f >= rates.size()) f = rates.empty() ? 0 : rates.size() - 1;
    } else {
        // A refresh rate is chosen in mode 1 alone; the other modes go back to index 0.
        f = 0;
    }
    if (m == 0) {
        const size_pair size = window_size();
        resolution_entry& first = entry->resolutions.front();
        if (first.width != size.first || first.height != size.second) {
            first = make_resolution_entry(size.first, size.second, first.pixel_density, first.show_density, {});
            // The window was resized by hand: the pending size follows it
            // while the window's own size is the one chosen.
            if (r == 0 && pending_.size) pending_.size = size;
        }
    }
    if (r != selected_resolution_ || f != selected_refresh_ || display_changed) select_locked(d, r, f);
}

void display_settings_page::draw() {
    // Held for the whole draw, so the event watch cannot rebuild the table while widgets hold
    // references into it. Everything called from here has to use the _locked functions.
    std::lock_guard lock(mutex_);
    sync_selection();
    if (!table_.empty()) draw_display_section();
    draw_graphics_section();
}

void display_settings_page::draw_display_section() {
    const ui_shared& ui = shared_ui();
    const std::string help = utf8_of(icon_help);
    bool changed = false;
    section_heading(ui, "Display Configuration");
    // Wide enough for the resolution and refresh-rate boxes side by side,
    // labels included, in whatever font and scale.
    const ImGuiStyle& style = ImGui::GetStyle();
    // Divided by the scale again below, because the table takes an unscaled width. At scale 1 with
    // spacings of 4 and 8 and labels 70 and 85 pixels wide, this is 360 + 8 + 8 + 155 = 531, so
    // the minimum of 550 applies; wider labels would pass it.
    const float rate_row = (240 + 120) * ui.scale + 2 * style.ItemInnerSpacing.x + style.ItemSpacing.x +
                           ImGui::CalcTextSize("Resolution").x + ImGui::CalcTextSize("Refresh Rate").x;
    if (!begin_settings_table(ui, "Display", std::max(550.0f, rate_row / ui.scale))) return;

    // Keeps the index inside the three names: a stored 5 shows as the last one. Just this copy is
    // clamped, not the pending mode.
    const std::int32_t mode = std::clamp(pending_.mode, 0, 2);
    page_combo(
        ui, "Window Mode", 250, window_mode_names[mode], 3,
        [&](std::size_t i) { return std::pair{std::string_view(window_mode_names[i]), static_cast<int>(i) == mode}; },
        [&](std::size_t i) {
            if (i == 0) {
                // Picking Windowed again while already windowed keeps the present selection; a
                // real switch goes to entry 0, the window's own size.
                if (pending_.mode != 0) {
                    pending_.mode = 0;
                    select_locked(display_ ? display_->current_display() : pending_display_, 0, 0);
                }
            } else {
                pending_.mode = static_cast<std::int32_t>(i);
            }
            changed = true;
        });

    next_settings_row();
    const bool single = table_.size() == 1;
    const bool display_disabled = pending_.mode == 0 || single;
    if (display_disabled) ImGui::BeginDisabled();
    const display_entry* current = find_display_entry(table_, pending_display_);
    // The combo counts rows from 0 while the table is keyed by display id, so this list turns a
    // row back into an id.
    std::vector<std::uint32_t> ids;
    for (const auto& [id, d] : table_) ids.push_back(id);
    page_combo(
        ui, "Display", 400, current->label, ids.size(),
        [&](std::size_t i) { return std::pair{std::string_view(table_.at(ids[i]).label), ids[i] == pending_display_}; },
        [&](std::size_t i) { select_locked(ids[i], selected_resolution_, selected_refresh_); });
    if (display_disabled) ImGui::EndDisabled();
    // Dear ImGui reports no hover on a disabled item without this flag, and with a single display
    // the combo is disabled.
    if (single && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        show_tooltip("A single display was detected.");

    next_settings_row();
    // Looked up again because the combo above may have just changed the pending display.
    const display_entry* shown = find_display_entry(table_, pending_display_);
    // In full screen entry 0 is left out of the list, so with 6 entries there are 5 rows and row 0
    // is entry 1. The comparison below keeps the unsigned subtraction from wrapping.
    const std::size_t first = pending_.mode == 0 ? 0 : 1;
    const std::size_t count = shown->resolutions.size() > first ? shown->resolutions.size() - first : 0;
    const std::size_t r = std::min(selected_resolution_, shown->resolutions.size() - 1);
    if (pending_.mode == 2) ImGui::BeginDisabled();
    page_combo(
        ui, "Resolution", 240, shown->resolutions[r].label, count,
        [&](std::size_t i) {
            return std::pair{std::string_view(shown->resolutions[i + first].label), i + first == r};
        },
        [&](std::size_t i) { select_locked(pending_display_, i + first, 0); }, ImGuiComboFlags_HeightLarge);
    if (pending_.mode == 2) ImGui::EndDisabled();

    ImGui::SameLine();
    const resolution_entry& res = shown->resolutions[std::min(selected_resolution_, shown->resolutions.size() - 1)];
    // Outside mode 1 the disabled box shows the display's current rate instead of a selection.
    std::string rate_text = refresh_rate_label(shown->current_rate);
    if (pending_.mode == 1 && selected_refresh_ < res.rates.size())
        rate_text = refresh_rate_label(res.rates[selected_refresh_]);
    if (pending_.mode != 1) ImGui::BeginDisabled();
    std::vector<std::string> rate_labels;
    for (const refresh_rate& rate : res.rates) rate_labels.push_back(refresh_rate_label(rate));
    page_combo(
        ui, "Refresh Rate", 120, rate_text, rate_labels.size(),
        [&](std::size_t i) { return std::pair{std::string_view(rate_labels[i]), i == selected_refresh_}; },
        [&](std::size_t i) { select_locked(pending_display_, selected_resolution_, i); });
    if (pending_.mode != 1) ImGui::EndDisabled();

    next_settings_row();
    float scale_percent = pending_.interface_scale * 100.0f;
    ImGui::SetNextItemWidth(200 * ui.scale);
    if (ImGui::SliderFloat("Interface Scale", &scale_percent, 50, 400, "%.1f%%", ImGuiSliderFlags_AlwaysClamp)) {
        const float stored = std::clamp(stored_interface_scale(scale_percent), 0.5f, 4.0f);
        // Dragging within one 0.05 step gives the same stored value, so it does not count as an
        // edit.
        if (stored != pending_.interface_scale) {
            pending_.interface_scale = stored;
            changed = true;
        }
    }
    note_item("Interface Scale");
    help_marker(ui, help.c_str(), "Controls the scale of the UI you're currently looking at.", -1);

    next_settings_row();
    // The slider call stands on the right of |= so that it is drawn each time; a short-circuiting
    // || would drop the row in a frame where something else had changed.
    changed |= percent_slider(ui, "HUD Position Bias", 200, pending_.hud_position_bias, 0, 100, 1000);
    help_marker(ui, help.c_str(),
                "This value determines HUD positioning during a race. A value of 0% maintains the original 4:3 "
                "aspect ratio no matter your screen's aspect ratio. A value of 100% positions the HUD elements to "
                "the absolute edge of your screen.",
                440);
    ImGui::EndTable();
    // Edits made straight to the pending block are gathered into one recomputation;
    // select_locked() does its own.
    if (changed) recompute_dirty_locked();
}

// Drawn with or without a display table, since these settings need no window manager.
void display_settings_page::draw_graphics_section() {
    const ui_shared& ui = shared_ui();
    const std::string help = utf8_of(icon_help);
    bool changed = false;
    section_heading(ui, "Graphics Configuration");
    if (!begin_settings_table(ui, "Graphics", 488)) return;
    ImGui::TextUnformatted("Active Graphics Processor:");
    ImGui::SameLine();
    ImGui::TextUnformatted(graphics_.name.c_str());
    ImGui::Dummy(ImVec2(0, 4 * ui.scale));

    next_settings_row();
    ImGui::SetNextItemWidth(200 * ui.scale);
    float bias = pending_.draw_distance_bias;
    if (ImGui::SliderFloat("Draw Distance Bias", &bias, 1, 4, "%.1f", ImGuiSliderFlags_AlwaysClamp) &&
        bias != pending_.draw_distance_bias) {
        pending_.draw_distance_bias = bias;
        changed = true;
    }
    note_item("Draw Distance Bias");
    help_marker(ui, help.c_str(),
                "Draw distance bias is a multiplier applied to the invisibility and level of detail distances used "
                "when determining if and which version of a model will be drawn to the screen. To match the "
                "original game, set this to a value of 1.0.",
                440);

    next_settings_row();
    std::vector<std::string> msaa_labels;
    for (std::int32_t n : msaa_choices_) msaa_labels.push_back(msaa_label(n));
    // The box shows the pending sample count even when it is not among the choices; then no row is
    // marked, and the value stays until another is picked.
    changed |= page_combo(
        ui, "Anti-Aliasing (MSAA)", 200, msaa_label(pending_.msaa_samples), msaa_choices_.size(),
        [&](std::size_t i) {
            return std::pair{std::string_view(msaa_labels[i]), msaa_choices_[i] == pending_.msaa_samples};
        },
        [&](std::size_t i) { pending_.msaa_samples = msaa_choices_[i]; });
    restart_marker(ui);

    next_settings_row();
    ImGui::SetNextItemWidth(200 * ui.scale);
    float aniso = pending_.anisotropic_filtering;
    // Keeps the upper limit from falling below the lower one: a reported maximum of 0 gives a
    // slider from 1 to 1.
    const float max_aniso = std::max(1.0f, graphics_.max_sampler_anisotropy);
    if (ImGui::SliderFloat("Anisotropic Filtering", &aniso, 1, max_aniso, "%.1fx", ImGuiSliderFlags_AlwaysClamp) &&
        aniso != pending_.anisotropic_filtering) {
        pending_.anisotropic_filtering = aniso;
        changed = true;
    }
    note_item("Anisotropic Filtering");
    help_marker(ui, help.c_str(),
                "Anisotropic Filtering reduces blurriness of textures drawn at sharp angles. Roads are the most "
                "prevalent in-game example where this setting makes a difference.",
                440);
    restart_marker(ui);
    ImGui::EndTable();
    if (changed) recompute_dirty_locked();
}

}  // namespace tvl
