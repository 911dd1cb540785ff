#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "games/vennix/world/intrusive_list.h"

namespace tvl {

// A fixed pool of records: a record array and a parallel array of list
// nodes (node k always names record k), each node on the free list or on the
// in-use list (newest first). Taking is constant time and never allocates;
// records are not given back one by one: a reset frees them all.
template <typename T, std::size_t N>
class record_pool {
public:
    struct node {
        node* next = nullptr;
        node** prev = nullptr;
        T* record = nullptr;
        bool taken = false;
    };

    static constexpr std::size_t capacity = N;
    static constexpr std::size_t record_width = sizeof(T);

    // Every record cleared (all fields zero), the free list rebuilt in index
    // order, the in-use list empty.
    void reset() {
        free_ = nullptr;
        in_use_ = nullptr;
        for (std::size_t k = N; k-- > 0;) {
            records_[k] = T{};
            nodes_[k] = node{nullptr, nullptr, &records_[k], false};
            intrusive::push_front(free_, nodes_[k]);
        }
        taken_ = 0;
    }

    // The first free record, or null when all are taken.
    T* take() {
        node* n = free_;
        if (n == nullptr) return nullptr;
        intrusive::unlink(*n);
        intrusive::push_front(in_use_, *n);
        n->taken = true;
        ++taken_;
        return n->record;
    }

    std::size_t index_of(const T& record) const { return static_cast<std::size_t>(&record - records_.data()); }
    // The record at an index when it is taken, else null.
    T* taken_at(std::size_t index) {
        return index < N && nodes_[index].taken ? &records_[index] : nullptr;
    }
    std::size_t taken_count() const { return taken_; }
    bool exhausted() const { return free_ == nullptr; }
    // Newest first.
    const node* in_use() const { return in_use_; }

private:
    std::array<node, N> nodes_{};
    std::array<T, N> records_{};
    node* free_ = nullptr;
    node* in_use_ = nullptr;
    std::size_t taken_ = 0;
};

}  // namespace tvl
