#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "audio/ostrel/audio_output.h"
#include "audio/ostrel/command_buffer.h"
#include "audio/ostrel/engine_sound_handler.h"
#include "audio/ostrel/ostrel_levels.h"
#include "audio/ostrel/reverb.h"
#include "audio/ostrel/sequencer.h"
#include "audio/ostrel/sound_rom.h"
#include "audio/ostrel/synth_voice.h"
#include "audio/ostrel/ticker.h"
#include "audio/ostrel/voice_handler.h"
#include "audio/ostrel/voice_record.h"

namespace tvl {

// A node of the engine's graph. Wakes are counted in `pending`; a node keeps
// extra wakes for itself in `deferred` so that it is served again after the
// output node.
class audio_node {
public:
    explicit audio_node(std::int32_t id) : id_(id) {}
    virtual ~audio_node() = default;
    virtual void init(command_buffer_registry& registry) { (void)registry; }
    virtual void process(audio_node& output) = 0;
    virtual void stop() {}

    std::int32_t id() const { return id_; }
    std::atomic<std::int32_t> pending{0};
    std::atomic<std::int32_t> deferred{0};

    // The last step of every process.
    void consume_wake();

private:
    std::int32_t id_;
};

// Node ids of the graph.
enum : std::int32_t { node_output = 1, node_idle = 2 };

// The first game's sound engine without its threads: the ROM image, the 16
// voice records and synth voices, the handlers and the six nodes. The engine
// thread serves it; tests drive it step by step.
class ostrel_sound_engine {
public:
    // `output` may be null (no playback: the mixer is then driven by hand).
    ostrel_sound_engine(std::unique_ptr<sound_rom> rom, command_buffer_registry& registry, ostrel_levels& levels,
                        audio_output* output);
    ~ostrel_sound_engine();
    ostrel_sound_engine(const ostrel_sound_engine&) = delete;
    ostrel_sound_engine& operator=(const ostrel_sound_engine&) = delete;

    // Installs the wake function and inits every node in list order (the
    // output node opens the output, which starts pulling blocks).
    void init();
    // Serves the first node in list order with a pending wake; false when none.
    bool serve_next();
    bool has_pending() const;
    // Blocks until a wake arrives (returns at once when one is pending).
    void wait_for_wake();
    // Stops every node in list order and frees the command buffers.
    void stop();

    // Wakes: a handler id's node (throws for an id no node has), the ticker's
    // timed nodes, the output node.
    void wake(std::uint8_t handler_id);
    void tick_wake();
    void output_wake();
    // The feeder's work for one block: mix the voices' blocks, wake the output
    // node to render the next.
    void produce_block(std::span<float, block_frames * 2> out);

    // The control node's full reset.
    void full_reset();

    ticker& clock() { return ticker_; }
    const sound_rom& rom() const { return *rom_; }
    voice_records& records() { return records_; }
    synth_voices& voices() { return voices_; }
    voice_handler& voice_commands() { return voice_handler_; }
    sequencer& sequences() { return sequencer_; }
    engine_sound_handler& engine_sounds() { return engine_handler_; }
    reverb_state& reverb() { return reverb_; }
    ostrel_levels& levels() { return levels_; }
    audio_node& node(std::size_t list_index) { return *nodes_[list_index]; }
    std::size_t node_count() const { return nodes_.size(); }

private:
    audio_node* find_node(std::int32_t id);
    void notify();

    std::unique_ptr<sound_rom> rom_;
    command_buffer_registry& registry_;
    ostrel_levels& levels_;
    audio_output* output_;
    voice_records records_;
    synth_voices voices_;
    reverb_state reverb_;
    ticker ticker_;
    voice_handler voice_handler_;
    sequencer sequencer_;
    engine_sound_handler engine_handler_;
    std::vector<std::unique_ptr<audio_node>> nodes_;
    audio_node* output_node_ = nullptr;
    std::atomic<std::uint32_t> wake_sequence_{0};
    bool initialised_ = false;
    bool stopped_ = false;
};

}  // namespace tvl
