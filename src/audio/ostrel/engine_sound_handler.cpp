/*
 * Turns command records into changes on voice records and the reverb. handle picks the path: a
 * layered sound follows speed and load through play_layers, and positional sounds go through slots
 * of the voice handler without touching the layers. Layer records are held in layers_ while they
 * play; release_layers moves them to releasing_, and collect_released has to be called again and
 * again afterwards to hand them back. The mode decides whether a layer command starts the sounds
 * or only retunes them.
 */
#include "audio/ostrel/engine_sound_handler.h"

#include <algorithm>
#include <cmath>

#include "audio/ostrel/reverb.h"

namespace tvl {

namespace {

// Volume against load, one row per layer. Point i stands for a load of 40 * i - 80, so the 13
// points span -80 to 400.
constexpr std::array<std::array<float, 13>, 4> load_curves = {{
    {0, 0, 0.05f, 0.2f, 0.4f, 0.6f, 0.8f, 0.95f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f},
    {0.1f, 0, 0, 0.05f, 0.15f, 0.3f, 0.45f, 0.6f, 0.75f, 0.9f, 1.05f, 1.2f, 1.35f},
    {1.2f, 0.8f, 0.6f, 0.4f, 0.2f, 0.05f, 0, 0, 0, 0, 0, 0, 0},
    {},  // layer 3 is unused by every profile
}};
// Volume against speed, one row per layer, with a point every 1000 units of speed.
constexpr std::array<std::array<float, 11>, 4> speed_curves = {{
    {0.2f, 0.4f, 0.55f, 0.65f, 0.7f, 0.68f, 0.6f, 0.52f, 0.43f, 0.35f, 0.29f},
    {0.5f, 0, 0.15f, 0.36f, 0.5f, 0.62f, 0.75f, 0.87f, 1, 1.1f, 1.2f},
    {0.6f, 0.5f, 0.42f, 0.4f, 0.45f, 0.54f, 0.63f, 0.72f, 0.81f, 0.9f, 1},
    {},
}};
// The positional engine sound: voice command row 7's sound and volume.
constexpr std::int32_t positional_sound = 89;
constexpr std::int32_t positional_volume = 70;
constexpr float positional_pitch_factor = 0.000562f;
// One point per 20 units of load, starting at -80: load 0 falls on point 4 and gives 60.
constexpr std::array<float, 26> positional_load_curve = {114, 95,  80,  67,  60,  62,  69,  75,  82,
                                                         89,  96,  104, 115, 125, 134, 142, 151, 160,
                                                         171, 182, 193, 206, 220, 235, 254, 255};

template <std::size_t n>
float interpolate(const std::array<float, n>& curve, float at) {
    const float x = std::clamp(at, 0.0f, static_cast<float>(n - 1));
    // Stopping at n - 2 keeps i + 1 inside the array when x is the last point.
    const auto i = std::min(static_cast<std::size_t>(x), n - 2);
    return curve[i] + (curve[i + 1] - curve[i]) * (x - static_cast<float>(i));
}

// Sign-extends the low 15 bits: the shift drops bit 15 and makes bit 14 the sign, so 0x7FFF
// becomes -1.
std::int32_t signed15(std::uint16_t v) { return static_cast<std::int32_t>(static_cast<std::int16_t>(v << 1)) >> 1; }

}  // namespace

const std::array<engine_profile, 4>& engine_profiles() {
    static const std::array<engine_profile, 4> profiles = {{
        {90, 120, {15, 16, 14, -1}, {3000, 3000, 3000, 1}},
        {70, 256, {242, 243, 241, -1}, {3500, 3500, 2990, 1}},
        {70, 120, {182, 181, 180, -1}, {2800, 2800, 3000, 1500}},
        {70, 256, {242, 243, 241, -1}, {3500, 3500, 3250, 1}},
    }};
    return profiles;
}

// Drops the record pointers without releasing or freeing the records; the selected reverb preset
// is kept.
void engine_sound_handler::reset() {
    mode_ = 0;
    profile_ = 0;
    layers_ = {};
    for (positional_entry& e : positional_) e = {};
    releasing_.fill(nullptr);
}

void engine_sound_handler::release_layers() {
    if (mode_ != mode_layers) return;
    for (layer& l : layers_) {
        if (l.record == nullptr) continue;
        l.record->release();
        // The record goes back to the pool once its release has finished.
        for (voice_record*& slot : releasing_) {
            if (slot == nullptr) {
                slot = l.record;
                break;
            }
        }
    }
    layers_ = {};
    // With the mode cleared, the next layer command counts as a fresh start and allocates new
    // records while the old ones finish.
    mode_ = 0;
}

void engine_sound_handler::collect_released() {
    for (voice_record*& r : releasing_) {
        if (r == nullptr || r->playing != 0) continue;
        r->free();
        r = nullptr;
    }
}

// Each call updates pitch and volume, but only the first one after a stop or a change of profile
// starts the sounds. A change of profile reuses the records already held. The profile must be 1 to
// 4, as it indexes the table after subtracting 1.
void engine_sound_handler::play_layers(std::int32_t profile, std::uint16_t speed, std::uint16_t load) {
    bool changed = false;
    if (mode_ != mode_layers) {
        mode_ = mode_layers;
        layers_ = {};
        changed = true;
    } else if (profile != profile_) {
        changed = true;
    }
    const engine_profile& p = engine_profiles()[static_cast<std::size_t>(profile - 1)];
    if (changed) {
        profile_ = profile;
        for (std::size_t i = 0; i < layers_.size(); ++i) {
            layers_[i].smoothed_volume = 0.0f;
            if (p.sounds[i] >= 0 && layers_[i].record == nullptr) layers_[i].record = records_.allocate();
        }
    }
    load_ = std::clamp(signed15(load), -80, 399);
    speed_ = std::min<std::int32_t>(speed, 9999);
    // Converts load to a curve position: load 100 gives 4.5, which on layer 0 lies between 0.4 and
    // 0.6 and yields 0.5.
    const float x = static_cast<float>(load_ + 80) * 0.025f;
    const float y = static_cast<float>(speed_) * 0.001f;
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        layer& l = layers_[i];
        // Speed 4500 over a divisor of 3000 gives a ratio of 1.5.
        l.pitch_ratio = static_cast<float>(speed_) / p.divisors[i];
        float v = interpolate(load_curves[i], x);
        // The speed curve counts for layers 0 and 1 under positive load, and for the other two at
        // zero or negative load.
        if ((i < 2 && load_ > 0) || (i >= 2 && load_ <= 0)) v += interpolate(speed_curves[i], y);
        // Feeds back the previous result, so a volume builds up over several commands: a steady v
        // of 1 gives 0.707, then 1.207, then 1.560.
        l.smoothed_volume = (v + l.smoothed_volume) * 0.707f;
        if (l.record == nullptr) continue;
        l.record->pitch_multiplier = l.pitch_ratio;
        l.record->volume_multiplier = l.smoothed_volume;
        l.record->change_flags |= 0xC0;
    }
    if (!changed) return;
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        voice_record* r = layers_[i].record;
        if (r == nullptr) continue;
        const sound_definition& d = rom_.definition(p.sounds[i]);
        r->level = 127;
        r->playing = 1;
        r->pan = p.pan & 0x1FF;
        r->volume = p.volume;
        r->tag = 0;
        r->mix_priority = 128;
        r->distance = 3.0f;
        r->sound_index = p.sounds[i];
        r->note = d.base_note;
        r->hold_flags = 3;
        // Replaces the flags set in the update loop above, so a starting record carries
        // change_start alone.
        r->change_flags = change_start;
    }
}

void engine_sound_handler::play_positional(const command_record& r) {
    const auto& a = r.arguments;
    const std::int32_t id = a[2];
    positional_entry* entry = nullptr;
    for (positional_entry& e : positional_) {
        if (e.key == id) {
            entry = &e;
            break;
        }
    }
    // An unknown id claims a free entry, which stays claimed until reset; when all are taken the
    // command is dropped. Ids are unsigned 16-bit values, so none can equal the free mark -1.
    if (entry == nullptr) {
        for (positional_entry& e : positional_) {
            if (e.key == -1) {
                e.key = id;
                e.profile = 6;
                entry = &e;
                break;
            }
        }
    }
    if (entry == nullptr) return;

    const std::int32_t load = std::clamp(signed15(a[1]), -80, 399);
    // Joins a signed whole part with a 7-bit fraction; x takes its fraction from the high byte of
    // argument 5 and y from the low byte. Argument 3 of 10 with 0x4000 in argument 5 gives x =
    // 10.5.
    const float x = static_cast<float>(signed15(a[3]) * 128 + ((a[5] >> 8) & 0x7F)) / 128.0f;
    const float y = static_cast<float>(signed15(a[4]) * 128 + (a[5] & 0x7F)) / 128.0f;
    const sound_definition& d = rom_.definition(positional_sound);
    const float k = d.near_distance > 0.0f ? 1.0f / d.near_distance : 0.0f;
    float distance = board_distance(voices_.listener(), x, y);
    const float step = k * distance * 0.5f;
    float m = 0.0f;
    if (step <= 63.0f) m = attenuation_at(step);
    else distance = 0.0f;
    // The id packs the volume in its low 7 bits and the slot key in the 8 bits above: 0x0D64 is
    // volume 100, key 26.
    const std::int32_t base_volume = id & 0x7F;
    // The attenuated volume serves as priority, so a distant sound competes for a slot with a
    // lower value; beyond step 63 it is 0.
    const auto priority = static_cast<std::int32_t>(m * static_cast<float>(base_volume));
    const std::int32_t key = (id >> 7) & 0xFF;
    channel_slot* s = voices_.find_slot_by_key(key, priority);
    if (s == nullptr) return;
    s->state = slot_state::engine;
    s->command = 7;
    s->x = x;
    s->y = y;
    s->attenuation = 0.001f;
    s->source_speed = static_cast<float>(static_cast<std::int16_t>(a[6])) * 0.00024f;
    s->direction = a[7];
    // Rounds the pitch down to a multiple of 1/4096.
    s->pitch_scale = std::floor(static_cast<float>(a[0]) * positional_pitch_factor * 4096.0f) / 4096.0f;
    voice_record& v = *s->record;
    v.mix_priority = static_cast<std::uint32_t>(s->priority);
    // A voice already playing this sound keeps running with the slot's new position, speed and
    // pitch; starting it again would cut it off. The load modulation below is therefore set only
    // at a start.
    if (v.playing != 0 && v.sound_index == positional_sound) return;
    s->key = key;
    s->inverse_near = k;
    s->base_volume = base_volume;
    s->priority = priority;
    s->loops = d.loop_start < d.loop_end;
    v.level = 127;
    v.playing = 1;
    v.pitch_multiplier = s->pitch_scale;
    v.modulation1 = static_cast<std::uint8_t>(interpolate(positional_load_curve, static_cast<float>(load + 80) / 20.0f));
    v.modulation2 = 0;
    v.sound_index = positional_sound;
    v.volume = positional_volume;
    v.distance = distance;
    v.note = d.base_note;
    v.tag = 0;
    v.hold_flags = 3;
    v.change_flags = change_start;
}

void engine_sound_handler::handle(const command_record& r) {
    switch (r.command) {
        case 0:
            release_layers();
            break;
        case 6:
            play_positional(r);
            break;
        case 7:
        case 8:
        case 9:
        case 10:
            play_layers(r.command - 6, r.arguments[0], r.arguments[1]);
            break;
        case 12:
            // Gains scale the selected preset's factors, with 8192 as one, so without a preset
            // there is nothing to scale. Argument 1 feeds the first gain and argument 0 the
            // second.
            if (preset_ != 0) {
                const reverb_preset& p = reverb_presets()[static_cast<std::size_t>(preset_ - 1)];
                reverb_.set_target_gains(p.gain0_factor * static_cast<float>(r.arguments[1]) / 8192.0f,
                                         p.gain1_factor * static_cast<float>(r.arguments[0]) / 8192.0f);
            }
            break;
        case 15: {
            const std::int32_t n = r.arguments[0];
            // Preset 0 is accepted and makes later gain commands do nothing; numbers above 12
            // leave the current preset in place.
            if (n < 0 || n > 12) break;
            preset_ = n;
            reverb_.request_preset(n);
            break;
        }
        default:
            break;
    }
}

}  // namespace tvl
