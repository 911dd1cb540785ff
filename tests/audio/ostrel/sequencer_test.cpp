#include "audio/ostrel/sequencer.h"

#include <gtest/gtest.h>

#include <vector>

#include "audio/ostrel/engine_rig.h"

namespace {

using tvl::test::engine_rig;

// Command 0x800F is sequencer command 4: sequence 2 on track 0, priority 63.
constexpr std::uint16_t start_sequence_2 = 0x800F;
constexpr std::uint32_t program = 0xEFB39D;
constexpr std::uint32_t two_tick_tempo = 1966080;  // duration 1 lasts two ticks

struct sequencer_rig : engine_rig {
    std::vector<std::int32_t> started;  // notes started on the track's voice, in order
    int ticks = 0;

    explicit sequencer_rig(std::initializer_list<std::uint32_t> code) {
        image.put_program(program, code);
        build();
    }
    tvl::voice_record* voice() { return engine->sequences().track_voice(0); }
    void note_starts() {
        tvl::voice_record* v = voice();
        if (v != nullptr && v->change_flags == tvl::change_start && v->hold_flags == 3) started.push_back(v->note);
    }
    // Starts the sequence (its command ticks the sequencer once).
    void begin() {
        send({start_sequence_2});
        serve_all();
        note_starts();
        period();  // the voices take the changes
    }
    // Starts the sequence and ticks n times more.
    void play(int n) {
        begin();
        for (int i = 0; i < n; ++i) step();
    }
    void step() {
        tick();
        ++ticks;
        note_starts();
        period();  // the voices take the changes
    }
    bool finished() const { return engine->sequences().track_head(0) == tvl::no_player; }
};

TEST(sequencer, a_sequence_with_a_loop_a_jump_and_a_call_plays_its_notes) {
    const std::uint32_t a = program;
    sequencer_rig rig({
        128, two_tick_tempo,  // a+0  tempo
        157, 1,               // a+2  sound 1
        142, 2,               // a+4  loop twice
        1, 1,                 // a+6  note 1 (12)
        153, a + 12,          // a+8  jump over the next note
        2, 1,                 // a+10 note 2, never played
        3, 1,                 // a+12 note 3 (14)
        143, 0,               // a+14 loop end
        141, a + 30,          // a+16 call the routine whose address is at a+30
        5, 0,                 // a+18 note with argument 0 at depth 0: the end
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        a + 31,               // a+30 the routine's address
        4, 1,                 // a+31 note 4 (15)
        0, 0,                 // a+33 argument 0 inside a call: return
    });
    rig.play(20);
    EXPECT_EQ(rig.started, (std::vector<std::int32_t>{12, 14, 12, 14, 15}));
    EXPECT_TRUE(rig.finished());
    EXPECT_FALSE(rig.record(0).allocated);  // the track's voice went back to the pool
}

TEST(sequencer, a_duration_one_note_at_tempo_65536_lasts_60_ticks) {
    sequencer_rig rig({128, 65536, 1, 1, 2, 1, 3, 1});
    rig.begin();
    ASSERT_EQ(rig.started.size(), 1u);
    int ticks = 0;
    while (rig.started.size() < 2 && ticks < 100) {
        rig.step();
        ++ticks;
    }
    EXPECT_EQ(ticks, 60);
    EXPECT_EQ(rig.started, (std::vector<std::int32_t>{12, 13}));
}

TEST(sequencer, loop_start_with_count_zero_loops_forever) {
    sequencer_rig rig({128, two_tick_tempo, 142, 0, 1, 1, 143, 0, 2, 1});
    rig.play(40);
    ASSERT_GE(rig.started.size(), 15u);
    for (std::int32_t note : rig.started) EXPECT_EQ(note, 12);
    EXPECT_FALSE(rig.finished());
}

TEST(sequencer, a_sustained_note_ties_into_the_next_without_a_restart) {
    sequencer_rig rig({128, two_tick_tempo, 1, 0x81, 3, 1, 5, 0});
    rig.play(1);
    ASSERT_EQ(rig.started, std::vector<std::int32_t>{12});
    tvl::voice_record* v = rig.voice();
    rig.step();  // the wait runs out: the next note is tied, not started
    EXPECT_EQ(rig.started, std::vector<std::int32_t>{12});
    EXPECT_NE(v->hold_flags, 0);  // no release between them
    EXPECT_EQ(v->note, 14);
}

TEST(sequencer, restarting_a_sequence_replaces_its_player_in_place) {
    sequencer_rig rig({128, two_tick_tempo, 1, 1, 153, program + 2});
    rig.play(3);
    const std::int32_t first = rig.engine->sequences().track_head(0);
    ASSERT_NE(first, tvl::no_player);
    rig.play(3);
    const std::int32_t second = rig.engine->sequences().track_head(0);
    ASSERT_NE(second, tvl::no_player);
    EXPECT_NE(second, first);
    EXPECT_EQ(rig.engine->sequences().player(static_cast<std::size_t>(second)).next, tvl::no_player);
    EXPECT_FALSE(rig.engine->sequences().player(static_cast<std::size_t>(first)).active);
}

TEST(sequencer, byte_code_that_leaves_the_image_or_never_plays_a_note_ends_its_sequence) {
    struct row { std::vector<std::uint32_t> code; const char* why; };
    const row rows[] = {
        {{153, 0xFFFFFF}, "a jump outside the image"},
        {{153, 0x100}, "a jump below the image"},
        {{153, program}, "a jump to itself"},
        {{142, 0, 143, 0}, "an empty endless loop"},
        {{132, 200, 1, 1}, "a note beyond the note table"},
        {{141, 0xFFFFFF}, "a call through an address outside the image"},
        {{188, program + 6, 1, 1, 0, 0, 0xFFFFFF}, "a note table outside the image"},
    };
    for (const row& r : rows) {
        engine_rig rig;
        std::size_t i = 0;
        for (std::uint32_t w : r.code) rig.image.words()[program - 0xD00000 + i++] = w;
        rig.build();
        rig.send({start_sequence_2});
        rig.serve_all();
        rig.tick();
        EXPECT_EQ(rig.engine->sequences().track_head(0), tvl::no_player) << r.why;
    }
}

TEST(sequencer, stop_commands_end_their_sequence) {
    // Command 0x803C (sequencer 5) starts sequence 3 on tracks 1 to 9; 0x803D stops it.
    engine_rig rig;
    for (std::uint32_t start : {0xEF99EAu, 0xEF9A02u, 0xEF9A1Au, 0xEF9A3Au, 0xEF9A48u, 0xEF9A56u, 0xEF9A64u,
                                0xEF9A72u, 0xEF9A80u}) {
        rig.image.put_program(start, {128, two_tick_tempo, 1, 1, 153, start + 2});
    }
    rig.build();
    rig.send({0x803C});
    rig.serve_all();
    for (std::size_t t = 1; t <= 9; ++t) EXPECT_NE(rig.engine->sequences().track_head(t), tvl::no_player) << t;
    rig.send({0x803D});
    rig.serve_all();
    rig.tick();
    for (std::size_t t = 1; t <= 9; ++t) EXPECT_EQ(rig.engine->sequences().track_head(t), tvl::no_player) << t;
    for (std::size_t i = 0; i < tvl::voice_records::count; ++i) EXPECT_FALSE(rig.record(i).allocated) << i;
}

}  // namespace
