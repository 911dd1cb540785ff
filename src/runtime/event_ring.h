#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>

namespace tvl {

// A fixed-capacity circular buffer guarded by a reader-writer lock. A writer
// never waits for room: when the ring is full the newest entry replaces the
// oldest. One reader takes entries out; any thread may push.
template <typename entry>
class locked_ring {
public:
    explicit locked_ring(std::size_t capacity)
        : storage_(capacity ? std::make_unique<entry[]>(capacity) : nullptr), capacity_(capacity) {}

    void push(const entry& value) {
        std::unique_lock lock(mutex_);
        if (capacity_ == 0) return;
        storage_[write_] = value;
        write_ = next(write_);
        if (count_ < capacity_) {
            ++count_;
        } else {
            read_ = write_;  // the oldest entry is lost without notice
        }
    }

    // The oldest entry, or nothing when the ring is empty.
    std::optional<entry> take() {
        {
            std::shared_lock peek(mutex_);
            if (count_ == 0) return std::nullopt;
        }
        std::unique_lock lock(mutex_);
        if (count_ == 0) return std::nullopt;
        entry value = storage_[read_];
        read_ = next(read_);
        --count_;
        return value;
    }

    // Drops every entry queued so far.
    void clear() {
        std::unique_lock lock(mutex_);
        if (capacity_ != 0) read_ = (read_ + count_) % capacity_;
        count_ = 0;
    }

    std::size_t size() const {
        std::shared_lock lock(mutex_);
        return count_;
    }
    std::size_t capacity() const { return capacity_; }

private:
    std::size_t next(std::size_t position) const { return position + 1 == capacity_ ? 0 : position + 1; }

    mutable std::shared_mutex mutex_;
    std::unique_ptr<entry[]> storage_;
    std::size_t capacity_;
    std::size_t read_ = 0;
    std::size_t write_ = 0;
    std::size_t count_ = 0;
};

// One queued sound call of the second game: code and arguments 0-2 in the
// first word, argument 3 and the argument count in the second. The ring never
// looks inside.
struct sound_call_entry {
    std::uint64_t words = 0;
    std::uint32_t tail = 0;
};

// Packs a sound call: code | a0 << 16 | a1 << 32 | a2 << 48, a3 | count << 16.
sound_call_entry make_sound_call_entry(std::uint16_t code, std::uint16_t a0, std::uint16_t a1, std::uint16_t a2,
                                       std::uint16_t a3, std::uint16_t count);

class event_ring : public locked_ring<sound_call_entry> {
public:
    static constexpr std::size_t default_capacity = 256;
    explicit event_ring(std::size_t capacity = default_capacity) : locked_ring(capacity) {}
    void push(std::uint64_t words, std::uint32_t tail) { locked_ring::push({words, tail}); }
};

class sound_status_ring : public locked_ring<std::uint32_t> {
public:
    static constexpr std::size_t default_capacity = 32;
    explicit sound_status_ring(std::size_t capacity = default_capacity) : locked_ring(capacity) {}
};

// The one object through which the second game's code talks to its sound
// system: sound calls in, status words back.
class sound_call_rings {
public:
    using status_callback = std::function<void(std::uint32_t)>;

    event_ring calls;
    sound_status_ring statuses;

    // Worker side: takes out every status word and hands each to the callback
    // (with no lock held); without a callback they are dropped.
    void drain_statuses();
    void set_status_callback(status_callback callback);

private:
    std::mutex callback_mutex_;
    status_callback callback_;
};

// The rings game code pushes into; set by their owner while they live.
sound_call_rings* active_sound_rings();
void set_active_sound_rings(sound_call_rings* rings);

}  // namespace tvl
