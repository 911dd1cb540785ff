#pragma once

#include <cstdint>

namespace tvl {

// The music calls of the second game's race code, which owns them (and the
// music flags they set): the audio side's music selection starts and levels
// its tracks through them.
class race_music_calls {
public:
    virtual ~race_music_calls() = default;
    // Level, stream select, start and tag; nothing while music plays, while
    // no stream is loaded, or while game sound is off and not forced.
    virtual void play_music_track(std::uint8_t level, bool loop, int track, bool forced) = 0;
    // The music level while game sound is on.
    virtual void send_music_volume(std::uint8_t level) = 0;
    // The race code owns the one music fade: this starts its 1500 ms fade of
    // the playing track to silence, or sends level 0 when it is silent
    // already. The race code says when it has ended (music_selection::
    // fade_finished).
    virtual void fade_music_out() = 0;
    // Ends any fade and puts the music back at its full level.
    virtual void reset_music_fade() = 0;
};

}  // namespace tvl
