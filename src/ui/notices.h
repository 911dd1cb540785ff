#pragma once

#include <deque>
#include <string>

namespace tvl {

struct ui_shared;
struct ui_viewport;

// Messages the program shows once, over whatever is open, until the user
// dismisses them (a missing sound device, a start option it could not
// follow). Main thread.
class notice_board {
public:
    // Queues a notice and logs it; shown after the ones before it.
    void post(std::string text);
    // Draws the oldest notice as a modal popup with an "OK" button.
    void draw(const ui_shared& ui, const ui_viewport& viewport);
    const std::deque<std::string>& pending() const { return pending_; }

private:
    std::deque<std::string> pending_;
};

}  // namespace tvl
