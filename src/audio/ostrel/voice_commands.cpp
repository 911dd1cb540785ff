/*
 * Holds the fixed data behind the voice commands and the lookups made on it. The command table is
 * built once, in layers where a later write to a row replaces an earlier one, so the order of the
 * steps in build_table matters. The attenuation and sine tables serve two small functions that
 * turn a distance step into a gain and an angle into a cosine. Callers get references to static
 * tables that stay unchanged after their first use.
 */
#include "audio/ostrel/voice_commands.h"

#include <cmath>

namespace tvl {

namespace {

using k = voice_kind;

// Overwrites the whole row, whatever an earlier step stored there. The row number is not checked,
// so it must lie in 0 to 144.
void put(std::array<voice_command_row, voice_command_count>& t, int row, voice_kind kind, int sound, int volume,
         int pan, int priority) {
    t[static_cast<std::size_t>(row)] = {kind, sound, volume, pan, priority};
}

std::array<voice_command_row, voice_command_count> build_table() {
    std::array<voice_command_row, voice_command_count> t{};
    put(t, 0, k::listener, 0, 0, 0, 0);
    put(t, 1, k::release_all, 0, 0, 0, 0);
    put(t, 2, k::release_key, 0, 0, 0, 0);
    // Rows 3 to 7 do nothing (the default).

    // Positional one-shots: sound, volume, priority.
    for (int row = 8; row <= 13; ++row) put(t, row, k::positional, row, 210, 0, 64);
    // The priority column stays 0 in these rows because a positional sound takes its base priority
    // from the low 7 bits of the command's first argument.
    put(t, 14, k::positional, 43, 185, 0, 0);
    put(t, 15, k::positional, 31, 175, 0, 0);
    put(t, 16, k::positional, 57, 125, 0, 0);
    put(t, 17, k::positional, 127, 220, 0, 0);
    put(t, 18, k::positional, 128, 165, 0, 0);
    put(t, 19, k::positional, 222, 255, 0, 0);
    put(t, 20, k::positional, 57, 25, 0, 0);

    // Looping voice channels.
    put(t, 21, k::voice_channel, 125, 95, 0, 0);
    put(t, 22, k::voice_channel, 126, 95, 0, 0);
    put(t, 23, k::voice_channel, 153, 190, 0, 40);
    // The last number is the priority that decides which slot the sound may take: at 200 these
    // rows displace the 160 of most one-shots, while the rows with 0 yield to them.
    put(t, 24, k::voice_channel, 114, 85, 256, 200);
    put(t, 25, k::voice_channel, 115, 105, 256, 200);
    put(t, 26, k::voice_channel, 154, 105, 256, 200);
    put(t, 27, k::voice_channel, 98, 95, 256, 0);
    put(t, 28, k::voice_channel, 125, 95, 384, 0);
    put(t, 29, k::voice_channel, 125, 95, 128, 0);

    // Fixed-pan sounds: volume and pan come with the command.
    constexpr std::pair<int, int> fixed[] = {{30, 32}, {31, 33}, {32, 34}, {33, 45}, {34, 29},  {35, 41}, {36, 58},
                                             {37, 105}, {38, 121}, {40, 86}, {41, 150}, {42, 54}, {43, 28}, {123, 150}};
    // The zeros for volume and pan are never played: the handler passes the command's first two
    // arguments in their place.
    for (auto [row, sound] : fixed) put(t, row, k::fixed_pan, sound, 0, 0, 160);

    // One-shots from 44 on; where pan and priority are not given they are 0 and 160.
    for (int row = 44; row <= 144; ++row) put(t, row, k::one_shot, 0, 0, 0, 160);
    struct one_shot { int row, sound, volume, pan, priority; };
    constexpr one_shot shots[] = {
        {44, 35, 150, 256, 160}, {45, 36, 200, 0, 200}, {46, 17, 105, 0, 200}, {47, 26, 150, 0, 160},
        {49, 19, 180, 0, 200},   {51, 124, 145, 0, 160}, {52, 113, 140, 0, 160}, {53, 87, 170, 0, 160},
        {54, 44, 140, 0, 160},   {55, 146, 100, 0, 160}, {57, 39, 200, 0, 255},  {58, 40, 205, 0, 255},
        {59, 149, 180, 0, 160},  {60, 151, 180, 0, 160}, {61, 95, 180, 0, 160},  {62, 120, 220, 0, 160},
        {63, 134, 90, 0, 160},   {64, 183, 140, 0, 160}, {65, 84, 60, 0, 160},   {67, 135, 140, 0, 160},
        {69, 136, 120, 0, 160},  {71, 136, 120, 0, 160}, {73, 136, 120, 0, 160}, {75, 193, 160, 0, 160},
        {94, 18, 100, 0, 160},   {95, 20, 20, 0, 160},   {97, 21, 25, 0, 160},   {99, 22, 60, 0, 160},
        {104, 232, 140, 256, 160}, {105, 233, 150, 256, 160}, {106, 234, 150, 256, 160}, {107, 4, 180, 0, 160},
        {108, 127, 50, 0, 100},  {109, 128, 70, 0, 100}, {110, 42, 70, 256, 100}, {111, 42, 70, 0, 100},
        {112, 81, 60, 0, 100},   {113, 81, 100, 256, 100}, {114, 81, 160, 0, 100}, {122, 88, 130, 0, 230},
        {124, 129, 50, 0, 160},  {125, 42, 70, 128, 120}, {127, 42, 70, 384, 120}, {129, 2, 448, 1024, 255},
        {130, 3, 64, 1024, 255}, {131, 0, 320, 1024, 255}, {132, 1, 192, 1024, 255}, {133, 222, 210, 0, 0},
        {142, 119, 240, 0, 64},  {144, 118, 255, 0, 64},
    };
    // A pan of 1024 in this list is two full turns of 512 steps, so it becomes 0 when the handler
    // masks it to 9 bits; 256 and 384 pass through unchanged.
    for (const one_shot& s : shots) put(t, s.row, k::one_shot, s.sound, s.volume, s.pan, s.priority);
    // Consecutive rows take consecutive sounds: row 76 plays sound 194 and row 83 plays sound 201,
    // which rows 84 to 93 then share.
    for (int row = 76; row <= 83; ++row) put(t, row, k::one_shot, 194 + (row - 76), 140, 0, 160);
    for (int row = 84; row <= 93; ++row) put(t, row, k::one_shot, 201, 100, 0, 160);
    for (int row = 101; row <= 103; ++row) put(t, row, k::one_shot, 232 + (row - 101), 130, 0, 160);
    for (int row = 135; row <= 141; ++row) put(t, row, k::one_shot, 244 + (row - 135), row == 135 ? 220 : 210, 0, 64);

    // Rows that stop the sound of another command.
    constexpr std::pair<int, int> stops[] = {{39, 38},  {48, 47},  {50, 49},   {56, 55},   {66, 65},  {68, 67},
                                             {70, 69},  {72, 71},  {74, 73},   {96, 95},   {98, 97},  {100, 99},
                                             {126, 125}, {128, 127}, {134, 133}, {143, 142}};
    // Here the sound column holds a command number, not a sound: row 39 stops whatever command 38
    // started.
    for (auto [row, command] : stops) put(t, row, k::stop_command, command, 0, 0, 0);
    // These rows count down while the row number goes up: row 115 stops command 114 and row 121
    // stops command 108.
    for (int row = 115; row <= 121; ++row) put(t, row, k::stop_command, 114 - (row - 115), 0, 0, 0);
    // 123 is a fixed-pan row inside the one-shot range.
    put(t, 123, k::fixed_pan, 150, 0, 0, 160);
    return t;
}

}  // namespace

const std::array<voice_command_row, voice_command_count>& voice_command_table() {
    // Built on the first call; the language makes that initialisation happen once even if several
    // threads arrive together.
    static const std::array<voice_command_row, voice_command_count> table = build_table();
    return table;
}

// The first two gains exceed 1, so a very near sound is boosted; step 2 is the point of unchanged
// volume.
const std::array<float, 65>& distance_attenuation() {
    static constexpr std::array<float, 65> table = {
        1.5f,      1.25f,     1.0f,      0.83108f,  0.621996f, 0.496247f, 0.412165f, 0.351895f, 0.306507f,
        0.271041f, 0.242522f, 0.219056f, 0.19938f,  0.18262f,  0.168153f, 0.15552f,  0.144379f, 0.134466f,
        0.125579f, 0.117556f, 0.110268f, 0.103611f, 0.097499f, 0.091863f, 0.086644f, 0.081792f, 0.077267f,
        0.073031f, 0.069056f, 0.065315f, 0.061786f, 0.058448f, 0.055284f, 0.052281f, 0.049423f, 0.0467f,
        0.044101f, 0.041616f, 0.039238f, 0.036959f, 0.034772f, 0.032672f, 0.030652f, 0.028708f, 0.026836f,
        0.025031f, 0.02329f,  0.021609f, 0.019986f, 0.018417f, 0.0169f,   0.015433f, 0.014012f, 0.012638f,
        0.011306f, 0.010017f, 0.008767f, 0.007556f, 0.006383f, 0.005245f, 0.004143f, 0.003074f, 0.002037f,
        0.001033f, 0.000059f};
    return table;
}

const std::array<float, 129>& quarter_sine() {
    // With 129 entries both ends of the quarter are stored, 0 at index 0 and 1 at index 128, so
    // the folding in cosine_512 needs no special case at the quarter turns.
    static const std::array<float, 129> table = [] {
        std::array<float, 129> t{};
        for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<float>(std::sin(static_cast<double>(i) * M_PI / 256.0));
        return t;
    }();
    return table;
}

float attenuation_at(float s) {
    // Written as a negated test so that NaN also gives 0. The upper limit keeps i + 1 at 64 or
    // below, the last entry.
    if (!(s >= 0.0f) || s > 63.0f) return 0.0f;
    const auto i = static_cast<std::size_t>(s);
    const float f = s - static_cast<float>(i);
    const auto& t = distance_attenuation();
    // For s = 2.5 this is 1.0 + (0.83108 - 1.0) * 0.5, about 0.9155.
    return t[i] + (t[i + 1] - t[i]) * f;
}

float cosine_512(std::int32_t angle) {
    // cos(x) = sin(x + a quarter turn), folded into the first quarter.
    const std::int32_t a = (angle + 128) & 511;
    const auto& s = quarter_sine();
    if (a <= 128) return s[static_cast<std::size_t>(a)];
    if (a <= 256) return s[static_cast<std::size_t>(256 - a)];
    if (a <= 384) return -s[static_cast<std::size_t>(a - 256)];
    return -s[static_cast<std::size_t>(512 - a)];
}

}  // namespace tvl
