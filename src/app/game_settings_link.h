#pragma once

#include "ui/settings/game_settings_services.h"

namespace tvl {

class app_context;

// The games' settings windows' services over the running program: the
// assets found at start-up, the second game's players and sound cues.
game_settings_services game_settings_services_of(app_context& app);

}  // namespace tvl
