#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <SDL3/SDL_events.h>

#include "ui/settings/input_device_entries.h"
#include "ui/settings/mapping_page.h"
#include "ui/settings/mapping_state.h"
#include "ui/settings/settings_page.h"

namespace tvl {

class axis_mapping_page;
class button_mapping_page;
class config;
class force_feedback_page;
class input_manager;
class navigation_mapping_page;

// "Input": the joysticks and gamepads that are connected or have a stored
// profile, with the tabs that edit the selected one's pending profile. Device
// arrival is noticed by the draw; removal by an SDL event watch, which may
// run on another thread and hands the removed ids to the next draw.
class input_settings_page final : public settings_page {
public:
    // `input` may be null: the page then lists the stored profiles only.
    input_settings_page(ui_shared& ui, config& settings, input_manager* input);
    ~input_settings_page() override;

    void load() override;
    void draw() override;
    void apply() override;
    void discard() override;
    void recompute_dirty() override;
    bool is_dirty() const override { return state_.dirty; }

    // The SDL event watch (user data: the page); always returns false.
    static bool device_removal_watch(void* user_data, SDL_Event* event);
    bool watching() const { return watching_; }

    // For tests: copies taken under the lock.
    std::vector<input_device_entry> entries();
    std::string selected_key() const;
    std::uint32_t selected_instance() const;
    mapping_state& state() { return state_; }
    std::array<mapping_page*, 4> sub_pages() const;
    force_feedback_page& force_feedback() { return *force_feedback_; }

private:
    struct selection {
        std::string key;
        std::uint32_t instance_id = 0;
        std::uint8_t type = 0;
        std::uint8_t kind = 0;
    };

    void rebuild();
    void select(const input_device_entry& entry);
    void notice_arrivals();
    void draw_selected();
    std::vector<listed_device> listed_devices() const;
    void handle_removal(std::uint32_t instance_id);

    // Marks the entries of removed devices as not connected.
    void take_removals();

    config& settings_;
    input_manager* input_;
    mutable std::mutex mutex_;
    // Instance ids the watch saw removed. Kept apart from the entries: the
    // watch may run inside SDL's joystick lock (on the simulation thread),
    // while the draw holds the entries' lock and calls SDL, so the watch must
    // never wait for that lock.
    std::mutex removals_mutex_;
    std::vector<std::uint32_t> removals_;
    std::size_t listed_count_ = 0;
    std::vector<input_device_entry> entries_;
    mapping_state state_;
    selection selected_;
    std::unique_ptr<axis_mapping_page> axes_;
    std::unique_ptr<button_mapping_page> buttons_;
    std::unique_ptr<navigation_mapping_page> navigation_;
    std::unique_ptr<force_feedback_page> force_feedback_;
    bool watching_ = false;
};

}  // namespace tvl
