#pragma once

#include "games/vennix/flow/race_display_view.h"

namespace tvl {

struct vennix_flow;

// The race display as the program runs it: the frame's snapshot gathered
// from the race, link, ghost and player state that exists, and the effects
// sent to the sound layer, the lamps and the LEDs.
//
// Values whose owners are not built yet keep the snapshot's neutral
// defaults: the lap table, wrong way and view mode, the lap-time popup (until
// a marker fills the race timer's texts), the lap target, the cheat,
// unlimited-time and free-game flags, the race's gearbox and selected gear,
// the stations' names and marks, the region texts' kinds and the results
// hints.
void gather_race_view(vennix_flow& flow, race_view& view);

class program_race_display_effects final : public race_display_effects {
public:
    explicit program_race_display_effects(vennix_flow& flow) : flow_(flow) {}
    void play_cue(std::int32_t cue) override;
    void request_cue(std::int32_t code) override;
    void set_leader_lamp(bool lit) override;
    void draw_coin_count(overlay_draw_list& list, std::int32_t coins, std::uint32_t alpha, float x, float y,
                         float size, float angle) override;
    void draw_player_stats_block(overlay_draw_list& list, std::int32_t slot, float x_offset, float y_offset) override;
    void hide_lap_target() override;

private:
    vennix_flow& flow_;
};

// The frame's race snapshot (current_race_view), gathered once a frame: again
// only when the frame's clock or state differ from the snapshot's.
void refresh_race_view(vennix_flow& flow);

// The frame's race display: the snapshot refreshed once per frame, then the
// labels, radar and map (race states) ...
void draw_race_display_frame(vennix_flow& flow);
// ... and the HUD texts (every state; they keep their fade-in clock).
void draw_race_hud_frame(vennix_flow& flow);

}  // namespace tvl
