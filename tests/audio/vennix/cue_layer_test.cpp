// The second game's cue layer: allocation, ageing and stealing of the twelve
// call records, the calls each entry point sends, and panned cues.

#include <gtest/gtest.h>

#include "audio/vennix/sound_call_codes.h"
#include "audio/vennix/music_flags.h"
#include "cue_rig.h"

namespace {

using tvl::test::cue_rig;
namespace code = tvl::sound_code;

TEST(scale_level, table) {
    struct row {
        std::uint8_t default_level, requested, result;
    };
    // The rows fit default x requested / 255: 200 x 100 / 255 = 78.4 gives 78, and a factor of 255
    // leaves the other one unchanged. Dividing by 256 instead would turn 255 with 100 into 99.
    const row rows[] = {{200, 100, 78}, {0, 100, 0},     {255, 100, 100}, {200, 255, 200},
                        {200, 0, 0},    {255, 255, 255}, {0, 0, 0},       {128, 128, 64}};
    for (const row& r : rows) {
        EXPECT_EQ(tvl::scale_level(r.default_level, r.requested), r.result)
            << int(r.default_level) << " " << int(r.requested);
    }
}

TEST(cue_tables, sound_codes_and_durations) {
    // A common cue's code is its index plus 1, so index 79 gives 80 and the 0x1000 group follows
    // on directly at 81.
    EXPECT_EQ(tvl::cue_sound_code(0), 1);
    EXPECT_EQ(tvl::cue_sound_code(79), 80);
    EXPECT_EQ(tvl::cue_sound_code(0x1000), 81);
    EXPECT_EQ(tvl::cue_sound_code(0x1022), 81 + 34);
    EXPECT_EQ(tvl::cue_sound_code(0x7803), 139);
    EXPECT_EQ(tvl::cue_sound_code(0x805), 6);  // the looping bit is not part of the code
    tvl::cue_tables t = tvl::default_cue_tables();
    t.common[3].duration_ms = 1234;
    EXPECT_EQ(t.duration_ms(3), 1234);
    EXPECT_EQ(t.duration_ms(0x2001), 65535);
}

TEST(sound_call_pool, a_start_call_carries_slot_pitch_levels_and_pans) {
    cue_rig rig;
    // The row holds a duration of 500 ms, a main level of 200 and a centre level of 100. The 1
    // after them comes out as bit 15 of the slot word.
    rig.layer.calls.tables.common[5] = tvl::cue_row{500, 200, 100, 1, 0, 0};
    const std::uint32_t handle = rig.layer.calls.start_sound_call(5, 100, 255, 40, 90, 3, 2.0f);
    ASSERT_NE(handle, 0u);
    ASSERT_EQ(rig.sender.calls.size(), 1u);
    const auto& w = rig.sender.calls[0].words;
    ASSERT_EQ(w.size(), 5u);
    EXPECT_EQ(w[0], 6);                   // common base 1 + index 5
    EXPECT_EQ(w[1], 0x8000 | (0 << 7));  // slot 0, centre only from the row
    // Pitch goes out with 0x4000 standing for 1.0, so 2.0 doubles that to 0x8000.
    EXPECT_EQ(w[2], 0x8000);              // pitch 2.0
    // main: 200 scaled by 100 -> 78, x 0.75 -> 58; centre: requested 255 keeps 100
    EXPECT_EQ(w[3], (58 << 8) | 100);
    EXPECT_EQ(w[4], (40 << 8) | 90);

    // Mirroring flips the first pan only: 40 goes out as 255 - 40 = 215, while the second stays
    // 90. The flag is a global, and the rig's destructor clears it again.
    tvl::race_globals.mirrored_track = 1;
    rig.layer.calls.start_sound_call(5, 255, 255, 40, 90, 3, 0.0f);
    const auto& m = rig.sender.calls[1].words;
    EXPECT_EQ(m[1], 0x8000 | (1 << 7));
    EXPECT_EQ(m[2], 0x4000);  // a pitch of 0 plays at 1.0
    EXPECT_EQ(m[4], ((255 - 40) << 8) | 90);
    // 9.0 is held at the largest pitch: 3.999938 x 65536 = 262139.94, cut to 262139 and shifted
    // right by 2, gives 65534, which is 0xFFFE and still fits the 16-bit word.
    rig.layer.calls.start_sound_call(5, 255, 255, 40, 90, 3, 9.0f);
    EXPECT_EQ(rig.sender.calls[2].words[2], 0xFFFE);  // at most 3.999938: int(262139.94) >> 2
}

TEST(sound_call_pool, twelve_held_calls_leave_no_room) {
    cue_rig rig;
    for (int i = 0; i < 12; ++i) ASSERT_NE(rig.layer.calls.start_sound_call(i, 255, 255, 0, 0, 0x80, 1.0f), 0u);
    // Bit 0x80 of the priority marks a call as held. Neither 100 seconds of waiting nor a request
    // of 0xFF gets its record back, so the thirteenth start returns 0.
    rig.advance(100000);
    EXPECT_EQ(rig.layer.calls.start_sound_call(20, 255, 255, 0, 0, 0xFF, 1.0f), 0u);
}

TEST(sound_call_pool, ageing_of_one_shots_and_looping_calls) {
    cue_rig rig;
    rig.layer.calls.tables.common[1].duration_ms = 300;
    const std::uint32_t one_shot = rig.layer.calls.start_sound_call(1, 255, 255, 0, 0, 0, 1.0f);
    const std::uint32_t touched = rig.layer.calls.start_sound_call(0x802, 255, 255, 0, 0, 0, 1.0f);
    const std::uint32_t left = rig.layer.calls.start_sound_call(0x803, 255, 255, 0, 0, 0, 1.0f);
    EXPECT_EQ(rig.layer.calls.free_count(), 9u);

    // One-shots end after start (now + 10) + duration.
    rig.advance(310);
    // allocate is called for its side effect: it is what drops ended calls. The one-shot began at
    // 100000, so it ends at 100000 + 10 + 300 = 100310, which is now. At exactly that time it
    // still counts as playing; one millisecond later it is gone.
    rig.layer.calls.allocate(0, 0);
    EXPECT_NE(rig.layer.calls.find(one_shot), nullptr);
    rig.advance(1);
    rig.sender.calls.clear();
    rig.layer.calls.allocate(0, 0);
    EXPECT_EQ(rig.layer.calls.find(one_shot), nullptr);
    EXPECT_TRUE(rig.sender.calls.empty());  // no stop for a sample that has ended

    // A looping call touched every frame stays; one left alone for 10001 ms goes.
    for (int ms = 0; ms < 10000; ms += 500) {
        rig.advance(500);
        rig.layer.calls.touch(*rig.layer.calls.find(touched));
    }
    rig.advance(1);
    rig.sender.calls.clear();
    rig.layer.calls.allocate(0, 0);
    EXPECT_NE(rig.layer.calls.find(touched), nullptr);
    EXPECT_EQ(rig.layer.calls.find(left), nullptr);
    // Unlike a one-shot whose sample has run out, a looping sample goes on sounding, so dropping
    // its record must also send a stop. The stop carries the plain slot number, 2 for the third
    // call started, where a start has the slot shifted left by 7.
    ASSERT_EQ(rig.sender.calls.size(), 1u);
    EXPECT_EQ(rig.sender.calls[0].words, (std::vector<std::uint16_t>{code::voice_stop, 2}));
}

TEST(sound_call_pool, stealing_table) {
    // Twelve playing calls (priorities and ages as set below); which slot a
    // new call of a given priority takes.
    struct row {
        const char* name;
        std::uint8_t requested;
        int victim;  // slot, or -1 for none
    };
    // A request of 0 also tests the held call in slot 4: its priority without bit 0x80 is 0, so it
    // would be a fit victim if the bit were ignored.
    const row rows[] = {
        {"lowest priority is taken", 5, 3},
        {"a lower request than every victim gets nothing", 0, -1},
        {"equal to the lowest takes it", 1, 3},
    };
    for (const row& r : rows) {
        cue_rig rig;
        // The looping cue in slot 5 gets the shorter row, 1000 ms against 5000. If the row's
        // duration counted for looping calls, slot 5 would have less time left than slot 3 at the
        // same priority and would be taken instead.
        rig.layer.calls.tables.common[0].duration_ms = 5000;
        rig.layer.calls.tables.common[1].duration_ms = 1000;
        // Twelve starts into an empty pool fill slots 0 to 11 in order, so the loop index is the
        // slot number.
        for (int slot = 0; slot < 12; ++slot) {
            std::uint8_t priority = 10;
            std::int32_t cue = 0;
            if (slot == 3) priority = 1;
            if (slot == 4) priority = 0x80 | 0;  // held: never stolen
            if (slot == 5) {
                priority = 1;
                cue = 0x801;  // looping: counts as never ending
            }
            rig.layer.calls.start_sound_call(cue, 255, 255, 0, 0, priority, 1.0f);
        }
        // Lets the calls grow older than the few milliseconds in which a fresh one is spared, so
        // that priority and time left decide.
        rig.advance(20);
        rig.sender.calls.clear();
        const tvl::sound_call* got = rig.layer.calls.allocate(1, r.requested);
        if (r.victim < 0) {
            EXPECT_EQ(got, nullptr) << r.name;
        } else {
            ASSERT_NE(got, nullptr) << r.name;
            EXPECT_EQ(got->slot, r.victim) << r.name;
        }
    }
}

TEST(sound_call_pool, stealing_prefers_the_least_time_left_and_spares_fresh_touches) {
    cue_rig rig;
    rig.layer.calls.tables.common[0].duration_ms = 5000;
    rig.layer.calls.tables.common[1].duration_ms = 1000;
    // All twelve calls have priority 10, so the time left is what tells them apart. Only slot 7
    // plays the 1000 ms cue.
    for (int slot = 0; slot < 12; ++slot) rig.layer.calls.start_sound_call(slot == 7 ? 1 : 0, 255, 255, 0, 0, 10, 1.0f);
    rig.advance(20);
    EXPECT_EQ(rig.layer.calls.allocate(2, 10)->slot, 7);  // 1 s against 5 s

    // A call touched within the last 9 ms is spared.
    cue_rig fresh;
    fresh.layer.calls.tables.common[1].duration_ms = 1000;
    fresh.layer.calls.tables.common[0].duration_ms = 5000;
    std::uint32_t handle = 0;
    for (int slot = 0; slot < 12; ++slot) {
        const std::uint32_t h = fresh.layer.calls.start_sound_call(slot == 7 ? 1 : 0, 255, 255, 0, 0, 10, 1.0f);
        if (slot == 7) handle = h;
    }
    // The same wait as in the first half, where slot 7 was taken. The touch that follows is thus
    // the one thing that can change the outcome.
    fresh.advance(20);
    fresh.layer.calls.touch(*fresh.layer.calls.find(handle));
    fresh.advance(8);
    // Slot 7 still has the least time left, but it was touched 8 ms ago, so another call of equal
    // priority has to go.
    EXPECT_NE(fresh.layer.calls.allocate(2, 10)->slot, 7);
}

TEST(sound_call_pool, play_sound_cue_uses_the_row_levels_and_the_game_gain_for_its_three_cues) {
    cue_rig rig;
    rig.layer.calls.tables.common[26] = tvl::cue_row{100, 255, 40, 0, 0, 0};
    rig.layer.calls.request_sound_cue(26);
    // One request for cue 26 starts two calls: code 27 for the cue itself, and code 64, which is
    // common index 63. They take slots 0 and 1, and both carry bit 0x4000 of the slot word for the
    // game gain.
    ASSERT_EQ(rig.sender.calls.size(), 2u);
    const auto& first = rig.sender.calls[0].words;
    const auto& second = rig.sender.calls[1].words;
    EXPECT_EQ(first[0], 27);
    EXPECT_EQ(second[0], 64);
    EXPECT_EQ(first[1], (0 << 7) | 0x4000);
    EXPECT_EQ(second[1], (1 << 7) | 0x4000);
    EXPECT_EQ(first[2], 0x4000);
    // The main level is scaled to three quarters, 191.25 cut to 191, but the row's centre level of
    // 40 goes out as it is.
    EXPECT_EQ(first[3], (191 << 8) | 40);  // 255 x 0.75
    EXPECT_EQ(rig.layer.calls.active_calls().size(), 2u);

    rig.sender.calls.clear();
    rig.layer.calls.request_sound_cue(12);
    EXPECT_EQ(rig.sender.calls[0].words[1], 2 << 7);  // no game gain
    EXPECT_EQ(rig.layer.calls.active_calls().front()->priority, 0);
}

TEST(sound_call_pool, request_sound_cue_stops_and_announces) {
    cue_rig rig;
    rig.layer.calls.request_sound_cue(12);
    // 0x80C is 0x800, the looping bit, plus 12. The two calls differ in that bit, yet the stop
    // below must reach both.
    rig.layer.calls.request_sound_cue(0x80C);  // looping 12: same index
    rig.layer.calls.request_sound_cue(13);
    rig.sender.calls.clear();
    // Bit 0x8000 turns a request into a stop. It matches by index, so the one-shot and the looping
    // call of cue 12 both end and cue 13 plays on.
    rig.layer.calls.request_sound_cue(0x800C);  // stop every call of index 12
    EXPECT_EQ(rig.sender.codes(), (std::vector<std::uint16_t>{code::voice_stop, code::voice_stop}));
    EXPECT_EQ(rig.layer.calls.active_calls().size(), 1u);
    // -1 stops all calls, whatever their index.
    rig.layer.calls.request_sound_cue(-1);
    EXPECT_EQ(rig.layer.calls.active_calls().size(), 0u);

    // Announcements: speech cue 9 then a countdown event after its duration.
    rig.layer.calls.tables.speech[9].duration_ms = 700;
    rig.layer.calls.tables.speech[8].duration_ms = 900;
    rig.sender.calls.clear();
    // k is the request plus 47: -45 gives 2, -30 gives 17, -38 gives 9 and -36 gives 11. Of these
    // four, 2 and 11 send a speech call.
    rig.layer.calls.request_sound_cue(-45);  // k = 2
    rig.layer.calls.request_sound_cue(-30);  // k = 17: nothing
    rig.layer.calls.request_sound_cue(-38);  // k = 9: nothing
    rig.layer.calls.request_sound_cue(-36);  // k = 11
    ASSERT_EQ(rig.sender.calls.size(), 2u);
    EXPECT_EQ(rig.sender.calls[0].words[0], 81 + 9);
    EXPECT_EQ(rig.sender.calls[1].words[0], 81 + 8);
    // An event falls due at the time of the request plus the duration of its speech cue, here 700
    // ms. The clock stands still in this test; later times are passed in directly.
    EXPECT_TRUE(rig.layer.calls.take_due_events(rig.clock.now_ms.load() + 699).empty());
    const auto first = rig.layer.calls.take_due_events(rig.clock.now_ms.load() + 700);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].code, 0x100Eu);
    EXPECT_EQ(first[0].value, 16u);
    // Taking events removes them: at 900 ms the event from 700 ms is also past due, but only the
    // second one comes back.
    const auto second = rig.layer.calls.take_due_events(rig.clock.now_ms.load() + 900);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].code, 0x1021u);
}

TEST(sound_call_pool, muted_or_negative_starts_nothing) {
    cue_rig rig;
    EXPECT_EQ(rig.layer.calls.start_sound_call(-5, 255, 255, 0, 0, 0, 1.0f), 0u);
    EXPECT_EQ(rig.layer.calls.play_sound_cue(-5, 0), 0u);
    // The mute switch is a global that the rig clears when it is built but not when it is
    // destroyed, so the test puts it back itself.
    tvl::sound_calls_muted = 1;
    EXPECT_EQ(rig.layer.calls.start_sound_call(5, 255, 255, 0, 0, 0, 1.0f), 0u);
    EXPECT_EQ(rig.layer.calls.play_sound_cue_default(5), 0u);
    tvl::sound_calls_muted = 0;
    EXPECT_TRUE(rig.sender.calls.empty());
    EXPECT_EQ(rig.layer.calls.free_count(), 12u);
}

TEST(sound_call_pool, a_refused_start_gives_its_record_back) {
    cue_rig rig;
    rig.sender.refuse = true;
    // The recording sender fills in a reply handle even when it refuses, so the start has to go by
    // the returned 0 and not by the handle. The record it had taken must be freed, or refused
    // starts would use up the pool.
    EXPECT_EQ(rig.layer.calls.start_sound_call(5, 255, 255, 0, 0, 0, 1.0f), 0u);
    EXPECT_EQ(rig.layer.calls.free_count(), 12u);
}

TEST(sound_call_pool, update_volume_release_and_stop) {
    cue_rig rig;
    const std::uint32_t handle = rig.layer.calls.start_sound_call(7, 255, 255, 0, 0, 0, 1.0f);
    tvl::sound_call* call = rig.layer.calls.find(handle);
    ASSERT_NE(call, nullptr);
    rig.sender.calls.clear();
    // update reaches the sender through send and set_volume through push, which is what the direct
    // flags below tell apart. In both, the main level of 100 goes out as 75. An update sends pitch
    // 1.0 as 0x3FFF, one less than the 0x4000 of a start.
    rig.layer.calls.update(*call, 100, 50, 10, 20, 1.0f);
    rig.layer.calls.set_volume(*call, 100, 50);
    ASSERT_EQ(rig.sender.calls.size(), 2u);
    // Common rows have no centre level of their own: it stays 0.
    EXPECT_EQ(rig.sender.calls[0].words, (std::vector<std::uint16_t>{code::voice_update, 0, 0x3FFF, 75 << 8, (10 << 8) | 20}));
    EXPECT_FALSE(rig.sender.calls[0].direct);
    EXPECT_EQ(rig.sender.calls[1].words, (std::vector<std::uint16_t>{code::voice_levels, 0, 75 << 8}));
    EXPECT_TRUE(rig.sender.calls[1].direct);
    rig.sender.calls.clear();
    // 0 is what a failed start returns, so stopping it must do nothing. The single call counted
    // below belongs to the real handle.
    rig.layer.calls.stop_sound_call(0);
    rig.layer.calls.stop_sound_call(handle);
    EXPECT_EQ(rig.sender.calls.size(), 1u);
    EXPECT_EQ(rig.layer.calls.find(handle), nullptr);
    EXPECT_EQ(rig.layer.calls.free_count(), 12u);
}

TEST(play_panned_cue, pan_positions_to_bytes) {
    struct row {
        std::uint16_t position;
        std::uint8_t left_right, front_back;
    };
    // Positions 0 to 511 go once round a circle: front_back is lowest at 0 and highest at 256,
    // left_right is highest at 128 and lowest at 384. From 512 on a position is off the circle and
    // gives the middle, 127 and 127.
    const row rows[] = {{0, 127, 0},     {64, 191, 64},   {127, 254, 127}, {128, 255, 127}, {192, 191, 191},
                        {256, 127, 255}, {257, 127, 255}, {320, 64, 192},  {384, 0, 128},   {448, 64, 64},
                        {511, 127, 1},   {512, 127, 127}, {900, 127, 127}};
    for (const row& r : rows) {
        const auto [lr, fb] = tvl::pan_position_bytes(r.position);
        EXPECT_EQ(lr, r.left_right) << r.position;
        EXPECT_EQ(fb, r.front_back) << r.position;
    }
}

TEST(play_panned_cue, at_most_four_cues_per_half_second) {
    cue_rig rig;
    int played = 0;
    // The tries fall at 0, 100, 200, 300 and 400 ms, all inside one window, so the fifth is turned
    // down and returns 0.
    for (int i = 0; i < 5; ++i) {
        if (rig.layer.calls.play_panned_cue(3, 0, 200) != 0) ++played;
        rig.advance(100);
    }
    EXPECT_EQ(played, 4);
    // The loop leaves the clock at 500 ms after the first cue; 101 more make it 601, and the count
    // starts afresh.
    rig.advance(101);  // more than 500 ms after the window began
    EXPECT_NE(rig.layer.calls.play_panned_cue(3, 0, 200), 0u);
}

TEST(play_panned_cue, the_continuous_cue_is_one_call_updated_in_place) {
    cue_rig rig;
    const std::uint32_t h = rig.layer.calls.play_panned_cue(2062, 0, 100);
    ASSERT_NE(h, 0u);
    // Cue 2062 is 0x80E, so it has the looping bit. Ten repeats without any time passing show that
    // updates of the running call do not count towards the limit of four per half second.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(rig.layer.calls.play_panned_cue(2062, 128, 100), h);
    EXPECT_EQ(rig.layer.calls.active_calls().size(), 1u);
    EXPECT_EQ(rig.sender.calls.back().words[0], code::voice_update);
    rig.layer.calls.play_panned_cue(2062 | 0x8000, 0, 0);
    EXPECT_EQ(rig.sender.calls.back().words[0], code::voice_stop);
    EXPECT_EQ(rig.layer.calls.active_calls().size(), 0u);
}

TEST(reset_sound_system, rebuilds_the_pool_and_resets_the_worker) {
    cue_rig rig;
    // The call is held, which protects it from stealing, but a reset must free its record all the
    // same.
    rig.layer.calls.start_sound_call(1, 255, 255, 0, 0, 0x80, 1.0f);
    tvl::race_music_flags = tvl::music_flag_playing;
    rig.sender.calls.clear();
    rig.layer.reset_sound_system();
    EXPECT_EQ(rig.layer.calls.free_count(), 12u);
    EXPECT_EQ(rig.sender.codes(), (std::vector<std::uint16_t>{code::reset_request, code::stop_voices, code::music_off,
                                                              code::music_close}));
    EXPECT_EQ(tvl::race_music_flags.load(), 0);

    tvl::sound_calls_muted = 1;
    rig.sender.calls.clear();
    // While muted, the reset sends the worker nothing at all.
    rig.layer.reset_sound_system();
    tvl::sound_calls_muted = 0;
    EXPECT_TRUE(rig.sender.calls.empty());
}

}  // namespace
