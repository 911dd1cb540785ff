/*
 * Keeps the scene graph in a fixed pool of nodes that refer to each other by index. Each node
 * links to its first child and its next sibling, and root_ starts the chain of nodes without a
 * parent. Unused indices wait in a ring: create_node takes one, links the node and runs the
 * callbacks of its model, and remove unlinks nodes and returns their indices. Hiding, showing and
 * fading go through shared walks, which are limited in steps so that looped links cannot hang
 * them.
 */
#include "assets/object_tree.h"

#include <stdexcept>

#include <fmt/format.h>

#include "base/current_game.h"
#include "assets/asset_library.h"

namespace tvl {

namespace {

constexpr std::uint32_t show_mask = 0x07FFFC07;        // clears bits 3-9 and 27-31
// Unlike show_mask it keeps bits 8 and 9 and clears 0x2000, so showing a node leaves that bit as
// it was.
constexpr std::uint32_t opacity_off_mask = 0x07FFDF07;  // clears 0x2000, bits 3-7 and 27-31

}  // namespace

object_tree& scene_tree()
{
    // Built on the first call, which also makes sure that the registry exists by then. The
    // language guards the construction only; the tree's own methods take no lock.
    static object_tree tree(asset_registry());
    return tree;
}

// Only the address is kept, so the registry must outlive the tree.
object_tree::object_tree(loader_registry& registry) : registry_(&registry) { reset(); }

void object_tree::reset()
{
    // The ring starts in ascending order, so the first node created after a reset gets index 0,
    // which reparent treats specially.
    for (std::int32_t i = 0; i < object_tree_capacity; ++i)
        free_ring_[static_cast<std::size_t>(i)] = i;
    free_head_ = 0;
    free_count_ = object_tree_capacity;
    // Filling in place keeps the storage once it has its size. Everything is blanked, so each
    // index has to be written again afterwards.
    if (nodes_.size() == static_cast<std::size_t>(object_tree_capacity))
        std::fill(nodes_.begin(), nodes_.end(), object_tree_node{});
    else
        nodes_.assign(static_cast<std::size_t>(object_tree_capacity), object_tree_node{});
    for (std::int32_t i = 0; i < object_tree_capacity; ++i)
        nodes_[static_cast<std::size_t>(i)].index = i;
    root_ = no_node;
}

std::int32_t object_tree::take_free_index()
{
    if (free_count_ == 0)
        throw std::runtime_error(
            fmt::format("Unable to create a scene node: all {:d} nodes are in use", object_tree_capacity));
    // Indices leave at the head and come back at the tail, so a freed one is reused only after all
    // that were already waiting.
    const std::int32_t index = free_ring_[static_cast<std::size_t>(free_head_)];
    free_head_ = (free_head_ + 1) % object_tree_capacity;
    --free_count_;
    return index;
}

void object_tree::give_back_index(std::int32_t index)
{
    // Only live nodes are given back, so the ring never overflows.
    const std::int32_t tail = (free_head_ + free_count_) % object_tree_capacity;
    // After a reset and three takes from N nodes the head is 3 and the count N - 3. The tail is
    // then N % N = 0, the first place that was vacated.
    free_ring_[static_cast<std::size_t>(tail)] = index;
    ++free_count_;
}

void object_tree::require_index(std::int32_t index, const char* what) const
{
    // Tests the range only; a free node passes.
    if (index < 0 || index >= object_tree_capacity)
        throw std::out_of_range(fmt::format("{}: {:d} is not a scene node index", what, index));
}

std::int32_t object_tree::last_in_chain(std::int32_t first) const
{
    // A chain ends at -1 or where it comes back to its start; the step limit
    // also ends a loop that does not pass through the start.
    std::int32_t at = first;
    for (std::int32_t steps = 0; steps < object_tree_capacity; ++steps) {
        // first itself must be a valid index, which callers ensure. A link outside the pool counts
        // as the end of the chain.
        const std::int32_t next = nodes_[static_cast<std::size_t>(at)].next_sibling;
        if (next < 0 || next >= object_tree_capacity || next == first)
            return at;
        at = next;
    }
    return at;
}

// Nodes hold no link back to their previous sibling, so this searches the whole pool. The result
// points at the link itself, which lets callers take a node out by overwriting it, whether it
// hangs from the root, a parent or a sibling.
std::int32_t* object_tree::find_link_to(std::int32_t index)
{
    if (root_ == index)
        return &root_;
    for (auto& n : nodes_) {
        // Free nodes are passed over, and so is the node itself, since a link to itself is not
        // what holds it in the tree.
        if (!n.in_use || n.index == index)
            continue;
        if (n.first_child == index)
            return &n.first_child;
        if (n.next_sibling == index)
            return &n.next_sibling;
    }
    return nullptr;
}

std::int32_t object_tree::create_node(model_ref model, const vec3_f32& position, const mat3_f32& rotation,
                                      std::int32_t parent, std::uint32_t flags, std::int32_t user_value)
{
    // Checked before anything changes, so a bad parent leaves no half-made node.
    if (parent >= object_tree_capacity)
        throw std::runtime_error("Attempted to add a child with a bad parent! Call CPS!");
    const std::int32_t index = take_free_index();
    // Either half being negative means there is no model. Such a node starts hidden and serves
    // only to group others.
    const bool no_model = !(model.loader >= 0 && model.object >= 0);

    object_tree_node& n = nodes_[static_cast<std::size_t>(index)];
    n.reflection_scale = 0;
    n.texture_override = {-1, -1};
    n.depth_bias = 0;
    n.opacity = 255;
    n.model = model;
    n.flags = flags | (no_model ? node_flag::hidden : 0u);
    n.user_value = user_value;
    n.parent = no_node;
    n.first_child = no_node;
    n.next_sibling = no_node;
    n.set2_override = -1;
    n.texture_set_override = -1;
    n.in_use = 1;
    n.game_byte = 255;
    n.scale = {1.0f, 1.0f, 1.0f};
    n.kind = no_model ? 1 : 2;
    // The rotation fills the first three rows and the position the fourth, so this is a layout for
    // row vectors.
    for (std::size_t r = 0; r < 3; ++r)
        n.transform[r] = {rotation[r][0], rotation[r][1], rotation[r][2], 0.0f};
    n.transform[3] = {position[0], position[1], position[2], 1.0f};

    // The request for the front of the list only counts for a node without a parent; under a
    // parent the node goes last.
    add_child(index, parent, (flags & node_flag::primary_list) != 0);
    // Comes last, so callbacks find a complete node that is already linked into the tree.
    run_model_attach_callbacks(model, index);
    return index;
}

std::int32_t object_tree::create_node_at_origin(model_ref model, std::int32_t parent, std::uint32_t flags)
{
    static constexpr mat3_f32 identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    return create_node(model, {0, 0, 0}, identity, parent, flags, 0);
}

// Expects a node that is not linked anywhere yet, as it does not remove an old link. Any negative
// parent means the top-level chain.
void object_tree::add_child(std::int32_t index, std::int32_t parent, bool at_head)
{
    if (parent >= object_tree_capacity)
        throw std::runtime_error("Attempted to add a child with a bad parent! Call CPS!");
    require_index(index, "Adding a scene node");
    object_tree_node& n = nodes_[static_cast<std::size_t>(index)];
    n.parent = parent;
    n.in_use = 1;
    if (parent >= 0) {
        object_tree_node& p = nodes_[static_cast<std::size_t>(parent)];
        if (p.first_child < 0)
            p.first_child = index;
        else
            nodes_[static_cast<std::size_t>(last_in_chain(p.first_child))].next_sibling = index;
    } else if (at_head) {
        // The former root is attached behind the end of the new node's own chain, so siblings it
        // already has stay with it. With an empty tree this just writes the end mark.
        const std::int32_t former = root_;
        root_ = index;
        nodes_[static_cast<std::size_t>(last_in_chain(index))].next_sibling = former;
    } else if (root_ < 0) {
        root_ = index;
    } else {
        nodes_[static_cast<std::size_t>(last_in_chain(root_))].next_sibling = index;
    }
}

void object_tree::remove(std::int32_t index, bool with_siblings)
{
    // Goes along siblings in a loop and down to children by recursion, so the recursion depth
    // follows the depth of the tree and not the length of its chains.
    while (true) {
        if (index < 0 || index >= object_tree_capacity)
            throw std::runtime_error("Attempted to remove an invalid object index");
        object_tree_node& n = nodes_[static_cast<std::size_t>(index)];
        // A free node is not in any chain; giving its index back twice would
        // hand it out twice.
        if (!n.in_use)
            return;
        // Done while the node still knows its next sibling. In a chain A, B, C, removing B alone
        // leaves A, C; removing it with siblings leaves only A. Siblings before it stay either
        // way.
        if (std::int32_t* link = find_link_to(index))
            *link = with_siblings ? no_node : n.next_sibling;

        // Saved before the fields are cleared, as both are still needed to go on.
        const std::int32_t child = n.first_child;
        const std::int32_t sibling = n.next_sibling;
        n.model = {-2, -2};
        n.first_child = no_node;
        n.next_sibling = no_node;
        n.set2_override = -1;
        n.texture_set_override = -1;
        n.in_use = 0;
        give_back_index(index);

        // All children go with their parent, hence the whole chain. The node is already marked
        // free, so a loop leading back to it stops at the test above.
        if (child >= 0)
            remove(child, true);
        if (!with_siblings || sibling < 0)
            return;
        index = sibling;
    }
}

void object_tree::reparent(std::int32_t index, std::int32_t new_parent)
{
    require_index(index, "Reparenting a scene node");
    // Checked first: a bad parent leaves the node where it was.
    if (new_parent >= object_tree_capacity)
        throw std::runtime_error("Attempted to add a child with a bad parent! Call CPS!");
    // A node that is already a child of node 0 keeps its place. For other parents it is taken out
    // and added at the end again, which can change the order among siblings.
    if (new_parent == 0) {
        std::int32_t at = nodes_[0].in_use ? nodes_[0].first_child : no_node;
        for (std::int32_t steps = 0; at >= 0 && at < object_tree_capacity && steps < object_tree_capacity; ++steps) {
            if (at == index)
                return;
            at = nodes_[static_cast<std::size_t>(at)].next_sibling;
            if (at == nodes_[0].first_child)
                break;
        }
    }
    object_tree_node& n = nodes_[static_cast<std::size_t>(index)];
    // Only the node's sibling link is changed, so its children move along with it.
    if (std::int32_t* link = find_link_to(index))
        *link = n.next_sibling;
    // Without this the old siblings would follow the node into its new chain.
    n.next_sibling = no_node;
    add_child(index, new_parent, false);
}

// Visits a node first, then everything below it, then its next sibling. Links are read after the
// visit, so a visitor that changed them would change the path.
template <typename Visit>
void object_tree::walk_chain(std::int32_t first, Visit&& visit, std::int32_t& budget)
{
    // The budget is shared by the whole walk: at most one visit per node, so
    // links that loop (a node moved under its own child) still end it.
    std::int32_t at = first;
    while (at >= 0 && at < object_tree_capacity && budget > 0) {
        --budget;
        visit(at);
        const std::int32_t child = nodes_[static_cast<std::size_t>(at)].first_child;
        if (child >= 0 && child < object_tree_capacity)
            walk_chain(child, visit, budget);
        at = nodes_[static_cast<std::size_t>(at)].next_sibling;
        if (at == first)
            break;
    }
}

template <typename Visit>
void object_tree::walk_subtree(std::int32_t index, Visit&& visit)
{
    // One less than the pool, because the starting node is visited outside the counted walk. Its
    // siblings are left out.
    std::int32_t budget = object_tree_capacity - 1;
    visit(index);
    const std::int32_t child = nodes_[static_cast<std::size_t>(index)].first_child;
    if (child >= 0 && child < object_tree_capacity)
        walk_chain(child, visit, budget);
}

// Covers the node, the siblings after it and all their descendants, but not the siblings before
// it.
template <typename Visit>
void object_tree::walk_siblings(std::int32_t index, Visit&& visit)
{
    std::int32_t budget = object_tree_capacity;
    walk_chain(index, visit, budget);
}

void object_tree::hide(std::int32_t index, std::int32_t mode)
{
    require_index(index, "Hiding a scene node");
    auto set_hidden = [this](std::int32_t i) { nodes_[static_cast<std::size_t>(i)].flags |= node_flag::hidden; };
    // Mode 0 sets a flag of its own on the one node, and mode 1 the ordinary hidden flag. Mode 2
    // takes in the subtree and mode 3 the following siblings with theirs; other modes do nothing.
    switch (mode) {
    case 0: nodes_[static_cast<std::size_t>(index)].flags |= node_flag::hidden_by_hide; break;
    case 1: set_hidden(index); break;
    case 2: walk_subtree(index, set_hidden); break;
    case 3: walk_siblings(index, set_hidden); break;
    default: break;
    }
}

void object_tree::show(std::int32_t index, std::int32_t mode)
{
    require_index(index, "Showing a scene node");
    auto clear = [this](std::int32_t i) { nodes_[static_cast<std::size_t>(i)].flags &= show_mask; };
    // The numbers are not those of hide: the subtree is mode 1 here but mode 2 there, and the
    // siblings are 2 against 3.
    switch (mode) {
    case 0: {
        object_tree_node& n = nodes_[static_cast<std::size_t>(index)];
        n.flags &= show_mask;
        // The mask may have cleared the hidden flag, which a node that shows no model has to keep.
        if (!n.shows_model())
            n.flags |= node_flag::hidden;
        break;
    }
    case 1: walk_subtree(index, clear); break;
    case 2: walk_siblings(index, clear); break;
    default: break;
    }
}

void object_tree::set_opacity(std::int32_t index, std::int32_t value, std::int32_t mode)
{
    require_index(index, "Fading a scene node");
    auto apply = [this, value](std::int32_t i) {
        object_tree_node& n = nodes_[static_cast<std::size_t>(i)];
        // A negative value switches fading off through the flags alone; the stored opacity stays.
        if (value < 0) {
            n.flags &= opacity_off_mask;
        } else {
            // Only the low byte is kept, so values wrap instead of being clamped: 300 becomes 44.
            n.opacity = static_cast<std::uint8_t>(value & 0xFF);
            n.flags |= node_flag::uses_opacity;
        }
    };
    switch (mode) {
    case 1: walk_subtree(index, apply); break;
    case 2: walk_siblings(index, apply); break;
    default: break;
    }
}

void object_tree::run_model_attach_callbacks(model_ref model, std::int32_t index)
{
    if (current_game.load() == game_vennix)
        return;
    const auto& callbacks = registry_->attach_callbacks();
    // Nodes without a model are created through the same path and end here.
    if (callbacks.empty() || model.loader < 0 || model.object < 0)
        return;
    auto loader = registry_->at(model.loader);
    const auto& objects = loader->objects();
    if (static_cast<std::size_t>(model.object) >= objects.size())
        throw std::out_of_range(fmt::format("Object index {:d} is outside the {} objects of \"{}\"", model.object,
                                            objects.size(), loader->folder()));
    for (const attachment_record& record : loader->attachments_of(objects[static_cast<std::size_t>(model.object)])) {
        // The cast makes 0xFFFF into -1, which the test below skips.
        const auto number = static_cast<std::int16_t>(record.callback());
        // Read afresh each time: a callback may install other callbacks.
        const auto& current = registry_->attach_callbacks();
        if (number >= 0 && static_cast<std::size_t>(number) < current.size())
            current[static_cast<std::size_t>(number)](model, index, &record, static_cast<std::uint16_t>(number));
    }
}

}  // namespace tvl
