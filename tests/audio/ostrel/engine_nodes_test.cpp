/*
 * Drives a whole sound engine on a synthetic ROM, without threads, to check how wakes, commands
 * and blocks pass between its nodes. A command sent through the registry only marks work; it takes
 * effect once the nodes are served, and a voice is heard one period after the block that renders
 * it. The tests therefore keep to the order build, send, serve, tick, period. They also cover
 * shutdown, full reset, clearing the reverb and extreme arguments.
 */
#include "audio/ostrel/ostrel_sound_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "audio/ostrel/engine_rig.h"
#include "audio/ostrel/sound_command_table.h"

namespace {

using tvl::test::engine_rig;

// Positions in the engine's node list, not handler ids: the voice node sits at index 3 but has id
// 6, as the first test checks.
enum list_index : std::size_t { output = 0, control = 1, engine_sound = 2, voice = 3, sequencer = 4, idle = 5 };

TEST(engine_nodes, the_graph_registers_its_buffers_and_serves_the_output_node_first) {
    engine_rig rig;
    rig.build();
    EXPECT_EQ(rig.registry.buffer_count(), 4u);
    const std::int32_t ids[] = {1, 4, 9, 6, 7, 2};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(rig.engine->node(i).id(), ids[i]);

    rig.engine->tick_wake();
    EXPECT_EQ(rig.engine->node(sequencer).pending.load(), 1);
    EXPECT_EQ(rig.engine->node(engine_sound).pending.load(), 1);
    EXPECT_EQ(rig.engine->node(voice).pending.load(), 1);
    rig.engine->output_wake();
    // One call serves one node. The output node was woken last yet goes first, so a due block does
    // not wait behind command work.
    ASSERT_TRUE(rig.engine->serve_next());
    EXPECT_EQ(rig.engine->node(output).pending.load(), 0);  // served before the others
    EXPECT_EQ(rig.engine->node(engine_sound).pending.load(), 1);
    rig.serve_all();
    EXPECT_FALSE(rig.engine->has_pending());

    // Stopping takes the buffers out of the registry, so a later send finds no receiver and
    // reports false instead of queueing.
    rig.engine->stop();
    EXPECT_EQ(rig.registry.buffer_count(), 0u);
    EXPECT_FALSE(rig.send({0x8003}));
}

TEST(engine_nodes, a_wake_for_an_unknown_handler_throws) {
    engine_rig rig;
    rig.build();
    try {
        // 3 is not among the node ids 1, 4, 9, 6, 7 and 2, though it would be a valid list index.
        rig.engine->wake(3);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid audio command handler requested");
    }
}

TEST(engine_nodes, commands_handled_while_a_block_is_due_are_served_again_after_it) {
    engine_rig rig;
    rig.build();
    rig.engine->output_wake();
    rig.send({0x8084});  // a one-shot for the voice node
    // Serve the voice node alone first, as if it had been woken earlier.
    rig.engine->node(output).pending.store(1);
    // Calling process directly gets round serve_next, which would take the output node first. The
    // voice node is handed the output node and so can see that a block is due.
    rig.engine->node(voice).process(rig.engine->node(output));
    EXPECT_EQ(rig.engine->node(voice).deferred.load(), 0);  // one deferred wake, consumed by this pass
    EXPECT_EQ(rig.engine->node(voice).pending.load(), 1);   // so the node is served again later
    rig.serve_all();
    EXPECT_EQ(rig.engine->node(voice).pending.load(), 0);
}

TEST(engine_nodes, control_commands_set_the_levels_from_the_low_byte) {
    engine_rig rig;
    rig.build();
    // 300 is 0x12C, whose low byte 0x2C is 44; likewise 0x1234 leaves 0x34.
    rig.send({0x8006, 300});
    rig.send({0x8007, 0x1234});
    rig.send({0x8001});
    rig.serve_all();
    EXPECT_EQ(rig.levels.level_a.load(), 44u);
    EXPECT_EQ(rig.levels.level_b.load(), 0x34u);
    EXPECT_EQ(rig.levels.level_split.load(), 250u);
    rig.send({0x8002});
    rig.serve_all();
    EXPECT_EQ(rig.levels.level_split.load(), 0u);
}

TEST(engine_nodes, a_full_reset_frees_every_record_and_handler) {
    engine_rig rig;
    // The image must be filled before build(), which makes the engine's ROM from its words.
    rig.image.put_program(0xEFB39D, {1, 1, 153, 0xEFB39D});
    rig.build();
    rig.send({0x800F});          // a sequence
    rig.send({0x8084});          // a one-shot
    rig.send({0x8033, 3000, 100});  // the layered engine sound
    rig.serve_all();
    int allocated = 0;
    for (std::size_t i = 0; i < 16; ++i) allocated += rig.record(i).allocated ? 1 : 0;
    // This lower bound proves that the commands really took records; without it the checks after
    // the reset could pass on an engine that had started nothing.
    EXPECT_GE(allocated, 5);
    rig.send({0x8000});
    rig.serve_all();
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_FALSE(rig.record(i).allocated) << i;
        EXPECT_FALSE(rig.voice(i).active) << i;
    }
    EXPECT_EQ(rig.engine->sequences().track_head(0), tvl::no_player);
    EXPECT_EQ(rig.engine->engine_sounds().mode(), 0);
}

TEST(engine_nodes, a_one_shot_command_reaches_the_output) {
    engine_rig rig;
    tvl::fixtures::rom_sound s;
    s.start = 0xD40000;
    s.end = 20000;
    // With a period of 50, samples 0 to 24 are +10000 and 25 to 49 are -10000.
    rig.image.put_samples16(s.start, tvl::test::square_wave(20000, 50, 10000));
    rig.image.define_sound(36, s);  // row 45's sound
    rig.build();
    // Level 240 is a gain of 1.0, so the levels drop out of the expected value.
    rig.levels.level_a.store(240);
    rig.levels.level_b.store(240);
    rig.send({0x8084});
    rig.serve_all();
    rig.tick();
    rig.period();  // renders the first block
    const auto out = rig.period();
    // Volume 200 of 255, level 127 of 127, panned ahead: both sides alike.
    const double expected = 10000.0 * (200.0 / 255.0) * std::sin(M_PI / 4) * 0.5 * 0.70710677 / 32767.0;
    // The product comes to about 0.0598: 10000 x 0.784 x 0.25 / 32767, the two 0.7071 factors and
    // the 0.5 making the 0.25.
    EXPECT_NEAR(out[0], expected, 2e-3);
    EXPECT_NEAR(out[1], expected, 2e-3);
    // The output is interleaved, so this is the left sample of frame 30, past the sign change at
    // frame 25.
    EXPECT_NEAR(out[2 * 30], -expected, 2e-3);  // the square wave's second half
}

}  // namespace

TEST(engine_nodes, the_clear_reverb_command_empties_the_delay_lines_on_the_mixer_side) {
    tvl::test::engine_rig rig;
    rig.build();
    tvl::reverb_state& reverb = rig.engine->reverb();
    reverb.request_preset(1);
    reverb.set_target_gains(1.0f, 1.0f);
    reverb.apply_requests();
    for (int block = 0; block < 40; ++block) {
        // The buffer is rebuilt for each block because process writes its result into it; reusing
        // it would feed the output back in.
        float loud[4][64] = {};
        for (auto& s : loud[1]) s = 1.0f;
        reverb.process(loud, 64);
    }
    // Feeds one silent block, so what comes out stems from the delay lines. Absolute values keep
    // opposite signs from cancelling. Each call also moves the lines on by 64 samples.
    const auto echo = [&] {
        float quiet[4][64] = {};
        reverb.process(quiet, 64);
        float sum = 0.0f;
        for (auto& channel : quiet)
            for (float s : channel) sum += std::fabs(s);
        return sum;
    };
    EXPECT_GT(echo(), 0.0f);

    tvl::command_record record;
    record.command = tvl::control_clear_reverb;
    rig.registry.deliver(tvl::handler_control, record);
    rig.serve_all();
    EXPECT_GT(echo(), 0.0f);  // nothing changes until the mixer's next block takes the request
    // The control node only leaves a request; this call, the mixer's part, carries it out, so the
    // lines are not emptied in the middle of a block.
    reverb.apply_requests();
    EXPECT_EQ(echo(), 0.0f);
    EXPECT_NE(reverb.active(), 0);  // the preset stays on
    EXPECT_NE(reverb.preset(), nullptr);
}

// One engine takes all 256 words in turn, so each command also meets the state its predecessors
// left. The sizes come from the command table, which keeps each word list at the length its
// command expects.
TEST(engine_nodes, every_command_word_with_every_argument_at_its_largest_ends_cleanly) {
    tvl::test::engine_rig rig;
    rig.build();
    const auto& table = tvl::sound_command_table();
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::vector<std::uint16_t> words(1 + table[n].argument_count, 0xFFFF);
        words[0] = static_cast<std::uint16_t>(0x8000 | n);
        tvl::dispatch_sound_command(rig.registry, words);
        rig.serve_all();
        rig.tick();
        for (float s : rig.period()) ASSERT_TRUE(std::isfinite(s)) << "after command " << n;
    }
    // Sounds started by the last commands run on for 50 more periods, in which a value growing out
    // of range could still show.
    for (int i = 0; i < 50; ++i) {
        rig.tick();
        for (float s : rig.period()) ASSERT_TRUE(std::isfinite(s));
    }
}
