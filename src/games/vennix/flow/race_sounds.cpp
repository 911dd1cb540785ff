#include "games/vennix/flow/race_sounds.h"

#include "audio/vennix/vennix_sound_layer.h"
#include "games/vennix/flow/vennix_flow.h"

namespace tvl {

namespace {

template <typename F>
void with_race_layer(vennix_flow& flow, F&& f) {
    const auto lock = flow.services->lock_game();
    if (vennix_sound_layer* layer = flow.services->sound_layer()) f(*layer);
}

}  // namespace

void play_race_cue(vennix_flow& flow, std::int32_t cue, std::uint8_t priority) {
    with_race_layer(flow, [&](vennix_sound_layer& l) { l.calls.play_sound_cue(cue, priority); });
}

void request_race_cue(vennix_flow& flow, std::int32_t cue) {
    with_race_layer(flow, [&](vennix_sound_layer& l) { l.calls.request_sound_cue(cue); });
}

void select_race_music(vennix_flow& flow, int track) {
    with_race_layer(flow, [&](vennix_sound_layer& l) { l.music.select_music_track(track, false); });
}

void start_race_track_music(vennix_flow& flow, int track_music) {
    with_race_layer(flow, [&](vennix_sound_layer& l) { l.music.start_track_music(track_music, false); });
}

}  // namespace tvl
