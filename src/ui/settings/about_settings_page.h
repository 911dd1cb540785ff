#pragma once

#include "ui/settings/settings_page.h"

namespace tvl {

// The last tab of the system settings: the logos, version, links and the
// read-me and licence viewers. Holds nothing to apply.
class about_settings_page final : public settings_page {
public:
    explicit about_settings_page(ui_shared& ui) : settings_page(ui, "About") {}
    void draw() override;

    // Strength of the second logo over the first at `seconds`: the logos
    // cross-fade over a 20-second cycle starting on the first.
    static float second_logo_alpha(double seconds);
};

}  // namespace tvl
