#pragma once

#include <cstddef>
#include <list>
#include <string_view>
#include <vector>

#include "runtime/screen/screen_element.h"
#include "runtime/sprite_instance.h"

namespace tvl {

// The ordered list of the screen elements on screen: later elements are
// drawn over earlier ones, behaviours run once per game tick in list order.
// Main thread only.
class screen_element_list {
public:
    screen_element_list() = default;
    screen_element_list(const screen_element_list&) = delete;
    screen_element_list& operator=(const screen_element_list&) = delete;

    // Creates an element of the named texture (looked up with a warning;
    // (0, 0) when missing) at (x, y) with its natural size and appends it.
    screen_element_ref add(std::string_view name, float x, float y);
    // Appends an element made elsewhere.
    void append(screen_element_ref element);
    // Takes the element and the chain behind it off the list; stops at the
    // first link that is not listed (its followers stay).
    void remove(const screen_element_ref& element);
    // One step of every listed behaviour; an element whose update returns
    // false leaves the list. Elements appended meanwhile are visited too.
    void update();
    // Tells every listed element's behaviour that the screen metrics changed.
    void notify_screen_resize();
    // Releases every entry.
    void clear();

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    bool contains(const screen_element* element) const;
    // The listed elements in order.
    std::vector<screen_element_ref> elements() const;
    // The instances the sprite pass draws, in list order (hidden ones too:
    // they keep their slot). Valid until the next call.
    const std::vector<sprite_instance>& collect_sprites();

private:
    // Entries are emptied rather than erased while an update pass runs, so a
    // behaviour that touches the list cannot pull the walk's entry away.
    std::list<screen_element_ref> entries_;
    std::size_t count_ = 0;
    int walking_ = 0;
    bool holes_ = false;
    std::vector<sprite_instance> sprites_;

    std::list<screen_element_ref>::iterator find(const screen_element* element);
    void drop(std::list<screen_element_ref>::iterator at);
    void sweep();
};

// The one list of the program.
screen_element_list& screen_elements();

// The global list's operations under the games' names.
screen_element_ref add_screen_element(std::string_view name, std::int32_t x, std::int32_t y);
void remove_screen_element(const screen_element_ref& element);
void update_screen_elements();
void notify_screen_elements_of_resize();

}  // namespace tvl
