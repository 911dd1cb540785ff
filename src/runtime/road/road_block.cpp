/*
 * Keeps a fixed set of road records on two linked lists threaded through the same `next` field,
 * plus one atomic pointer to the block in use. Taking a record moves the free head to the active
 * head and dropping undoes exactly that, so a record sits on one list at a time. Resetting and
 * dropping withdraw the pointer before the record it names can be reused.
 */
#include "runtime/road/road_block.h"

#include <cstring>

namespace tvl {

namespace {

std::atomic<const road_block*> published_block{nullptr};

}  // namespace

std::string_view road_block::name() const {
    const auto* first = reinterpret_cast<const char*>(header.data() + road_name_offset);
    // A name that fills all 30 bytes has no NUL; its length is then 30.
    const void* nul = std::memchr(first, 0, road_name_size);
    const std::size_t size = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - first) : road_name_size;
    return {first, size};
}

road_block_pool::road_block_pool() { reset(); }

void road_block_pool::reset() {
    publish_road_block(nullptr);
    free_ = nullptr;
    // Chained in array order: the first record is taken first.
    for (std::size_t i = records_.size(); i-- > 0;) {
        road_block& b = records_[i];
        b.placement = 0;
        b.header.fill(0);
        b.nodes.clear();
        b.polygons.clear();
        b.vertices.clear();
        b.segments.clear();
        b.leaf_index.clear();
        b.polygon_index.clear();
        b.range_first = 0;
        b.range_end = 0;
        b.wrap_segment = 0;
        b.next = free_;
        free_ = &b;
    }
    active_ = nullptr;
    active_count_ = 0;
}

road_block* road_block_pool::take() {
    road_block* b = free_;
    if (b == nullptr) return nullptr;
    free_ = b->next;
    b->next = active_;
    active_ = b;
    ++active_count_;
    return b;
}

void road_block_pool::drop_newest() {
    road_block* b = active_;
    if (b == nullptr) return;
    if (current_road_block() == b) publish_road_block(nullptr);
    active_ = b->next;
    b->next = free_;
    free_ = b;
    --active_count_;
}

road_block_pool& road_blocks() {
    static road_block_pool pool;
    return pool;
}

void reset_road_pool() { road_blocks().reset(); }

const road_block* current_road_block() { return published_block.load(std::memory_order_acquire); }

// The release store pairs with the acquire load above: a reader that sees the pointer also sees
// what was written to the block before it.
void publish_road_block(const road_block* block) { published_block.store(block, std::memory_order_release); }

}  // namespace tvl
