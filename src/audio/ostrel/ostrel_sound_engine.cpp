/*
 * Drives the sound engine as an ordered list of nodes, each with a count of wakes. Command
 * senders, the ticker and the output callback raise a count and notify; the serving thread then
 * runs the first node with a pending wake, and the node consumes one wake as its last step. Audio
 * moves in a cycle: the output node renders voice blocks, produce_block mixes them and wakes the
 * output node again. init must run before serving, and stop silences the ticker before it stops
 * the nodes and destroys the buffers.
 */
#include "audio/ostrel/ostrel_sound_engine.h"

#include <stdexcept>

#include "audio/ostrel/mixer.h"
#include "audio/ostrel/sound_command_table.h"

namespace tvl {

void audio_node::consume_wake() {
    // Deferred wakes are used up first and leave pending untouched. With pending 1 and deferred 2
    // the node is served three times: deferred goes to 1, then 0, and only the third run brings
    // pending to 0. A failed exchange reloads d, and the loop tests it for zero again, so deferred
    // is not taken below zero.
    std::int32_t d = deferred.load();
    while (d != 0) {
        if (deferred.compare_exchange_weak(d, d - 1)) return;
    }
    pending.fetch_sub(1);
}

namespace {

// Drains a node's command buffer into a handler.
template <typename handle_one>
void drain(command_buffer* buffer, handle_one&& handle) {
    // The buffer is null until the node's init has registered it. One run empties the whole
    // buffer, so a later wake may find no command left.
    if (buffer == nullptr) return;
    command_record record;
    while (buffer->pop(record)) handle(record);
}

class output_node final : public audio_node {
public:
    output_node(ostrel_sound_engine& engine, audio_output* output) : audio_node(node_output), engine_(engine), output_(output) {}

    void init(command_buffer_registry&) override {
        // The reverb is reset before the output opens, because from then on the callback may be
        // mixing with it.
        engine_.reverb().reset();
        engine_.levels().level_split.store(0);
        if (output_ != nullptr) {
            // The callback captures this node, so the output has to be closed before the node is
            // destroyed; stop does that.
            output_->open([this](std::span<float, block_frames * 2> out) { engine_.produce_block(out); });
            opened_ = true;
        }
    }
    void process(audio_node&) override {
        render_voice_block(engine_.rom(), engine_.records(), engine_.voices(),
                           engine_.levels().reverb_switch.load(std::memory_order_relaxed) != 0);
        consume_wake();
    }
    void stop() override {
        // The flag limits closing to an output that was opened, and makes a repeated stop do
        // nothing.
        if (opened_) output_->close();
        opened_ = false;
    }

private:
    ostrel_sound_engine& engine_;
    audio_output* output_;
    bool opened_ = false;
};

class control_node final : public audio_node {
public:
    explicit control_node(ostrel_sound_engine& engine) : audio_node(handler_control), engine_(engine) {}
    void init(command_buffer_registry& registry) override { buffer_ = &registry.add(handler_control); }
    void process(audio_node&) override {
        drain(buffer_, [this](const command_record& r) { handle(r); });
        consume_wake();
    }

private:
    void handle(const command_record& r) {
        ostrel_levels& levels = engine_.levels();
        switch (r.command) {
            // Command 0 sets level B and command 2 level A. The mask keeps both within the gain
            // table's 256 entries.
            case 0: levels.level_b.store(r.arguments[0] & 0xFF); break;
            case 2: levels.level_a.store(r.arguments[0] & 0xFF); break;
            case control_full_reset: engine_.full_reset(); break;
            case control_split_levels_off: levels.level_split.store(0); break;
            case control_clear_reverb: engine_.reverb().request_clear(); break;
            // From here on voices with a mix priority of 250 or more use level A and the rest
            // level B; a split of 0 puts them all on A.
            case 22: levels.level_split.store(250); break;
            default: break;
        }
    }
    ostrel_sound_engine& engine_;
    command_buffer* buffer_ = nullptr;
};

class engine_sound_node final : public audio_node {
public:
    explicit engine_sound_node(ostrel_sound_engine& engine) : audio_node(handler_engine_sound), engine_(engine) {}
    void init(command_buffer_registry& registry) override {
        buffer_ = &registry.add(handler_engine_sound);
        engine_.engine_sounds().reset();
    }
    void process(audio_node& output) override {
        drain(buffer_, [&](const command_record& r) {
            // A command handled while the output node still has an unserved wake earns this node
            // one more run. With pending 1 and two such commands, deferred rises to 2 and
            // consume_wake takes it to 1, so the node stays pending. The output node comes earlier
            // in the list and is served in between.
            if (output.pending.load() != 0) deferred.fetch_add(1);
            engine_.engine_sounds().handle(r);
        });
        // Runs on each wake, with or without commands, so the ticker keeps it going.
        engine_.engine_sounds().collect_released();
        consume_wake();
    }

private:
    ostrel_sound_engine& engine_;
    command_buffer* buffer_ = nullptr;
};

class voice_node final : public audio_node {
public:
    explicit voice_node(ostrel_sound_engine& engine) : audio_node(handler_voice), engine_(engine) {}
    void init(command_buffer_registry& registry) override {
        engine_.voice_commands().reset();
        buffer_ = &registry.add(handler_voice);
    }
    void process(audio_node& output) override {
        drain(buffer_, [&](const command_record& r) {
            if (output.pending.load() != 0) deferred.fetch_add(1);
            // The handler's return value is a number of further runs, added on top of the one for
            // a waiting output node.
            const int extra = engine_.voice_commands().handle(r);
            if (extra != 0) deferred.fetch_add(extra);
        });
        consume_wake();
    }

private:
    ostrel_sound_engine& engine_;
    command_buffer* buffer_ = nullptr;
};

class sequencer_node final : public audio_node {
public:
    explicit sequencer_node(ostrel_sound_engine& engine) : audio_node(handler_sequencer), engine_(engine) {}
    void init(command_buffer_registry& registry) override {
        engine_.sequences().note_table_base = 0;
        engine_.sequences().reset();
        buffer_ = &registry.add(handler_sequencer);
    }
    void process(audio_node&) override {
        // Commands are handled before the tick, so tick_all already sees their effect in the same
        // run.
        drain(buffer_, [this](const command_record& r) { engine_.sequences().handle(r); });
        engine_.sequences().tick_all();
        consume_wake();
    }

private:
    ostrel_sound_engine& engine_;
    command_buffer* buffer_ = nullptr;
};

// Last in the list, so it is served only when no other node has a wake; it just gives the wake
// back.
class idle_node final : public audio_node {
public:
    idle_node() : audio_node(node_idle) {}
    void process(audio_node&) override { consume_wake(); }
};

}  // namespace

ostrel_sound_engine::ostrel_sound_engine(std::unique_ptr<sound_rom> rom, command_buffer_registry& registry,
                                         ostrel_levels& levels, audio_output* output)
    : rom_(std::move(rom)),
      registry_(registry),
      levels_(levels),
      output_(output),
      voice_handler_(*rom_, records_),
      sequencer_(*rom_, records_, ticker_.current_tick()),
      engine_handler_(*rom_, reverb_, records_, voice_handler_) {
    // The handlers above hold on to the records, the reverb and the voice handler, so those
    // members must stay declared before them in the class.
    bind_synth_voices(voices_, records_);
    auto output_ptr = std::make_unique<output_node>(*this, output_);
    output_node_ = output_ptr.get();
    // The order of these insertions is the serving priority and also the order of init and stop.
    // The output node goes first so that rendering is not held up by commands.
    nodes_.push_back(std::move(output_ptr));
    nodes_.push_back(std::make_unique<control_node>(*this));
    nodes_.push_back(std::make_unique<engine_sound_node>(*this));
    nodes_.push_back(std::make_unique<voice_node>(*this));
    nodes_.push_back(std::make_unique<sequencer_node>(*this));
    nodes_.push_back(std::make_unique<idle_node>());
}

ostrel_sound_engine::~ostrel_sound_engine() {
    // A destructor must not let an exception escape, so a failing stop is swallowed here.
    try {
        stop();
    } catch (...) {
    }
}

void ostrel_sound_engine::init() {
    // The wake function is installed before the nodes register their buffers. The flag is set
    // before their init too, so that stop still cleans up if one of them throws.
    registry_.set_wake([this](std::uint8_t id) { wake(id); });
    initialised_ = true;
    for (auto& n : nodes_) n->init(registry_);
}

void ostrel_sound_engine::stop() {
    if (!initialised_ || stopped_) return;
    stopped_ = true;
    // The ticker goes first so that it raises no more wakes while the nodes are being stopped.
    ticker_.stop();
    for (auto& n : nodes_) n->stop();
    // Under the registry's write lock: no sender still holds a buffer or the wake.
    registry_.destroy();
}

audio_node* ostrel_sound_engine::find_node(std::int32_t id) {
    for (auto& n : nodes_) {
        if (n->id() == id) return n.get();
    }
    return nullptr;
}

void ostrel_sound_engine::notify() {
    // Callers raise pending before this, so a thread woken by the new sequence value finds the
    // count already there.
    wake_sequence_.fetch_add(1, std::memory_order_release);
    wake_sequence_.notify_one();
}

void ostrel_sound_engine::wake(std::uint8_t handler_id) {
    audio_node* n = find_node(handler_id);
    if (n == nullptr) {
        throw std::runtime_error("Invalid audio command handler requested");
    }
    n->pending.fetch_add(1);
    notify();
}

void ostrel_sound_engine::tick_wake() {
    find_node(handler_sequencer)->pending.fetch_add(1);
    find_node(handler_engine_sound)->pending.fetch_add(1);
    find_node(handler_voice)->pending.fetch_add(1);
    notify();
}

void ostrel_sound_engine::output_wake() {
    output_node_->pending.fetch_add(1);
    notify();
}

bool ostrel_sound_engine::has_pending() const {
    for (const auto& n : nodes_) {
        if (n->pending.load() != 0) return true;
    }
    return false;
}

bool ostrel_sound_engine::serve_next() {
    // Each call scans from the front again, so a new wake for an early node overtakes those
    // waiting further down.
    for (auto& n : nodes_) {
        if (n->pending.load() == 0) continue;
        n->process(*output_node_);
        return true;
    }
    return false;
}

void ostrel_sound_engine::wait_for_wake() {
    // The sequence is read before the pending check. If it reads 7 and a wake arrives after the
    // check, the value becomes 8 and wait(7) returns at once; read the other way round, that wake
    // could be slept through.
    const std::uint32_t seen = wake_sequence_.load(std::memory_order_acquire);
    if (has_pending()) return;
    wake_sequence_.wait(seen, std::memory_order_acquire);
}

void ostrel_sound_engine::produce_block(std::span<float, block_frames * 2> out) {
    mix_voice_block(voices_, levels_, reverb_, out);
    // The wake follows the mix because only then are the blocks handed back and free to be
    // rendered again.
    output_wake();
}

// Runs inside the control node's process, on the serving thread. The reverb change is only queued,
// since the mixer owns that state, and the ticker stays paused until everything is back at its
// start.
void ostrel_sound_engine::full_reset() {
    reverb_.request_deactivate();
    ticker_.pause();
    if (output_ != nullptr) output_->clear();
    sequencer_.reset();
    voice_handler_.reset();
    engine_handler_.reset();
    for (std::size_t i = 0; i < voice_records::count; ++i) {
        // The flags and the change list are cleared together so that neither refers to a change
        // the other has dropped.
        records_[i].allocated = false;
        records_[i].change_flags = 0;
    }
    records_.clear_change_list();
    // A block the mixer has not taken yet stays with it; the voices start over.
    bind_synth_voices(voices_, records_);
    ticker_.resume();
}

}  // namespace tvl
