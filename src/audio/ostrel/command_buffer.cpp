/*
 * Carries sound commands from sender threads to the engine. dispatch_sound_command looks the
 * command up in the table, checks its argument count and hands a record to the registry, which
 * pushes it into the handler's ring and calls the wake function; pop takes it out on the other
 * side. The registry's lock guards the list of buffers and the wake function, while each ring
 * guards its records with a lock of its own.
 */
#include "audio/ostrel/command_buffer.h"

#include <mutex>
#include <stdexcept>

#include <fmt/format.h>

#include "audio/ostrel/sound_command_table.h"

namespace tvl {

void command_buffer::push(const command_record& record) {
    std::unique_lock lock(lock_);
    ring_[last_] = record;
    last_ = (last_ + 1) % capacity;
    if (size_ == capacity) {
        first_ = last_;  // the oldest record is lost, never the new one
    } else {
        ++size_;
    }
}

bool command_buffer::pop(command_record& out) {
    {
        std::shared_lock lock(lock_);
        if (size_ == 0) return false;
    }
    std::unique_lock lock(lock_);
    // The shared lock was given up before the exclusive one was taken, so the ring may have been
    // emptied in between.
    if (size_ == 0) return false;
    out = ring_[first_];
    first_ = (first_ + 1) % capacity;
    --size_;
    return true;
}

std::size_t command_buffer::size() const {
    std::shared_lock lock(lock_);
    return size_;
}

command_buffer& command_buffer_registry::add(std::uint8_t handler_id) {
    std::unique_lock lock(lock_);
    buffers_.push_back(std::make_unique<command_buffer>(handler_id));
    return *buffers_.back();
}

void command_buffer_registry::set_wake(wake_function wake) {
    std::unique_lock lock(lock_);
    wake_ = std::move(wake);
}

// The reference outlives the lock taken here and dangles after free_buffers or destroy.
command_buffer& command_buffer_registry::find(std::uint8_t handler_id) {
    std::shared_lock lock(lock_);
    for (auto& buffer : buffers_) {
        if (buffer->handler_id() == handler_id) return *buffer;
    }
    throw std::runtime_error(
        fmt::format("Attempted to find command buffer for unregistered handler ID: {:d}", handler_id));
}

bool command_buffer_registry::deliver(std::uint8_t handler_id, const command_record& record) {
    std::shared_lock lock(lock_);
    for (auto& buffer : buffers_) {
        if (buffer->handler_id() != handler_id) continue;
        buffer->push(record);
        // Runs under the registry's shared lock, so the wake function must not call add, set_wake
        // or free_buffers, which need it exclusively.
        if (wake_) wake_(handler_id);
        return true;
    }
    return false;
}

void command_buffer_registry::free_buffers() {
    std::unique_lock lock(lock_);
    buffers_.clear();
}

void command_buffer_registry::destroy() {
    std::unique_lock lock(lock_);
    buffers_.clear();
    wake_ = nullptr;
}

std::size_t command_buffer_registry::buffer_count() const {
    std::shared_lock lock(lock_);
    return buffers_.size();
}

bool dispatch_sound_command(command_buffer_registry& registry, std::span<const std::uint16_t> words) {
    if (words.empty() || (words[0] & 0x8000) == 0) return false;
    const unsigned number = words[0] & 0x7FFF;
    if (number > 255) return false;
    const sound_command_row& row = sound_command_table()[number];
    command_record record;
    record.command = row.handler_command;
    if (words.size() >= 2) {
        // The count is checked before any argument is copied.
        if (static_cast<std::uint8_t>(words.size() - 1) != row.argument_count || words.size() > 9) return false;
        // Word 0 is the command itself, so three words fill arguments 0 and 1 and give a count of
        // 2.
        for (std::size_t i = 1; i < words.size(); ++i) record.arguments[i - 1] = words[i];
        record.count = static_cast<std::uint8_t>(words.size() - 1);
    } else if (row.argument_count != 0) {
        return false;
    }
    return registry.deliver(row.handler, record);
}

}  // namespace tvl
