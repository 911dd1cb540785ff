#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <span>
#include <vector>

namespace tvl {

// What a handler node receives for one sound command.
struct command_record {
    std::uint8_t command = 0;
    std::array<std::uint16_t, 8> arguments{};
    std::uint8_t count = 0;
};

// One handler's ring of 32 command records. Senders on any thread push, the
// engine thread pops; a full ring loses its oldest record.
class command_buffer {
public:
    static constexpr std::size_t capacity = 32;

    explicit command_buffer(std::uint8_t handler_id) : handler_id_(handler_id) {}

    std::uint8_t handler_id() const { return handler_id_; }
    void push(const command_record& record);
    // Takes the oldest record; false when the ring is empty.
    bool pop(command_record& out);
    std::size_t size() const;

private:
    std::uint8_t handler_id_;
    mutable std::shared_mutex lock_;
    std::array<command_record, capacity> ring_{};
    std::size_t first_ = 0;
    std::size_t last_ = 0;
    std::size_t size_ = 0;
};

// The command buffers of the running engine's handlers and the function that
// wakes a handler's node. Buffers exist only while an engine runs. Senders
// reach the buffers under the registry's read lock, so an engine that ends
// (and frees its buffers under the write lock) never frees one under a sender.
class command_buffer_registry {
public:
    using wake_function = std::function<void(std::uint8_t)>;

    command_buffer_registry() { buffers_.reserve(4); }
    command_buffer_registry(const command_buffer_registry&) = delete;
    command_buffer_registry& operator=(const command_buffer_registry&) = delete;

    // A new, empty buffer for a handler (a node's init on the engine thread).
    command_buffer& add(std::uint8_t handler_id);
    // Replaces the wake function (the engine start).
    void set_wake(wake_function wake);
    // The buffer of a handler; throws when no buffer carries the id.
    command_buffer& find(std::uint8_t handler_id);
    // Pushes a record into a handler's buffer and wakes its node. A handler
    // without a buffer (no engine runs) drops the record: returns false.
    bool deliver(std::uint8_t handler_id, const command_record& record);
    // Frees every buffer (the engine's end).
    void free_buffers();
    // Frees every buffer and forgets the wake function.
    void destroy();
    std::size_t buffer_count() const;

private:
    mutable std::shared_mutex lock_;
    std::vector<std::unique_ptr<command_buffer>> buffers_;
    wake_function wake_;
};

// The registry the first game's senders use; set while the audio system lives.
inline std::atomic<command_buffer_registry*> sound_command_registry{nullptr};

// Routes one command of 1 to 9 words through the command table into its
// handler's buffer. Words without bit 15, numbers above 255 and argument
// counts that differ from the table are dropped, as are commands sent while
// no engine runs. Returns whether the command was delivered.
bool dispatch_sound_command(command_buffer_registry& registry, std::span<const std::uint16_t> words);

}  // namespace tvl
