#pragma once

#include <span>
#include <string>

#include "ui/settings/settings_page.h"
#include "ui/ui_screen.h"

namespace tvl {

class config;

// A tabbed window of settings pages with Close, Revert and Apply. With
// unapplied changes it refuses to close and asks first ("Close Without
// Applying").
class settings_window : public ui_screen {
public:
    settings_window(ui_shared& shared, screen_id id, config& settings, std::string title);

    void draw(const ui_viewport& viewport) override;
    bool request_close() override;
    virtual std::span<settings_page* const> pages() const = 0;

    const std::string& title() const { return title_; }
    bool any_dirty() const;
    // Why the last Apply could not save the settings file; empty when it could.
    const std::string& save_error() const { return save_error_; }

protected:
    // Runs `load` on every page; the concrete window calls it once its pages exist.
    void load_pages();
    // Hooks of the system window around the tabs.
    virtual void before_tabs() {}
    virtual void tab_hovered_while_disabled(settings_page& page, bool hovered);
    virtual bool take_select_first_tab() { return false; }

    config& settings_;

private:
    void draw_tab(settings_page& page, bool first);
    void draw_save_error();
    void draw_actions_row(const ui_viewport& viewport);
    void draw_close_dialog(const ui_viewport& viewport);
    void draw_revert_dialog(const ui_viewport& viewport);
    // Applies the dirty pages and saves the settings file; false (with the
    // reason kept for the pages to show) when the file could not be saved.
    bool apply_dirty_pages();
    void discard_dirty_pages();

    std::string title_;
    std::string save_error_;
    bool close_prompt_ = false;
    bool dismiss_dialogs_ = false;  // the back control asked to close the open dialogs
};

}  // namespace tvl
