/*
 * Each sound or music request is wrapped in a callable that one helper runs on the sound layer, so
 * the locking and the test for a missing layer are written once.
 */
#include "games/vennix/flow/race_sounds.h"

#include <array>

#include "audio/vennix/vennix_sound_layer.h"
#include "games/vennix/flow/vennix_flow.h"

namespace tvl {

namespace {

template <typename F>
void with_race_layer(vennix_flow& flow, F&& f) {
    // Taken before the layer is fetched and held until the call returns, so the pointer is used
    // under the lock.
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

int race_track_music(std::int32_t track) {
    // Stream 1 is the selection's tune; the tracks' own follow it.
    static constexpr std::array<int, 8> streams{2, 3, 4, 5, 6, 7, 8, 2};
    // The range test comes before the cast, so a negative track can't turn into a huge index.
    return track >= 0 && track < static_cast<std::int32_t>(streams.size()) ? streams[static_cast<std::size_t>(track)] : 0;
}

void start_race_track_music(vennix_flow& flow, std::int32_t track) {
    // An out-of-range track still makes the call below, with stream 0.
    const int stream = race_track_music(track);
    with_race_layer(flow, [&](vennix_sound_layer& l) { l.music.start_track_music(stream, false); });
}

}  // namespace tvl
