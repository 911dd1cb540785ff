/*
 * Keeps screen elements in draw order and lets their behaviours change the list while it is being
 * walked. The two walks, update and notify_screen_resize, raise walking_ while they run; meanwhile
 * drop and clear empty entries instead of erasing them, which keeps the walk's iterator valid.
 * When the outermost walk ends, sweep takes the holes out. count_ covers filled entries, so during
 * a walk it can be lower than the length of entries_.
 */
#include "runtime/screen/screen_element_list.h"

#include <string>

#include "assets/asset_lookup.h"
#include "assets/decoded_texture.h"

namespace tvl {

screen_element_ref screen_element_list::add(std::string_view name, float x, float y) {
    const decoded_texture* found = find_texture(name, texture_miss_warn);
    const texture_ref ref = found ? found->ref : texture_ref{0, 0};
    auto element = std::make_shared<screen_element>(std::string(name), ref, x, y, -1.0f, -1.0f);
    append(element);
    return element;
}

void screen_element_list::append(screen_element_ref element) {
    if (!element) return;
    entries_.push_back(std::move(element));
    ++count_;
}

// A null argument would match an entry emptied during a walk, so callers must pass a real element;
// contains rejects null for the same reason.
std::list<screen_element_ref>::iterator screen_element_list::find(const screen_element* element) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->get() == element) return it;
    return entries_.end();
}

bool screen_element_list::contains(const screen_element* element) const {
    if (!element) return false;
    for (const auto& e : entries_)
        if (e.get() == element) return true;
    return false;
}

// The iterator must point at a filled entry: dropping a hole would lower count_ a second time, and
// from 0 the unsigned count would wrap round.
void screen_element_list::drop(std::list<screen_element_ref>::iterator at) {
    --count_;
    if (walking_ > 0) {
        at->reset();
        holes_ = true;
    } else {
        entries_.erase(at);
    }
}

void screen_element_list::sweep() {
    // With nested walks the inner one returns here with walking_ still at 1 or more, so the holes
    // stay until the outer walk is done with its iterator.
    if (walking_ > 0 || !holes_) return;
    entries_.remove(nullptr);
    holes_ = false;
}

void screen_element_list::remove(const screen_element_ref& element) {
    if (!element || count_ == 0) return;
    // The caller's reference keeps each link alive while it is looked up.
    screen_element_ref current = element;
    while (current) {
        auto at = find(current.get());
        if (at == entries_.end()) break;
        drop(at);
        current = current->next;
    }
}

void screen_element_list::update() {
    ++walking_;
    try {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            screen_element_ref current = *it;  // held while its behaviour runs
            if (!current || !current->behaviour) continue;
            // The behaviour may already have removed its own element or cleared the list. The
            // entry is then empty and no longer equals current, and a second drop would miscount.
            if (!current->behaviour->update(*current) && *it == current) drop(it);
        }
    } catch (...) {
        // Without this step an exception would leave walking_ raised for good, and later removals
        // would pile up holes that no sweep takes out.
        --walking_;
        sweep();
        throw;
    }
    --walking_;
    sweep();
}

void screen_element_list::notify_screen_resize() {
    ++walking_;
    try {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            // The copy keeps the element alive if its behaviour empties this entry during the
            // call.
            screen_element_ref current = *it;
            if (current && current->behaviour) current->behaviour->on_screen_resize(*current);
        }
    } catch (...) {
        --walking_;
        sweep();
        throw;
    }
    --walking_;
    sweep();
}

void screen_element_list::clear() {
    if (walking_ > 0) {
        // The nodes stay in place for the running walk, which still reaches elements appended
        // after this point.
        for (auto& e : entries_) e.reset();
        holes_ = true;
        count_ = 0;
        return;
    }
    // Moved out first: an element's destruction must not find itself listed.
    std::list<screen_element_ref> old;
    old.swap(entries_);
    count_ = 0;
    holes_ = false;
}

std::vector<screen_element_ref> screen_element_list::elements() const {
    std::vector<screen_element_ref> out;
    out.reserve(count_);
    for (const auto& e : entries_)
        if (e) out.push_back(e);
    return out;
}

const std::vector<sprite_instance>& screen_element_list::collect_sprites() {
    sprites_.clear();
    sprites_.reserve(count_);
    for (const auto& e : entries_)
        if (e) sprites_.push_back(sprite_of(e->instance));
    return sprites_;
}

screen_element_list& screen_elements() {
    static screen_element_list list;
    return list;
}

screen_element_ref add_screen_element(std::string_view name, std::int32_t x, std::int32_t y) {
    return screen_elements().add(name, static_cast<float>(x), static_cast<float>(y));
}

void remove_screen_element(const screen_element_ref& element) { screen_elements().remove(element); }

void update_screen_elements() { screen_elements().update(); }

void notify_screen_elements_of_resize() { screen_elements().notify_screen_resize(); }

}  // namespace tvl
