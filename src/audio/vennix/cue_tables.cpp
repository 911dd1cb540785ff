/*
 * Looks up how a cue plays from its id and works out cue durations from the samples in the loaded
 * banks. The default tables start with every duration at 0, so take_durations_from has to run
 * after the banks are loaded.
 */
#include "audio/vennix/cue_tables.h"

#include <algorithm>

#include "audio/vennix/sound_bank_loader.h"

namespace tvl {

namespace {

constexpr cue_row neutral_row{65535, 255, 255, 0, 127, 0};

constexpr std::array<sound_environment, 2> environments = {{
    {255, 0.6f, 0.65f, 0.75f},
    {0, 0.7f, 1.0f, 0.75f},
}};

template <std::size_t n>
void fill_durations(std::array<cue_row, n>& rows, const sound_bank_loader& banks, std::size_t bank) {
    for (std::size_t i = 0; i < n; ++i) {
        const auto sample = banks.sample_in_bank(bank, i);
        if (!sample || sample->length == 0) {
            rows[i].duration_ms = 0;
            continue;
        }
        const std::uint64_t rate = sample->half_rate() ? 15625 : 31250;
        // Adding rate - 1 rounds up: a length of 100 at 31250 gives 131249 / 31250 = 4 ms, not 3.
        const std::uint64_t ms = (std::uint64_t{sample->length} * 1000 + rate - 1) / rate;
        // Caps at the largest value the 16-bit field holds; a longer sample would otherwise wrap
        // to a short time.
        rows[i].duration_ms = static_cast<std::uint16_t>(std::min<std::uint64_t>(ms, 65535));
    }
}

}  // namespace

const cue_row& cue_tables::row(std::uint32_t id) const {
    const std::uint32_t index = cue_index(id);
    switch (cue_table_number(id)) {
        case 0:
            return index < common.size() ? common[index] : neutral_row;
        case 1:
            return index < speech.size() ? speech[index] : neutral_row;
        default:
            return neutral_row;
    }
}

// An index past the end of table 0 or 1 also gives 65535, through the neutral row.
std::int32_t cue_tables::duration_ms(std::uint32_t id) const {
    return cue_table_number(id) <= 1 ? row(id).duration_ms : 65535;
}

void cue_tables::take_durations_from(const sound_bank_loader& banks) {
    // The default tables leave every duration to the samples; a language
    // change brings other speech samples, so their durations are taken anew.
    fill_durations(common, banks, 0);
    fill_durations(speech, banks, 1);
}

cue_tables default_cue_tables() {
    cue_tables t;
    for (cue_row& r : t.common) r = cue_row{0, 255, 0, 0, 127, 0};
    for (cue_row& r : t.speech) r = cue_row{0, 0, 255, 1, 127, 0};
    return t;
}

const sound_environment& sound_environment_row(std::uint8_t index) { return environments[index == 1 ? 1 : 0]; }

}  // namespace tvl
