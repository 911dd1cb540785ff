/*
 * Hands out voice records lowest number first and collects the changed ones in a list; a record
 * must keep its tag until that list is built, since a freed one is passed over.
 */
#include "audio/ostrel/voice_record.h"

namespace tvl {

void voice_record::initialise() {
    change_flags = 0;
    tag = -1;
    hold_flags = 0;
    volume = 100;
    note = 0;
    cents = 0;
    playing = 0;
    sound_index = 0;
    level = 100;
    modulation1 = 255;
    modulation2 = 0;
    mix_priority = 0;
    distance = 0.0f;
    pan = 0;
    pitch_multiplier = 1.0f;
    volume_multiplier = 1.0f;
    allocated = true;
}

void voice_record::release() {
    if (hold_flags == 0) return;
    hold_flags = 0;
    // Plain assignment loses no pending change, because change_start already contains the bits of
    // every other flag.
    change_flags = change_start;
}

voice_records::voice_records() {
    for (std::size_t i = 0; i < count; ++i) records_[i].number = static_cast<std::int32_t>(i);
}

voice_record* voice_records::allocate() {
    for (voice_record& r : records_) {
        if (r.allocated) continue;
        r.initialise();
        return &r;
    }
    return nullptr;
}

void voice_records::rebuild_change_list() {
    change_count_ = 0;
    for (voice_record& r : records_) {
        if (r.change_flags != 0 && r.tag != -1) change_list_[change_count_++] = &r;
    }
}

}  // namespace tvl
