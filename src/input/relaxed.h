#pragma once

#include <atomic>

namespace tvl {

// A word shared with the simulation thread: each read and write is whole,
// with no ordering beyond that. One thread writes; read-modify-write helpers
// are therefore plain load-then-store.
template <typename T>
class relaxed {
public:
    relaxed(T value = T{}) noexcept : value_(value) {}
    relaxed(const relaxed& other) noexcept : value_(other.load()) {}
    relaxed& operator=(const relaxed& other) noexcept {
        store(other.load());
        return *this;
    }
    relaxed& operator=(T value) noexcept {
        store(value);
        return *this;
    }
    operator T() const noexcept { return load(); }

    T load() const noexcept { return value_.load(std::memory_order_relaxed); }
    void store(T value) noexcept { value_.store(value, std::memory_order_relaxed); }

    relaxed& operator|=(T bits) noexcept {
        store(static_cast<T>(load() | bits));
        return *this;
    }
    relaxed& operator&=(T bits) noexcept {
        store(static_cast<T>(load() & bits));
        return *this;
    }

private:
    std::atomic<T> value_;
};

} // namespace tvl
