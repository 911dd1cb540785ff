/*
 * Draws the multiplayer page's one centred button; a click sets signed_up_ and then opens the
 * sign-up address through the host.
 */
#include "ui/settings/placeholder_pages.h"

#include <imgui.h>

#include "ui/ui_host.h"
#include "ui/ui_shared.h"
#include "ui/widgets.h"

namespace tvl {

void multiplayer_settings_page::draw() {
    if (draw_centred([] { return ui_button("Sign up for the Beta"); })) {
        signed_up_ = true;
        with_web_address(web_address::beta_sign_up, [&](const std::string& url) { ui().host->open_url(url); });
    }
}

}  // namespace tvl
