/*
 * Files scene nodes into the primary, secondary and deferred draw lists and records each node's
 * position as its draw slot. begin_draw_list_collection empties the lists and opens the deferred
 * one, assign_draw_slot files one node at a time, and sort_deferred_draw_list closes collection,
 * orders the deferred nodes by track progress and sets their slots. The steps share lists_, whose
 * collecting flag decides whether the deferred list accepts nodes.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "assets/asset_library.h"
#include "assets/object_tree.h"

namespace tvl {

namespace {

// Leaving the deferred list: 0x1000000, bits 3-7 and 27-31 cleared.
constexpr std::uint32_t leave_deferred_mask = 0x06FDFF07;

bool is_car_part(const std::string& name) { return name == "CARBODY" || name == "WHEEL"; }

// Appends the node to `list`; its slot is the entry's position, -1 when full.
void append_with_slot(draw_list& list, object_tree_node& node, std::uint16_t entry_flags)
{
    if (list.full()) {
        node.draw_slot = -1;
        return;
    }
    node.draw_slot = list.count;
    list.entries[static_cast<std::size_t>(list.count)] = {entry_flags, 0, 0.0f, node.index};
    ++list.count;
}

}  // namespace

void object_tree::begin_draw_list_collection()
{
    // Resetting the counts is enough: old entries lie past the count and are overwritten as the
    // lists refill.
    lists_.primary.count = 0;
    lists_.secondary.count = 0;
    lists_.deferred.count = 0;
    lists_.collecting = 1;
}

void object_tree::assign_draw_slot(std::int32_t index)
{
    require_index(index, "Giving a scene node a draw slot");
    object_tree_node& n = nodes_[static_cast<std::size_t>(index)];
    auto loader = registry_->at(n.model.loader);
    const model_record& model = loader->get_model(n.model.object);

    // Mode 2 is for models without a flagged part; the car_draw_mode flag extends it to CARBODY
    // and WHEEL even when they have one.
    const bool mode2 = model.has_flagged_part == 0 ||
                       ((n.flags & node_flag::car_draw_mode) != 0 && is_car_part(model.name));
    const std::uint16_t entry_flags = mode2 ? draw_entry_mode2 : 0;

    // The order of the tests matters: a node with both list flags goes to the primary list.
    if (n.flags & node_flag::primary_list) {
        append_with_slot(lists_.primary, n, entry_flags);
    } else if (n.flags & node_flag::secondary_list) {
        append_with_slot(lists_.secondary, n, entry_flags);
    } else if (lists_.collecting && (model.has_flagged_part != 0 || (n.flags & node_flag::deferred_list))) {
        draw_list& list = lists_.deferred;
        if (list.full()) {
            n.draw_slot = -1;
            return;
        }
        // Marks nodes that came in through their model's flagged part as well. The slot isn't set
        // here, since sorting will change the position.
        n.flags |= node_flag::deferred_list;
        list.entries[static_cast<std::size_t>(list.count)] = {entry_flags, 0, 0.0f, index};
        ++list.count;
    }
}

float track_progress(const track_progress_source& source, const vec3_f32& point)
{
    // The region value is the fallback. For path kind 2 the first segment with a value wins: if
    // segment 0 gives no_progress and segment 1 gives 0.4, the result is 0.4 whatever the region
    // said.
    const float region = source.region ? source.region(point) : no_progress;
    if (source.path_kind == 2 && source.lookup) {
        for (std::int32_t segment = 0; segment < source.segment_count; ++segment) {
            const float along = source.lookup(segment, point);
            if (along != no_progress)
                return along;
        }
    }
    return region;
}

float object_tree::progress_key(const draw_list_entry& entry) const
{
    const object_tree_node* p = &nodes_.at(static_cast<std::size_t>(entry.node));
    // Goes up one level only, even if the parent has the flag too.
    if ((p->flags & node_flag::key_at_parent) && p->parent >= 0 && p->parent < object_tree_capacity)
        p = &nodes_[static_cast<std::size_t>(p->parent)];
    return track_progress(progress_, p->position());
}

void object_tree::sort_deferred_draw_list()
{
    lists_.collecting = 0;
    draw_list& list = lists_.deferred;
    for (std::int32_t i = 0; i < list.count;) {
        draw_list_entry& entry = list.entries[static_cast<std::size_t>(i)];
        entry.key = progress_key(entry);
        if (std::isnan(entry.key))
            entry.key = no_progress;  // unordered keys would break the sort
        if (entry.key != no_progress) {
            ++i;
            continue;
        }
        // Nowhere on the track: drawn with the primary list instead.
        object_tree_node& n = nodes_[static_cast<std::size_t>(entry.node)];
        // The mask also clears 0x20000, the primary-list flag, so it is put back here; it makes
        // the next call take the primary branch.
        n.flags = (n.flags & leave_deferred_mask) | node_flag::primary_list;
        assign_draw_slot(entry.node);
        // The last entry fills the gap and i stays put, so that entry is keyed next. With A, B, C
        // and B off the track, C moves to position 1 and the count drops to 2.
        entry = list.entries[static_cast<std::size_t>(list.count - 1)];
        --list.count;
    }
    auto first = list.entries.begin();
    // Lowest progress comes first; the stable sort keeps entries with equal keys in their current
    // order.
    std::stable_sort(first, first + list.count,
                     [](const draw_list_entry& a, const draw_list_entry& b) { return a.key < b.key; });
    for (std::int32_t i = 0; i < list.count; ++i)
        nodes_[static_cast<std::size_t>(list.entries[static_cast<std::size_t>(i)].node)].draw_slot = i;
}

}  // namespace tvl
