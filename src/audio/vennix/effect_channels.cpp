/*
 * Turns a car's wheel slip into skid levels and plays them as looping cues on a fixed set of
 * channels. update_car_skid_sounds raises or fades four skid channels and writes the effect bits
 * and per-wheel intensities for marks and particles. When the car is audible it passes each
 * running level to effect_channels::update under the same channel number, 0 to 3. That method
 * starts, adjusts or stops a call in the shared pool, and its stored handle links one update to
 * the next.
 */
#include "audio/vennix/effect_channels.h"

#include <algorithm>
#include <cmath>

#include "audio/vennix/engine_sound_services.h"
#include "audio/vennix/sound_call_codes.h"
#include "audio/vennix/sound_call_pool.h"

namespace tvl {

namespace {

struct channel_cue {
    std::int32_t cue;  // 0x80n: common cue n, looping
    std::uint8_t priority;
    std::uint8_t left_right;
    std::uint8_t front_back;
};

constexpr std::array<channel_cue, effect_channel_count> channel_cues = {{
    {0x805, 34, 16, 96},
    {0x805, 35, 240, 96},
    {0x804, 36, 127, 0},
    {0x804, 33, 127, 96},
    {-1, 0, 127, 96},  // never driven
    {0x802, 37, 127, 96},
    {0x801, 42, 127, 96},  // never driven
    {0x801, 37, 127, 96},
}};

// scale is 1 / (slip_full - slip_start), so the three must change together: 4000 - 2000 gives
// 0.0005. Otherwise full slip no longer lands on level_full and pitch_full.
struct skid_parameters {
    float slip_start, slip_full, scale;
    float pitch_start, pitch_full;
    float level_start, level_full;
    int mark_threshold, particle_threshold;
    std::uint32_t mark_bits, particle_bits;
    std::array<int, 2> wheels;
};

constexpr std::array<skid_parameters, 4> skid_table = {{
    {2000, 4000, 0.0005f, 0.85f, 1.1f, 64, 255, 64, 190, 0x202, 0x20000, {1, 3}},
    {2000, 4000, 0.0005f, 0.85f, 1.1f, 64, 255, 64, 190, 0x404, 0x10000, {2, 0}},
    {1500, 3500, 0.0005f, 1.0f, 1.25f, 100, 255, 128, 250, 0x006, 0xC0000, {0, 1}},
    {3000, 4000, 0.001f, 0.9f, 1.1f, 100, 255, 100, 100, 0x600, 0x30000, {3, 2}},
}};

constexpr float max_pitch = 3.999938f;

bool driven(int c) { return c >= 0 && c < static_cast<int>(effect_channel_count) && c != 4 && c != 6; }

// Needs a level above the threshold, as a negative result would wrap in the unsigned return. Level
// 255 over threshold 190 gives 65 x 256 / 66 = 252.
std::uint16_t intensity_above(int level, int threshold) {
    return static_cast<std::uint16_t>(((level - threshold) << 8) / (256 - threshold));
}

}  // namespace

void effect_channels::reset() { channels_.fill(effect_channel_state{}); }

std::uint32_t effect_channels::update(int c, int level, float pitch) {
    if (!driven(c)) return 0;
    effect_channel_state& state = channels_[static_cast<std::size_t>(c)];
    if (level <= 0) {
        calls_.stop_sound_call(state.handle);
        state = effect_channel_state{};
        return 0;
    }
    float p = std::clamp(pitch, 0.2f, 5.0f);
    // Channels 0 to 3 sound at a fixed pitch, so the pitch the skid code computes is not heard.
    if (c <= 3) p = 1.0f;
    level = std::min(level, 255);
    const channel_cue& cue = channel_cues[static_cast<std::size_t>(c)];

    if (sound_call* call = calls_.find(state.handle)) {
        // Touched while in use, so the looping call never ages out.
        calls_.touch(*call);
        if (level != state.level || refresh_[static_cast<std::size_t>(c)]) {
            refresh_[static_cast<std::size_t>(c)] = false;
            calls_.set_volume(*call, static_cast<std::uint8_t>(level), static_cast<std::uint8_t>(level));
        }
        if ((c == 5 || c == 7) && p != state.pitch) {
            // Pitch 1.0 goes out as 16383. The cap keeps the word within 16 bits: 5.0 would become
            // 81918 and wrap to 16382, almost normal pitch.
            const std::uint16_t words[] = {sound_code::voice_pitch, call->slot,
                                           static_cast<std::uint16_t>(static_cast<std::int32_t>(std::min(p, max_pitch) * 65535.0f) >> 2)};
            calls_.sender().send(words, nullptr, false);
        }
        state.level = static_cast<std::int16_t>(level);
        state.pitch = p;
        return state.handle;
    }
    // Reached on first use and also when the pool no longer finds the handle, so a lost call
    // starts again.
    state.handle = calls_.start_sound_call(cue.cue, static_cast<std::uint8_t>(level), static_cast<std::uint8_t>(level),
                                           cue.left_right, cue.front_back, cue.priority, p);
    state.level = static_cast<std::int16_t>(level);
    state.pitch = p;
    return state.handle;
}

void update_car_skid_sounds(int car, skid_car& s, bool skid_off, bool audible, effect_channels& effects,
                            engine_sound_services* engines) {
    const bool loose = std::any_of(s.wheel_surface.begin(), s.wheel_surface.end(), [](std::uint8_t w) { return w == 1 || w == 2; });
    const bool grass = std::all_of(s.wheel_surface.begin(), s.wheel_surface.end(), [](std::uint8_t w) { return w == 6; });
    if (loose || grass || skid_off) {
        if (engines) engines->stop_engine_voices(car);
        if (loose) s.particle_intensity.fill(255);
        // 0xF0000 joins the particle bits of all skid_table rows and 0x0606 their mark bits, so a
        // row with other bits needs these masks widened.
        if (loose && s.speed > 10.0f) {
            s.effect_bits |= 0xF0000;
        } else {
            s.effect_bits &= ~0xF0606u;
        }
        return;
    }
    for (std::size_t c = 0; c < skid_table.size(); ++c) {
        const skid_parameters& t = skid_table[c];
        skid_channel& ch = s.channels[c];
        const float slip = std::max(std::fabs(s.channel_slip[c][0]), std::fabs(s.channel_slip[c][1]));
        if (slip < t.slip_start) {
            if (!ch.active) continue;
            // Fades by 10 a call instead of cutting off: from 64 the channel ends on the seventh
            // call. Until then the code below runs with the last pitch.
            ch.level -= 10;
            if (ch.level <= 0) {
                ch = skid_channel{};
                // Rows share bits and wheels, so this can clear what another channel set. A
                // running channel later in the table sets its own again in this pass, an earlier
                // one on the next call.
                s.effect_bits &= ~(t.mark_bits | t.particle_bits);
                for (int w : t.wheels) {
                    s.skid_mark_intensity[static_cast<std::size_t>(w)] = 0;
                    s.particle_intensity[static_cast<std::size_t>(w)] = 0;
                }
                if (audible) effects.update(static_cast<int>(c), 0, 1.0f);
                continue;
            }
        } else {
            ch.active = true;
            // Slip 3000 in row 0 gives q = 0.5, level 159 and pitch 0.975. Marks get 95 x 256 /
            // 192 = 126; particles stay 0, as 159 is under 190.
            const float q = (std::min(slip, t.slip_full) - t.slip_start) * t.scale;
            ch.pitch = t.pitch_start + (t.pitch_full - t.pitch_start) * q;
            ch.level = static_cast<int>(t.level_start + (t.level_full - t.level_start) * q);
        }
        const bool marks = ch.level > t.mark_threshold;
        if (marks) s.effect_bits |= t.mark_bits;
        const bool particles = ch.level > t.particle_threshold;
        if (particles) s.effect_bits |= t.particle_bits;
        for (int w : t.wheels) {
            s.skid_mark_intensity[static_cast<std::size_t>(w)] = marks ? intensity_above(ch.level, t.mark_threshold) : 0;
            s.particle_intensity[static_cast<std::size_t>(w)] =
                particles ? intensity_above(ch.level, t.particle_threshold) : 0;
        }
        if (audible) effects.update(static_cast<int>(c), ch.level, ch.pitch);
    }
}

}  // namespace tvl
