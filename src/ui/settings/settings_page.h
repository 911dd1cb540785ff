#pragma once

#include <cstdint>
#include <string>

namespace tvl {

struct ui_shared;

// Kinds of disabled placeholder pages.
enum class placeholder_kind : std::int32_t {
    none = -1,         // an ordinary page
    unlocks = 0,       // unlocks after its tooltip was shown 20 times
    stays_locked = 1,
};

// One tab of a settings window. A page edits a pending copy of the settings;
// controls change only that copy and recompute the dirty flag.
class settings_page {
public:
    settings_page(ui_shared& ui, std::string title, placeholder_kind kind = placeholder_kind::none,
                  bool disabled = false)
        : ui_(&ui), title_(std::move(title)), kind_(kind), disabled_(disabled) {}
    virtual ~settings_page() = default;
    settings_page(const settings_page&) = delete;
    settings_page& operator=(const settings_page&) = delete;

    // Called once when the window is built: fill the pending copy.
    virtual void load() {}
    virtual void draw() {}
    // Write the pending copy into the configuration.
    virtual void apply() {}
    // Act on the applied values.
    virtual void after_apply() {}
    // Copy the configuration back into the pending copy.
    virtual void discard() {}
    // Compare pending copy and configuration into the dirty flag.
    virtual void recompute_dirty() {}
    virtual bool is_dirty() const { return dirty_; }

    const std::string& id() const { return title_; }
    const std::string& title() const { return title_; }
    placeholder_kind kind() const { return kind_; }
    bool disabled() const { return disabled_; }
    void set_disabled(bool disabled) { disabled_ = disabled; }
    bool visible() const { return visible_; }
    void set_visible(bool visible) { visible_ = visible; }

protected:
    ui_shared& ui() const { return *ui_; }
    ui_shared& shared_ui() const { return *ui_; }
    bool dirty_ = false;

private:
    ui_shared* ui_;
    std::string title_;
    placeholder_kind kind_;
    bool disabled_;
    bool visible_ = true;
};

}  // namespace tvl
