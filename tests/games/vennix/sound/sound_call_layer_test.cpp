/*
 * Checks the race code's sound calls by the twelve-byte entries they leave in the ring, from the
 * single send_sound_call up to the music, engine and car sounds of vennix_sound_calls. What those
 * calls ask of the rest of the sound system goes to recording_services, which notes it and returns
 * preset answers. Tests set clock.now_ms by hand and step the fades themselves, so the expected
 * levels are exact fractions of a fade. drained() empties the ring, and an expectation covers just
 * the entries sent since the drain before it. The ring pointer, the music flags and the sequence
 * counter are shared program state; the fixture resets the first two, and tests that check numbers
 * set the counter themselves.
 */
#include "games/vennix/sound/sound_call_layer.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "audio/ostrel/sound_senders.h"
#include "audio/vennix/music_flags.h"
#include "games/vennix/sound/sound_call_sending.h"
#include "runtime/car_state.h"
#include "runtime/event_ring.h"
#include "runtime/fake_time.h"
#include "runtime/game_clock.h"
#include "runtime/player_race_state.h"

namespace tvl {
namespace {

using entry_bytes = std::array<std::uint8_t, 12>;

// A ring entry as its 12 bytes: code, arguments 1-3, argument 4, count,
// each 16-bit little-endian.
entry_bytes bytes_of(const sound_call_entry& e) {
    // The shifts take the low byte first whatever the byte order of the host. Code 1600 is 0x0640
    // and comes out as 0x40, 0x06; the last two bytes are the argument count from the upper half
    // of tail.
    entry_bytes b{};
    for (int i = 0; i < 8; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(e.words >> (8 * i));
    for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(8 + i)] = static_cast<std::uint8_t>(e.tail >> (8 * i));
    return b;
}

// Answers from public members that a test may change beforehand, and records requests in the order
// they arrive. A car of -1 in started marks a cue played without a position.
struct recording_services : vennix_sound_services {
    bool music_loaded() override { return loaded; }
    void reset_sound_system() override { ++resets; }
    void send_volume_levels(std::uint64_t mask, std::uint8_t, std::uint8_t) override { masks.push_back(mask); }
    std::uint32_t play_sound_cue(std::int32_t cue, std::uint8_t priority) override {
        started.push_back({cue, priority, -1});
        // Handles count up from 100, so a test can name the first sound it started as 100 when it
        // checks what was released.
        return next_handle++;
    }
    std::uint32_t add_positional_sound(std::int32_t cue, std::uint8_t priority, int car, sound_position_callback,
                                       float, float) override {
        started.push_back({cue, priority, car});
        return next_handle++;
    }
    // Just the latest released handle is remembered. Other non-zero handles count as still
    // playing, including one released earlier.
    bool touch_sound(std::uint32_t handle) override { return handle != 0 && handle != released; }
    void release_sound(std::uint32_t handle) override { released = handle; }
    std::array<std::int16_t, 2> car_choice(int car) override { return choices[static_cast<std::size_t>(car)]; }
    std::uint8_t place_region(int) override { return region; }
    void music_fade_finished() override { ++fades_finished; }

    struct start {
        std::int32_t cue;
        std::uint8_t priority;
        int car;
        // Lets a whole list of starts be compared at once, so that order, priority and car are
        // checked together with the cue.
        bool operator==(const start&) const = default;
    };
    bool loaded = true;
    int resets = 0;
    std::vector<std::uint64_t> masks;
    std::vector<start> started;
    std::uint32_t next_handle = 100;
    std::uint32_t released = 0;
    std::array<std::array<std::int16_t, 2>, 8> choices{};
    std::uint8_t region = 0;
    int fades_finished = 0;
};

class sound_call_layer_test : public ::testing::Test {
protected:
    void SetUp() override {
        set_active_sound_rings(&rings);
        game_sound_enabled = 1;
        calls.services = &services;
        calls.clock = &clock;
        // Fades begun before a test moves the clock start at 5000, the base for the times in the
        // fade tests.
        clock.now_ms = 5000;
        // These arrays are program-wide. Without the reset a crashed flag or car type set by one
        // test would carry over into the next.
        player_race_states = {};
        car_states = {};
        race_music_flags = 0;
    }
    void TearDown() override {
        // rings is a member and dies with the fixture, so the shared pointer to it must be cleared
        // first.
        set_active_sound_rings(nullptr);
        game_sound_enabled = 1;
        race_music_flags = 0;
    }
    std::vector<entry_bytes> drained() {
        std::vector<entry_bytes> out;
        while (auto e = rings.calls.take()) out.push_back(bytes_of(*e));
        return out;
    }

    sound_call_rings rings;
    test::fake_time time;
    // Built from time, which therefore has to be declared above it: members are initialised in the
    // order of their declaration.
    game_clock clock{time};
    recording_services services;
    vennix_sound_calls calls;
};

TEST_F(sound_call_layer_test, codes_are_accepted_only_with_their_argument_count) {
    // A sent call returns its number of words with the code included, a refused one 0. Code 1600
    // takes two or four arguments but not one or three; 0x2000 is refused even with two.
    const struct {
        std::vector<std::uint16_t> words;
        int result;
    } cases[] = {
        {{1600, 0x0180, 0x4000}, 3},
        {{1600, 0x0180}, 0},
        {{1600, 1, 2, 3}, 0},
        {{1600, 1, 2, 3, 4}, 5},
        {{0x551B, 3}, 2},
        {{0x551B}, 0},
        {{0x5516, 1, 2, 3, 4}, 5},
        {{0x5521}, 0},
        {{0x2000, 1, 2}, 0},
        {{}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(send_sound_call(c.words), c.result) << c.words.size();
    }
    const auto entries = drained();
    // The four non-zero results above leave four entries and the refused calls leave none.
    // Arguments that were not given are zero, so the count in the last word is what tells two
    // arguments from four.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[3], (entry_bytes{0x16, 0x55, 1, 0, 2, 0, 3, 0, 4, 0, 4, 0}));
    EXPECT_EQ(entries[0], (entry_bytes{0x40, 0x06, 0x80, 0x01, 0x00, 0x40, 0, 0, 0, 0, 2, 0}));
    EXPECT_EQ(entries[1], (entry_bytes{0x40, 0x06, 1, 0, 2, 0, 3, 0, 4, 0, 4, 0}));
    EXPECT_EQ(entries[2], (entry_bytes{0x1B, 0x55, 3, 0, 0, 0, 0, 0, 0, 0, 1, 0}));
}

TEST_F(sound_call_layer_test, without_a_ring_a_call_is_not_reported_sent_nor_numbered) {
    set_active_sound_rings(nullptr);
    set_sound_sequence(10);
    reply_record reply;
    const std::uint16_t cue[] = {1600, 0x0180, 0x4000};
    EXPECT_EQ(send_sound_call(cue, &reply), 0);
    EXPECT_EQ(reply.sequence, 0u);
    // This check itself takes number 11 from the counter, which is why the call sent afterwards is
    // numbered 12.
    EXPECT_EQ(next_sound_sequence(), 11u) << "no number was spent on the lost call";
    // The same call with the ring back is sent and numbered.
    set_active_sound_rings(&rings);
    EXPECT_EQ(send_sound_call(cue, &reply), 3);
    EXPECT_EQ(reply.sequence, 12u);
    EXPECT_EQ(drained().size(), 1u);
}

TEST_F(sound_call_layer_test, music_codes_wait_for_game_sound_unless_forced) {
    game_sound_enabled = 0;
    const std::uint16_t level[] = {0x5513, 0x80};
    const std::uint16_t update[] = {0x5516, 0x0180, 0x4000, 0xFFFF, 0x7F7F};
    EXPECT_EQ(send_sound_call(level), 0);
    // The third argument forces the call through while game sound is off. The engine update 0x5516
    // below passes without it, so of the three calls just the unforced level is lost.
    EXPECT_EQ(send_sound_call(level, nullptr, true), 2);
    EXPECT_EQ(send_sound_call(update), 5);
    const auto entries = drained();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (entry_bytes{0x13, 0x55, 0x80, 0, 0, 0, 0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(entries[1], (entry_bytes{0x16, 0x55, 0x80, 0x01, 0x00, 0x40, 0xFF, 0xFF, 0x7F, 0x7F, 4, 0}));
}

TEST_F(sound_call_layer_test, the_sequence_counter_skips_zero_and_minus_one) {
    reply_record reply;
    const std::uint16_t words[] = {0x5500};
    // The next number is 0xFFFFFFFE. After it would come 0xFFFFFFFF, which is -1, and then 0; both
    // are passed over and the count goes on at 1. A zero in a reply already stands for a call that
    // was not sent.
    set_sound_sequence(0xFFFFFFFDu);
    send_sound_call(words, &reply);
    EXPECT_EQ(reply.sequence, 0xFFFFFFFEu);
    send_sound_call(words, &reply);
    EXPECT_EQ(reply.sequence, 1u);
    send_sound_call(words, &reply);
    EXPECT_EQ(reply.sequence, 2u);
}

TEST_F(sound_call_layer_test, a_music_start_sends_level_row_start_and_tag_once) {
    calls.play_music_track(200, true, 7, false);
    // The first start has marked the music as started, so this one with row 8 sends nothing. The
    // list below holds row 7 alone, with the level and the row ahead of the start code.
    calls.play_music_track(200, true, 8, false);
    EXPECT_EQ(race_music_flags.load(), 37);
    EXPECT_EQ(drained(), (std::vector<entry_bytes>{{0x13, 0x55, 200, 0, 0, 0, 0, 0, 0, 0, 1, 0},
                                                   {0x20, 0x55, 7, 0, 0, 0, 0, 0, 0, 0, 1, 0},
                                                   {0x11, 0x55, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                                   {0x01, 0x55, 0xA1, 0xA1, 0, 0, 0, 0, 0, 0, 1, 0}}));
    // With the flags cleared a start would be possible again, so the empty ring below is due to
    // loaded being false.
    race_music_flags = 0;
    services.loaded = false;
    calls.play_music_track(200, false, 7, false);
    EXPECT_TRUE(drained().empty()) << "no stream loaded";
}

TEST_F(sound_call_layer_test, load_words_map_to_the_engine_range) {
    const struct {
        std::uint16_t word;
        std::int32_t load;
    } cases[] = {{0xFFF0, -1}, {1000, 400}, {0x8000, -80}, {0, 0}, {700, 400}, {70, 40}, {0xFFFF, 0}};
    for (const auto& c : cases) EXPECT_EQ(engine_load_of(c.word), c.load) << c.word;
}

TEST_F(sound_call_layer_test, engine_layers_start_with_their_cues_then_update) {
    car_states[0].car_type = 1;  // engine set 3: cue base 120, volumes 200 x 0.6 and 255 x 0.65
    engine_layer_set set;
    set.cue = 120;
    // The gap at layer 1 shows that cue and slot follow the layer's index and not its place among
    // those present: layer 2 uses cue 120 + 2 and slot 12 + 2.
    set.present = {true, false, true, false};
    set.divisor = {2, 1, 4, 1};
    set.load_curve[0].fill(0.5f);
    set.load_curve[2].fill(0.25f);
    // Adds one engine set to the recorded services. The span views the member, so the set is read
    // from with_bank itself and has to be in place before the first update.
    struct bank final : recording_services {
        std::span<const engine_layer_set> engine_sets() override { return {&layer, 1}; }
        engine_layer_set layer;
    } with_bank;
    with_bank.layer = set;
    calls.services = &with_bank;
    ASSERT_EQ(calls.update_player_engine_sound(1000, 1000), 0);
    EXPECT_EQ(calls.player_engine.load, 400);
    EXPECT_EQ(calls.player_engine.pitch_input, 1230);
    // Pitch input 1230 over divisor 2 is 615. In 16.16 fixed point, shifted right by two and cut
    // to 16 bits, it becomes 0xC000; the higher bits are lost in the entry.
    const std::uint16_t fixed0 = static_cast<std::uint16_t>(static_cast<std::uint32_t>(615.0f * 65536.0f) >> 2);
    // The casts cut fractions off: 0.25 x 120 is 30, and 0.25 x 165 = 41.25 becomes 41. The entry
    // holds l2 in the low byte and l1 in the high byte.
    const std::uint8_t l1 = static_cast<std::uint8_t>(0.25f * 120), l2 = static_cast<std::uint8_t>(0.25f * 165);
    auto entries = drained();
    ASSERT_EQ(entries.size(), 2u);
    // Argument 1 carries the slot from bit 7 up: 12 << 7 is 0x0600, sent as the bytes 0x00 and
    // 0x06.
    EXPECT_EQ(entries[0], (entry_bytes{120, 0, 12 << 7 & 0xFF, 12 << 7 >> 8, static_cast<std::uint8_t>(fixed0),
                                       static_cast<std::uint8_t>(fixed0 >> 8), l2, l1, 0x7F, 0x7F, 4, 0}));
    EXPECT_EQ(entries[1][0], 122);
    // The layers are running by now, so the same send gives updates with code 0x5516 in place of
    // the cue codes.
    calls.send_engine_layers(calls.player_engine);
    entries = drained();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0][0], 0x16);
    EXPECT_EQ(entries[0][1], 0x55);
    calls.stop_engine_layers(0);
    EXPECT_EQ(drained(), (std::vector<entry_bytes>{{0x1B, 0x55, 12, 0, 0, 0, 0, 0, 0, 0, 1, 0},
                                                   {0x1B, 0x55, 14, 0, 0, 0, 0, 0, 0, 0, 1, 0}}));
}

TEST_F(sound_call_layer_test, a_switch_during_the_finish_music_fades_it_once) {
    // With row 22 playing, a switch to 1 fades the music and sends no level mask. The next test
    // makes the same switch with row 3, where the mask is sent at once.
    calls.music.row = 22;
    calls.music.level = 0.8f;
    calls.switch_race_music({10, 20}, 1);
    // The rate takes the current level, not full level, down to silence in 1500 ms.
    EXPECT_FLOAT_EQ(calls.music.fade_rate, -0.8f / 1500.0f);
    EXPECT_EQ(calls.music.fade_start_ms, 5000);
    EXPECT_TRUE(services.masks.empty());
    clock.now_ms = 5750;
    calls.switch_race_music({10, 20}, 1);
    EXPECT_EQ(calls.music.fade_start_ms, 5000) << "the same switch again does nothing";
    calls.step_music_fade();
    // 750 ms are half of the fade, so 0.8 has dropped to 0.4. The step at 6600 lies past the end
    // at 6500 and must stop at 0 instead of going negative.
    EXPECT_NEAR(calls.music.level, 0.4f, 1e-4);
    clock.now_ms = 6600;
    calls.step_music_fade();
    EXPECT_EQ(calls.music.level, 0.0f);
    const auto entries = drained();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1], (entry_bytes{0x13, 0x55, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}));

    calls.music.row = 3;
    calls.switch_race_music({10, 20}, 2);
    calls.switch_race_music({10, 20}, 0);
    calls.switch_race_music({10, 20}, 0);
    // Compared after all three switches, so the order of the masks is fixed here but not which
    // switch sent which. They differ in the lowest bit, set only in the last.
    EXPECT_EQ(services.masks, (std::vector<std::uint64_t>{0x1FFFFFFFE, 0x1FFFFFFFE, 0x1FFFFFFFF}));
    EXPECT_EQ(services.resets, 2);
}

TEST_F(sound_call_layer_test, after_a_restart_the_same_switch_sends_the_levels_once_more) {
    calls.music.row = 3;
    calls.switch_race_music({10, 20}, 1);
    calls.switch_race_music({10, 20}, 1);
    ASSERT_EQ(services.masks.size(), 1u) << "the same switch again does nothing";
    // A repeated switch is normally ignored. The restart mark lets it through once and is cleared
    // by it, as the unchanged mask count at the end shows.
    calls.music.restart = 1;
    calls.switch_race_music({10, 20}, 1);
    EXPECT_EQ(services.masks, (std::vector<std::uint64_t>{0x1FFFFFFFE, 0x1FFFFFFFE}));
    EXPECT_EQ(calls.music.restart, 0) << "one switch takes the restart";
    calls.switch_race_music({10, 20}, 1);
    EXPECT_EQ(services.masks.size(), 2u);
}

TEST_F(sound_call_layer_test, a_one_shot_track_asks_the_worker_to_report_its_end) {
    // The worker clears "playing" at the end of a one-shot track only while
    // the notify byte is set; without it the next track could never start.
    music_end_notify = 0;
    calls.play_music_track(200, false, 22, false);
    EXPECT_EQ(music_end_notify.load(), 1);
    // Clears the started mark of the first track; otherwise the second start would be ignored and
    // the notify byte would keep its 1.
    race_music_flags = 0;
    calls.play_music_track(90, true, 3, false);
    EXPECT_EQ(music_end_notify.load(), 0) << "a looping track never ends by itself";
    race_music_flags = 0;
}

TEST_F(sound_call_layer_test, the_music_fade_lowers_the_started_volume_and_ends_once) {
    calls.play_music_track(200, false, 22, false);
    (void)drained();
    calls.switch_race_music({10, 20}, 1);
    EXPECT_FLOAT_EQ(calls.music.fade_rate, -1.0f / 1500.0f);
    const struct {
        std::int64_t at_ms;
        std::vector<entry_bytes> sent;
        int finished;
    } steps[] = {
        {5000, {}, 0},                                                  // nothing has changed yet
        {5300, {{0x13, 0x55, 160, 0, 0, 0, 0, 0, 0, 0, 1, 0}}, 0},      // 200 x 0.8
        {5300, {}, 0},
        {6499, {{0x13, 0x55, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}}, 0},        // 200 x 1/1500
        {6500, {{0x13, 0x55, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}}, 1},        // silent: over
        {9000, {}, 1},
    };
    for (const auto& s : steps) {
        clock.now_ms = s.at_ms;
        calls.step_music_fade();
        EXPECT_EQ(drained(), s.sent) << s.at_ms;
        EXPECT_EQ(services.fades_finished, s.finished) << s.at_ms;
    }
    // At silence a further fade request sends the silent level at once.
    calls.fade_music_out();
    EXPECT_EQ(calls.music.fade_rate, 0.0f);
    EXPECT_EQ(drained(), (std::vector<entry_bytes>{{0x13, 0x55, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}}));
    // The next start is at full level with no fade.
    race_music_flags = 0;
    // The fade has left the level at 0. A start has to bring it back to 1, or the new track would
    // be silent.
    calls.play_music_track(90, true, 3, false);
    EXPECT_EQ(calls.music.level, 1.0f);
    EXPECT_EQ(calls.music.volume, 90);
}

// The race start's fades: back in from half to full, then out to silence
// over four seconds; only the fade to silence reports its end.
TEST_F(sound_call_layer_test, the_music_fades_to_either_target_and_stops_there) {
    calls.play_music_track(200, true, 3, false);
    (void)drained();
    calls.music.level = 0.5f;
    // The rate is level per millisecond, so 0.5 / 1000 goes from half to full in one second, from
    // 5000 to 6000. At 5500 the level is 0.75 and 200 x 0.75 = 150 is sent.
    calls.start_music_fade(0.5f / 1000.0f);
    const struct {
        std::int64_t at_ms;
        float level;
        std::vector<entry_bytes> sent;
    } in[] = {
        {5500, 0.75f, {{0x13, 0x55, 150, 0, 0, 0, 0, 0, 0, 0, 1, 0}}},
        {6000, 1.0f, {{0x13, 0x55, 200, 0, 0, 0, 0, 0, 0, 0, 1, 0}}},
        {9000, 1.0f, {}},  // at its target: the fade is over, nothing past full
    };
    for (const auto& s : in) {
        clock.now_ms = s.at_ms;
        calls.step_music_fade();
        EXPECT_FLOAT_EQ(calls.music.level, s.level) << s.at_ms;
        EXPECT_EQ(drained(), s.sent) << s.at_ms;
    }
    EXPECT_EQ(calls.music.fade_rate, 0.0f);
    EXPECT_EQ(services.fades_finished, 0) << "a fade in is no end of the music";

    // The clock still stands at 9000, so silence is due at 13000. 2000 ms in, at 11000, the level
    // is 1 - 2000 / 4000 = 0.5, and 13500 lies past the end.
    calls.start_music_fade(-1.0f / 4000.0f);
    clock.now_ms = 11000;
    calls.step_music_fade();
    EXPECT_FLOAT_EQ(calls.music.level, 0.5f);
    clock.now_ms = 13500;
    calls.step_music_fade();
    EXPECT_EQ(calls.music.level, 0.0f) << "never below silence";
    EXPECT_EQ(services.fades_finished, 1);
    (void)drained();

    // Silence at once: level 0 sent, no fade left running.
    calls.music.level = 0.4f;
    // A rising fade is left running on purpose: silence_music must drop the rate too, or a later
    // step would raise the level again.
    calls.start_music_fade(0.001f);
    calls.silence_music();
    EXPECT_EQ(calls.music.fade_rate, 0.0f);
    EXPECT_EQ(calls.music.level, 0.0f);
    EXPECT_EQ(drained(), (std::vector<entry_bytes>{{0x13, 0x55, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}}));
}

TEST(radio_music_level, channel_factors_scale_the_level) {
    const struct {
        std::uint8_t level;
        std::int32_t channel;
        std::uint8_t want;
    } rows[] = {
        {200, 0, 200}, {200, 1, static_cast<std::uint8_t>(200 * radio_music_factors[1] / 255)}, {200, 2, 0},
        {200, -1, 200}, {200, 3, 200},
    };
    for (const auto& r : rows) EXPECT_EQ(radio_music_level(r.level, r.channel), r.want) << r.channel;
}

TEST_F(sound_call_layer_test, car_modes_pick_their_cues) {
    using start = recording_services::start;
    services.region = 15;
    calls.update_car_mode_sound(0, 0x100000);
    calls.update_car_mode_sound(0, 0x100000);  // unchanged: nothing
    calls.update_car_mode_sound(2, 0x200001);
    player_race_states[3].crashed = 1;
    calls.update_car_mode_sound(3, 0x300001);
    // Neither this mode nor car number 9 below starts a sound, so the list holds three starts for
    // six calls.
    calls.update_car_mode_sound(4, 0x000001);
    calls.update_car_mode_sound(9, 0x100000);
    EXPECT_EQ(services.started, (std::vector<start>{{4116, 16, -1}, {51, 16, 2}, {4117, 16, 3}}));
    EXPECT_EQ(services.released, 0u);
    // The first start got handle 100, and that was car 0's, so this is the handle to be released
    // when the car's mode changes.
    calls.update_car_mode_sound(0, 0x200000);
    EXPECT_EQ(services.released, 100u) << "the previous mode sound ends";
}

TEST_F(sound_call_layer_test, special_loops_belong_to_three_car_choices) {
    using start = recording_services::start;
    // These two values give car 1 its own loop. For the same mode word car 2 in the test above,
    // with choices of zero, got the ordinary cue 51.
    services.choices[1] = {6, 5};
    calls.update_car_mode_sound(1, 0x200001);
    EXPECT_EQ(services.started, (std::vector<start>{{2126, 64, 1}}));
    calls.update_car_mode_sound(1, 0x300001);  // the loop runs on
    EXPECT_EQ(services.started.size(), 1u);
    // The lowest bit of the mode word has gone from 1 to 0. That ends the loop, whereas the change
    // from 0x200001 to 0x300001 left it running.
    calls.update_car_mode_sound(1, 0x300000);  // the loop ends, the mode sound plays
    EXPECT_EQ(services.released, 100u);
    EXPECT_EQ(services.started.back(), (start{4113, 16, 1}));
}

TEST_F(sound_call_layer_test, position_callbacks_follow_the_source_flags) {
    player_race_state source{};
    source.position = {1, 2, 3};
    vector3 at{};
    const struct {
        std::uint8_t restart, crashed, not_racing;
        bool special, mode, car, crash;
    } cases[] = {
        {0, 0, 0, true, false, true, true},
        {1, 0, 0, false, false, false, true},
        {0, 1, 0, false, false, false, true},
        {0, 0, 1, false, true, false, false},
    };
    for (const auto& c : cases) {
        source.reset_requested = c.restart;
        source.crashed = c.crashed;
        source.not_racing = c.not_racing;
        EXPECT_EQ(special_loop_position(source, at), c.special);
        EXPECT_EQ(mode_sound_position(source, at), c.mode);
        EXPECT_EQ(car_sound_position(source, at), c.car);
        EXPECT_EQ(crash_sound_position(source, at), c.crash);
        EXPECT_EQ(at, source.position);
    }
    set_sound_game_state(14);
    // Clears the flags left by the last row. With all flags zero the car sound was heard in the
    // first row, so it is the game state alone that silences it here.
    source = {};
    EXPECT_FALSE(car_sound_position(source, at)) << "silent through the countdown";
    // The state is program-wide and SetUp does not touch it, so it is put back here for the tests
    // that follow.
    set_sound_game_state(0);
}

TEST_F(sound_call_layer_test, engine_voices_start_with_their_cue_and_stop_once) {
    static const std::array<float, 30> table = [] {
        std::array<float, 30> t{};
        t[1] = 2.0f;
        for (std::size_t i = 2; i < t.size(); ++i) t[i] = 0.1f;
        return t;
    }();
    engine_voice& v = calls.engine_voices[3];
    v.cue = 300;
    v.slot = 5;
    v.table = table;
    calls.send_engine_voice_update(3, {20000, 500, 1.0f, {100.0f, 50.0f}, {0x10, 0x20}});
    // The voice is active after the first update, so the same input now sends code 0x5516 and not
    // the cue. Of the two stops below just the first sends anything, which makes three entries in
    // all.
    calls.send_engine_voice_update(3, {20000, 500, 1.0f, {100.0f, 50.0f}, {0x10, 0x20}});
    calls.stop_engine_voice(3);
    calls.stop_engine_voice(3);
    // Pitch 9999 x 2; volume 0.1 x 9999 x 0.001 = 0.9999: levels 99 and 49.
    const auto fixed = static_cast<std::uint32_t>(19998.0f * 65536.0f) >> 2;
    const auto entries = drained();
    ASSERT_EQ(entries.size(), 3u);
    // Cue 300 is 0x012C, and slot 5 << 7 is 640, or 0x0280. The two levels are cut to 49 and 99,
    // with the second one in the low byte, and the last pair passes through unchanged.
    EXPECT_EQ(entries[0], (entry_bytes{0x2C, 0x01, 0x80, 0x02, static_cast<std::uint8_t>(fixed),
                                       static_cast<std::uint8_t>(fixed >> 8), 49, 99, 0x10, 0x20, 4, 0}));
    EXPECT_EQ(entries[1][0], 0x16);
    EXPECT_EQ(entries[2], (entry_bytes{0x1B, 0x55, 5, 0, 0, 0, 0, 0, 0, 0, 1, 0}));
}

}  // namespace
}  // namespace tvl
