/*
 * Shows the input devices with their mapping tabs and edits copies of the stored profiles until
 * Apply. Rebuilding copies the profiles into state_, which all sub-pages share, and derives the
 * device list from them and the input manager. Each frame, draw takes in unplugged and newly
 * connected devices, settles the selection, and hands the chosen profile to the open tab. One
 * mutex guards the working state, and a second guards only the queue of removed ids, which SDL's
 * event watch fills, possibly from another thread.
 */
#include "ui/settings/input_settings_page.h"

#include <algorithm>
#include <set>

#include <SDL3/SDL.h>
#include <fmt/format.h>
#include <imgui.h>
#include <spdlog/spdlog.h>

#include "base/config.h"
#include "input/input_manager.h"
#include "ui/settings/axis_mapping_page.h"
#include "ui/settings/button_mapping_page.h"
#include "ui/settings/force_feedback_page.h"
#include "ui/settings/page_widgets.h"
#include "ui/ui_shared.h"
#include "ui/widgets.h"

namespace tvl {

// All four sub-pages get the same state_, so they edit the same profile copies and raise the same
// dirty flag.
input_settings_page::input_settings_page(ui_shared& ui, config& settings, input_manager* input)
    : settings_page(ui, "Input"),
      settings_(settings),
      input_(input),
      state_(settings, input),
      axes_(std::make_unique<axis_mapping_page>(ui, state_)),
      buttons_(std::make_unique<button_mapping_page>(ui, state_)),
      navigation_(std::make_unique<navigation_mapping_page>(ui, state_)),
      force_feedback_(std::make_unique<force_feedback_page>(ui, state_)) {}

input_settings_page::~input_settings_page() {
    // First: the watch must not reach a page being freed.
    if (watching_) SDL_RemoveEventWatch(&input_settings_page::device_removal_watch, this);
    // A capture left waiting would swallow the device's next input.
    if (input_ && input_->capture.armed) input_->capture.cancel();
}

// The order here is the order of the tabs. The pointers are borrowed from the members that own the
// pages.
std::array<mapping_page*, 4> input_settings_page::sub_pages() const {
    return {axes_.get(), buttons_.get(), navigation_.get(), force_feedback_.get()};
}

// The profiles are copied before the sub-pages load, so they start from filled state. SDL keeps
// the address of this object from here until the destructor removes the watch, so the page must
// not move in between. If the watch cannot be added the page still works, but removals are not
// queued.
void input_settings_page::load() {
    discard();
    for (mapping_page* page : sub_pages()) page->load();
    watching_ = SDL_AddEventWatch(&input_settings_page::device_removal_watch, this);
    if (!watching_) spdlog::warn("SDL: Failed to add event watch for input devices in settings.");
}

// Keeps the input manager's order, which rebuild needs to use last_event_device as an index.
// Without a manager the list is empty and only stored profiles are shown.
std::vector<listed_device> input_settings_page::listed_devices() const {
    std::vector<listed_device> out;
    if (!input_) return out;
    for (std::size_t i = 0; i < input_->device_count(); ++i) {
        const input_device& d = input_->device(i);
        out.push_back({d.name, d.key, static_cast<std::uint8_t>(d.type), d.instance_id});
    }
    return out;
}

void input_settings_page::discard() {
    std::lock_guard lock(mutex_);
    rebuild();
}

// Expects the caller to hold mutex_. Drops every unapplied edit by copying the stored profiles
// over the working ones.
void input_settings_page::rebuild() {
    state_.gamepads = settings_.gamepad_profiles;
    state_.joysticks = settings_.joystick_profiles;
    const std::vector<listed_device> devices = listed_devices();
    listed_count_ = devices.size();
    entries_ = build_device_entries(devices, state_.gamepads, state_.joysticks);
    // Only a page with no selection yet jumps to the device last used, so Discard does not move
    // the user elsewhere. The index is checked at both ends, as it may be negative or past the
    // devices listed now.
    if (selected_.key.empty() && !devices.empty() && input_) {
        const std::int64_t last = input_->last_event_device;
        if (last >= 0 && static_cast<std::size_t>(last) < devices.size()) {
            const listed_device& d = devices[static_cast<std::size_t>(last)];
            selected_ = {d.key, d.instance_id, d.type, device_kind_of(d.type)};
            for (mapping_page* page : sub_pages()) page->on_device_selected(selected_.kind);
        }
    }
    state_.recompute_dirty();
    dirty_ = state_.dirty;
}

void input_settings_page::recompute_dirty() {
    std::lock_guard lock(mutex_);
    state_.recompute_dirty();
    dirty_ = state_.dirty;
}

void input_settings_page::apply() {
    {
        std::lock_guard lock(mutex_);
        // Profiles removed on the page are erased first, because the copying below can only add or
        // overwrite and would leave them in the configuration.
        std::erase_if(settings_.gamepad_profiles, [&](const auto& p) { return !state_.gamepads.contains(p.first); });
        std::erase_if(settings_.joystick_profiles, [&](const auto& p) { return !state_.joysticks.contains(p.first); });
        for (const auto& [key, profile] : state_.gamepads) settings_.gamepad_profiles[key] = profile;
        for (const auto& [key, profile] : state_.joysticks) settings_.joystick_profiles[key] = profile;
    }
    // Outside the lock: the reload takes the game mutex, which the simulation
    // thread holds while SDL may deliver a removal to the watch.
    if (input_) input_->apply_profiles();
}

// May run on whichever thread SDL delivers the event, so it only queues the id and touches no page
// state.
bool input_settings_page::device_removal_watch(void* user_data, SDL_Event* event) {
    if (event->type == SDL_EVENT_JOYSTICK_REMOVED)
        static_cast<input_settings_page*>(user_data)->handle_removal(event->jdevice.which);
    else if (event->type == SDL_EVENT_GAMEPAD_REMOVED)
        static_cast<input_settings_page*>(user_data)->handle_removal(event->gdevice.which);
    // SDL ignores what an event watch returns, so this does not filter the event.
    return false;
}

// Uses its own mutex because draw holds mutex_ for a whole frame; the thread delivering the event
// thus never waits for drawing.
void input_settings_page::handle_removal(std::uint32_t instance_id) {
    std::lock_guard lock(removals_mutex_);
    removals_.push_back(instance_id);
}

// Expects mutex_ to be held, since it changes entries_. The queue is swapped out under its own
// lock, which is released before the entries are searched.
void input_settings_page::take_removals() {
    std::vector<std::uint32_t> removed;
    {
        std::lock_guard lock(removals_mutex_);
        removed.swap(removals_);
    }
    // A gamepad can queue the same id twice, through its joystick and its gamepad event. The
    // second finds no entry, because the first has already set the id to 0.
    for (std::uint32_t id : removed) {
        for (input_device_entry& e : entries_) {
            if (e.instance_id == id) {
                e.instance_id = 0;  // the entry stays, as a stored profile
                break;
            }
        }
    }
}

// Returns a copy, so the caller can use it without the lock, and takes queued removals first so
// that unplugged devices already show id 0.
std::vector<input_device_entry> input_settings_page::entries() {
    std::lock_guard lock(mutex_);
    take_removals();
    return entries_;
}

std::string input_settings_page::selected_key() const {
    std::lock_guard lock(mutex_);
    return selected_.key;
}

std::uint32_t input_settings_page::selected_instance() const {
    std::lock_guard lock(mutex_);
    return selected_.instance_id;
}

// Takes no lock itself, because draw calls it with mutex_ held. The sub-pages hear the kind on
// every selection.
void input_settings_page::select(const input_device_entry& e) {
    selected_ = {e.key, e.instance_id, e.type, e.kind};
    for (mapping_page* page : sub_pages()) page->on_device_selected(selected_.kind);
}

// Expects mutex_ to be held. The device count is the trigger: a higher one brings in new devices,
// a lower one is only recorded, as take_removals handles the entries of devices that left.
void input_settings_page::notice_arrivals() {
    const std::vector<listed_device> devices = listed_devices();
    if (devices.size() == listed_count_) return;
    if (devices.size() > listed_count_) {
        std::set<std::string> new_keys;
        for (const listed_device& d : devices) {
            bool known = false;
            for (input_device_entry& e : entries_) {
                // A matching key means the device already has a line, often a disconnected
                // profile. That line is turned into the live device in place of adding another.
                if (e.key != d.key) continue;
                e.instance_id = d.instance_id;
                e.type = d.type;
                e.kind = device_kind_of(d.type);
                e.display_name = d.display_name;
                known = true;
            }
            if (!known) new_keys.insert(d.key);
        }
        // The set holds each new key once, so devices sharing a key add one line. The search below
        // cannot fail, since every key came from this same device list.
        for (const std::string& key : new_keys) {
            const auto it = std::find_if(devices.begin(), devices.end(), [&](const listed_device& d) { return d.key == key; });
            input_device_entry e;
            e.display_name = it->display_name;
            e.key = it->key;
            e.type = it->type;
            e.kind = device_kind_of(it->type);
            e.instance_id = it->instance_id;
            // The stored profile of the new device is copied into the working set. Apply erases
            // stored profiles that are missing from that set, so without the copy it would delete
            // this one. A working profile already there is kept, with its edits.
            if (e.kind == kind_joystick && !state_.joysticks.contains(key))
                if (auto p = settings_.joystick_profiles.find(key); p != settings_.joystick_profiles.end())
                    state_.joysticks.emplace(key, p->second);
            if (e.kind == kind_gamepad && !state_.gamepads.contains(key))
                if (auto p = settings_.gamepad_profiles.find(key); p != settings_.gamepad_profiles.end())
                    state_.gamepads.emplace(key, p->second);
            entries_.push_back(std::move(e));
        }
        state_.recompute_dirty();
        dirty_ = state_.dirty;
    }
    listed_count_ = devices.size();
}

// Holds mutex_ until it returns, so the functions called from here must not lock it again. List
// changes come before the selection is looked up, because adding entries can invalidate an
// iterator into entries_.
void input_settings_page::draw() {
    const ui_shared& ui = shared_ui();
    const ImGuiStyle& style = ImGui::GetStyle();
    state_.compute_sizes(ui);
    std::lock_guard lock(mutex_);
    section_heading(ui, "Input Devices");
    take_removals();
    notice_arrivals();

    auto selected = std::find_if(entries_.begin(), entries_.end(), [&](const input_device_entry& e) {
        return e.key == selected_.key && e.instance_id == selected_.instance_id;
    });
    // Covers the first frame without a selection, a removed configuration, and a selected device
    // that was unplugged: its entry now has id 0 while selected_ still holds the old one. In each
    // case the first line is chosen.
    if (selected == entries_.end() && !entries_.empty()) {
        select(entries_.front());
        selected = entries_.begin();
    }

    ImGui::Dummy(ImVec2(style.ItemSpacing.x * 1.25f, 0));
    ImGui::SameLine();
    // The list gives way to the button and the type beside it, down to a
    // third of its usual width; below that the type moves to its own line.
    const std::string type_text =
        entries_.empty() || selected == entries_.end() ? std::string()
                                                       : fmt::format("Input Type: {}", input_type_text(selected->type));
    const float beside = ImGui::CalcTextSize("Remove Configuration").x + 2 * style.FramePadding.x +
                         ImGui::CalcTextSize(type_text.c_str()).x + 2 * style.ItemSpacing.x;
    const float room = ImGui::GetContentRegionAvail().x - beside;
    // At scale 1 a room of 450 gives a list 450 wide, 900 gives 600, and 150 gives 200. In the
    // last case the type text below starts a new line.
    ImGui::SetNextItemWidth(std::clamp(room, 200 * ui.scale, 600 * ui.scale));
    if (entries_.empty()) {
        ImGui::BeginDisabled();
        if (ImGui::BeginCombo("##Inputs", "None")) ImGui::EndCombo();
        ImGui::EndDisabled();
        note_combo("##Inputs", "None");
        ImGui::Indent();
        warning_text("No gamepad or joystick-style inputs detected or previously mapped. Please connect an "
                     "appropriate device.");
        ImGui::Unindent();
        return;
    }
    // A copy of the name the box shows this frame; a choice made below moves the selection but not
    // this text.
    const std::string preview = selected->display_name;
    if (ImGui::BeginCombo("##Inputs", preview.c_str())) {
        // The choice is applied after the loop, so the selected mark is judged against the same
        // entry for every line.
        std::optional<std::size_t> chosen;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            ImGui::PushID(static_cast<int>(entries_[i].instance_id));
            // Instance ids alone are not unique, as every disconnected profile has 0. The index
            // keeps the widget ids apart when names are equal too.
            ImGui::PushID(static_cast<int>(i));
            const bool is_selected = &entries_[i] == &*selected;
            if (ImGui::Selectable(entries_[i].display_name.c_str(), is_selected)) chosen = i;
            note_item(entries_[i].display_name.c_str());
            ImGui::PopID();
            ImGui::PopID();
        }
        ImGui::EndCombo();
        if (chosen) {
            select(entries_[*chosen]);
            selected = entries_.begin() + static_cast<std::ptrdiff_t>(*chosen);
        }
    }
    note_combo("##Inputs", preview);

    ImGui::SameLine();
    // Connected devices and the keyboard (type 1) cannot be removed. The value is kept so that
    // BeginDisabled and EndDisabled stay paired.
    const bool removable = selected->instance_id == 0 && selected->type != 1;
    if (!removable) ImGui::BeginDisabled();
    const bool remove = ui_button("Remove Configuration");
    if (!removable) ImGui::EndDisabled();
    if (remove && removable) {
        // Key and kind are copied first, because erasing destroys the entry that selected points
        // to.
        const std::string key = selected->key;
        const std::uint8_t kind = selected->kind;
        std::erase_if(entries_, [&](const input_device_entry& e) { return e.key == key; });
        if (kind == kind_joystick) state_.joysticks.erase(key);
        if (kind == kind_gamepad) state_.gamepads.erase(key);
        state_.recompute_dirty();
        dirty_ = state_.dirty;
        // selected is no longer valid after the erase, so nothing below may run. The next frame
        // finds no match and picks the first line. The configuration itself keeps the profile
        // until Apply.
        return;
    }

    if (room >= 200 * ui.scale) ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    // The list may have chosen another device this frame.
    const std::string shown_type = fmt::format("Input Type: {}", input_type_text(selected->type));
    ImGui::TextUnformatted(shown_type.c_str());
    note_item(shown_type.c_str());
    ImGui::Dummy(ImVec2(0, style.ItemSpacing.y * 0.25f));

    // At most one of the two pointers is set, by the entry's kind. Entries without a working
    // profile, among them the keyboard, end here and show no tabs.
    gamepad_profile* pad = nullptr;
    joystick_profile* stick = nullptr;
    if (selected->kind == kind_gamepad)
        if (auto it = state_.gamepads.find(selected->key); it != state_.gamepads.end()) pad = &it->second;
    if (selected->kind == kind_joystick)
        if (auto it = state_.joysticks.find(selected->key); it != state_.joysticks.end()) stick = &it->second;
    if (!pad && !stick) return;

    // Stays null unless the id still leads to a live device with the same key; the page then
    // counts the entry as disconnected.
    input_device* device = nullptr;
    if (input_ && selected->instance_id != 0)
        if (input_device* d = input_->find_device(selected->instance_id); d && d->key == selected->key) device = d;
    // A live device's own type wins over the type stored in the profile's header.
    std::uint8_t type = device ? static_cast<std::uint8_t>(device->type)
                               : static_cast<std::uint8_t>(pad ? pad->header.type : stick->header.type);
    if (!device) {
        warning_text("Input settings cannot be changed when disconnected. To change settings for this input, please "
                     "reconnect the device.");
        note_item("Disconnected");
        ImGui::Spacing();
    }
    mapping_target target{*selected, type, device != nullptr, device ? device->instance_id : 0, device};

    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(ui.metrics.tab_frame_padding[0], ui.metrics.tab_frame_padding[1]));
    // The padding is needed only while the bar begins, and is popped before the early return so
    // that the style stack stays balanced either way.
    const bool tabs = ImGui::BeginTabBar("Tabs");
    ImGui::PopStyleVar();
    if (!tabs) return;
    for (mapping_page* page : sub_pages()) {
        if (!page->visible()) continue;
        ImGui::PushID(page->id().c_str());
        // Disables only the tab's header. The page draws after the matching EndDisabled, so
        // drawing cannot change the answer between the two calls.
        if (page->disabled()) ImGui::BeginDisabled();
        ImGui::PushFont(ui.fonts.body);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                            ImVec2(ui.metrics.tab_frame_padding[0], ui.metrics.tab_frame_padding[1]));
        // NoPushId keeps the title out of the ids of the widgets inside, which hang on page->id()
        // pushed above.
        const bool open_tab = ImGui::BeginTabItem(page->title().c_str(), nullptr, ImGuiTabItemFlags_NoPushId);
        note_item(page->title().c_str());
        ImGui::PopStyleVar(2);
        ImGui::PopFont();
        if (page->disabled()) ImGui::EndDisabled();
        if (open_tab) {
            // style refers to ImGui's live style, so the item spacing read here is the normal one
            // only because the zero spacing was popped before.
            ImGui::Dummy(ImVec2(0, style.ItemSpacing.y));
            // With no pad, stick is known to be set, as the function returned earlier when both
            // were null.
            if (pad)
                page->draw_for_gamepad(target, *pad);
            else
                page->draw_for_joystick(target, *stick);
            ImGui::Dummy(ImVec2(0, style.ItemSpacing.y));
            ImGui::EndTabItem();
        }
        ImGui::PopID();
    }
    ImGui::EndTabBar();
    // The sub-pages' edits reached the shared flag.
    dirty_ = state_.dirty;
}

}  // namespace tvl
