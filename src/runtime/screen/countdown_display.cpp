#include "runtime/screen/countdown_display.h"

#include <array>
#include <memory>
#include <string_view>

#include "runtime/game_clock.h"
#include "runtime/race_globals.h"
#include "runtime/screen/screen_element_list.h"
#include "runtime/screen/zoom_animation.h"
#include "runtime/screen_areas.h"

namespace tvl {

namespace {

// The digit's zoom: quick to grow, about a second held (blinking), quick to go.
constexpr std::int32_t countdown_grow_steps = 5;
constexpr std::int32_t countdown_hold_steps = 45;
constexpr std::int32_t countdown_shrink_steps = 2;
// The digit's full size in virtual units of the 4:3 area.
constexpr float countdown_digit_width = 64.0f;
constexpr float countdown_digit_height = 128.0f;

constexpr std::array<std::string_view, 4> countdown_digit_textures{"", "COUNTDOWN1", "COUNTDOWN2", "COUNTDOWN3"};

// The element's first parameter holds the digit it shows.
constexpr std::size_t countdown_state_parameter = 0;

struct countdown_display_state {
    std::unique_ptr<zoom_animation> animation;
    std::int32_t sound_state = -1;
    countdown_cues* cues = nullptr;
    countdown_marks marks;
};

countdown_display_state& countdown_display() {
    static countdown_display_state state;
    return state;
}

bool shows_state(const zoom_animation& zoom, std::int32_t state) {
    return zoom.element && zoom.element->parameters[countdown_state_parameter] == state;
}

void take_countdown_element_down(zoom_animation& zoom) {
    if (!zoom.element) return;
    remove_screen_element(zoom.element);
    zoom.element.reset();
}

std::unique_ptr<zoom_animation> build_countdown_zoom(std::int32_t state, const game_clock& clock) {
    const screen_area& area = classic_area;
    auto zoom = std::make_unique<zoom_animation>();
    // The scales stay floats; only the point and size are truncated, so the
    // digit keeps its proportions in any window.
    zoom->left = static_cast<std::int32_t>(area.centre_x - countdown_digit_width * 0.5f * area.scale_x);
    zoom->top = static_cast<std::int32_t>(area.centre_y - countdown_digit_height * 0.5f * area.scale_y);
    zoom->full_width = static_cast<std::int32_t>(countdown_digit_width * area.scale_x);
    zoom->full_height = static_cast<std::int32_t>(countdown_digit_height * area.scale_y);
    zoom->grow_steps = countdown_grow_steps;
    zoom->hold_steps = countdown_hold_steps;
    zoom->shrink_steps = countdown_shrink_steps;
    zoom->blink = 1;
    zoom->element = add_screen_element(countdown_digit_textures[static_cast<std::size_t>(state)], zoom->left,
                                       zoom->top);
    zoom->element->parameters[countdown_state_parameter] = state;
    zoom->start_ms = clock.session_ms.load();
    return zoom;
}

}  // namespace

void set_countdown_cues(countdown_cues* cues) { countdown_display().cues = cues; }

void show_countdown(bool on) { show_countdown(on, game_time()); }

void show_countdown(bool on, const game_clock& clock) {
    countdown_display_state& d = countdown_display();
    if (!on) {
        release_countdown();
        d.sound_state = -1;
        return;
    }
    // The number may come from another cabinet: only 3, 2 and 1 have a picture.
    const std::int32_t state = race_globals.countdown_seconds.load();
    if (state < 1 || state > 3) return;

    const bool opening = d.animation == nullptr;
    if (d.animation && shows_state(*d.animation, state) && d.animation->update(clock)) return;

    // A new digit, or the same one again once its zoom ended.
    if (d.animation) take_countdown_element_down(*d.animation);
    d.animation = build_countdown_zoom(state, clock);
    d.animation->update(clock);

    const std::int32_t sounded = d.sound_state;
    if (state != sounded) {
        d.sound_state = state;
        if (d.cues) d.cues->digit_shown(state);
    }
    if (opening) {
        if (d.cues) d.cues->countdown_opened(state, state == 3 && sounded != 3);
        d.marks.start_ms = clock.session_ms.load();
        d.marks.started = 1;
    }
}

void release_countdown() {
    countdown_display_state& d = countdown_display();
    if (d.animation) take_countdown_element_down(*d.animation);
    d.animation.reset();
}

countdown_marks& countdown_started() { return countdown_display().marks; }

std::int32_t countdown_sound_state() { return countdown_display().sound_state; }

}  // namespace tvl
