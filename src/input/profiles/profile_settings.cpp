/*
 * Translates controller profiles between TOML tables and the in-memory profile maps. Loading goes
 * from the input section to its joystick and gamepad tables, then to one reader per device, which
 * starts from an initialised profile, overlays the entries it understands and adds the result to
 * the map. Saving runs the other way on copies of the existing tables: entries for cleared
 * bindings are erased, current bindings are written over the rest, and devices absent from the map
 * are dropped. Values of the wrong TOML kind are skipped on load, while an id without a name
 * aborts a save with profile_value_error. The maps must therefore hold every device worth keeping
 * before a save.
 */
#include "input/profiles/profile_settings.h"

#include "input/profiles/control_names.h"

#include <SDL3/SDL_gamepad.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

namespace tvl {

// The gamepad profile arrays are indexed directly with SDL's enum values, and the bounds checks
// below use SDL's counts. If the sizes drifted apart, a valid SDL button could index past the end
// of an array.
static_assert(gamepad_button_count == SDL_GAMEPAD_BUTTON_COUNT);
static_assert(gamepad_axis_count == SDL_GAMEPAD_AXIS_COUNT);

profile_value_error::profile_value_error() : std::runtime_error("Invalid configuration value provided") {}

namespace {

struct direction_word {
    std::string_view word;
    std::uint8_t bit;
};
// Used in both directions: parse_hat_binding looks up the bit for a word and format_binding the
// word for a bit. Changing a spelling here makes entries in existing files unreadable.
constexpr std::array<direction_word, 4> direction_words{{
    {"up", hat_up}, {"right", hat_right}, {"down", hat_down}, {"left", hat_left}}};

template <typename TC>
using value_t = toml::basic_value<TC>;

template <typename TC>
value_t<TC> empty_table() {
    // A default-constructed toml value is not a table, so an empty table has to be passed in
    // explicitly.
    return value_t<TC>(typename value_t<TC>::table_type{});
}

template <typename TC>
const value_t<TC>* find_key(const value_t<TC>& table, const std::string& key) {
    // A value that is not a table gives the same null as a missing key, so callers can look up
    // without checking the kind first. The returned pointer points into the table and must not
    // outlive a change to it.
    if (!table.is_table()) {
        return nullptr;
    }
    const auto& t = table.as_table();
    auto it = t.find(key);
    return it == t.end() ? nullptr : &it->second;
}

// A table that only existed as the parent of a [a.b.c] header is skipped by
// the serializer, so it cannot take plain values until it is made explicit.
template <typename TC>
void make_explicit(value_t<TC>& table) {
    if (table.is_table() && table.as_table_fmt().fmt == toml::table_format::implicit) {
        table.as_table_fmt().fmt = toml::table_format::multiline;
    }
}

// The table under key, or an empty one when missing or not a table; ready to
// be written into.
template <typename TC>
value_t<TC> table_or_empty(const value_t<TC>& table, const std::string& key) {
    const value_t<TC>* v = find_key(table, key);
    // This is a copy, so edits reach the document only when the caller assigns the result back.
    // Starting from the existing table is what preserves entries this code does not know.
    value_t<TC> result = v != nullptr && v->is_table() ? *v : empty_table<TC>();
    make_explicit(result);
    return result;
}

template <typename TC>
const typename value_t<TC>::table_type* sub_table(const value_t<TC>& table, const std::string& key) {
    const value_t<TC>* v = find_key(table, key);
    return v != nullptr && v->is_table() ? &v->as_table() : nullptr;
}

// Present and either not a table or a table with at least one entry.
template <typename TC>
bool counts_as_present(const value_t<TC>& table, const std::string& key) {
    const value_t<TC>* v = find_key(table, key);
    // A value of another kind, such as a number under "nav-buttons", counts as present too. It
    // suppresses the default navigation even though no binding can be read from it.
    return v != nullptr && (!v->is_table() || !v->as_table().empty());
}

// Button, axis and hat numbers: std::stoi on the key, low byte used.
std::size_t slot_number(const std::string& key) {
    // The mask limits slots to 0..255, which also bounds how far a binding list can grow: "3"
    // gives 3, "256" gives 0 and "-1" gives 255. std::stoi throws when the key does not start with
    // a number or the number does not fit an int.
    return static_cast<std::size_t>(std::stoi(key) & 0xFF);
}

// Accepts a fraction or a raw axis amount. The float 0.05 stays 0.05, the integer 1638 becomes
// 1638 / 32767, about 0.05, and the integer 40000 ends up clamped to 1. A missing value, another
// kind or NaN means no deadzone.
template <typename TC>
float read_deadzone(const value_t<TC>* v) {
    double d = 0.0;
    if (v == nullptr) {
        return 0.0f;
    } else if (v->is_floating()) {
        d = v->as_floating();
    } else if (v->is_integer()) {
        const auto i = v->as_integer();
        // 0 and 1 are fractions already; other integers are raw axis units.
        d = (i == 0 || i == 1) ? static_cast<double>(i) : static_cast<double>(i) / 32767.0;
    } else {
        return 0.0f;
    }
    // NaN has to be caught here because every comparison with it is false, so std::clamp would
    // hand it back unchanged.
    if (std::isnan(d)) {
        return 0.0f;
    }
    return static_cast<float>(std::clamp(d, 0.0, 1.0));
}

// Integers are taken as they are, so 2 means 2.0. A missing value, another kind or NaN gives 1.0,
// the straight line.
template <typename TC>
float read_linearity(const value_t<TC>* v) {
    double d;
    if (v != nullptr && v->is_floating()) {
        d = v->as_floating();
    } else if (v != nullptr && v->is_integer()) {
        d = static_cast<double>(v->as_integer());
    } else {
        return 1.0f;
    }
    if (std::isnan(d)) {
        return 1.0f;
    }
    // The inner clamp runs in double so the cast to float stays within float's range; the outer
    // one applies the real limits. Infinity becomes 1e9 and then 5, and 0 becomes 0.2.
    return std::clamp(static_cast<float>(std::clamp(d, -1e9, 1e9)), min_linearity, max_linearity);
}

// A float written as its shortest decimal form, so 0.025f stays "0.025".
double float_for_file(float f) {
    // Widening 0.025f straight to double would put 0.02500000037252903 in the file. Going through
    // text picks the double closest to the short decimal instead.
    return std::strtod(fmt::format("{}", f).c_str(), nullptr);
}

// The value is narrowed to 16 signed bits before the clamp. 150 gives 100 and 0 gives 1, while
// 40000 first wraps to -25536 and so gives 1.
std::uint16_t gain_percent(std::int64_t v) {
    const auto taken = static_cast<std::int16_t>(v);
    return static_cast<std::uint16_t>(std::clamp<int>(taken, 1, 100));
}

// Each setting is read on its own, so a missing or mistyped one keeps the value the profile was
// initialised with.
template <typename TC>
void read_force_feedback(const value_t<TC>& table, joystick_profile& p) {
    const auto* ff = sub_table<TC>(table, "force-feedback");
    if (ff == nullptr) {
        return;
    }
    // sub_table has already shown that the key exists and holds a table, so at() cannot throw. The
    // value is fetched again because find_key takes a toml value, not the bare table.
    const value_t<TC>& block = table.as_table().at("force-feedback");
    if (const auto* v = find_key(block, "enabled"); v != nullptr && v->is_boolean()) {
        p.force_feedback_enabled = v->as_boolean();
    }
    if (const auto* v = find_key(block, "global_gain"); v != nullptr && v->is_integer()) {
        p.global_gain = gain_percent(v->as_integer());
    }
    if (const auto* v = find_key(block, "gain_levels"); v != nullptr && v->is_array()) {
        const auto& levels = v->as_array();
        // A list with more entries than there are levels is ignored as a whole. A shorter one sets
        // only the leading levels: [50, 70] changes the first two and leaves the third.
        if (levels.size() <= p.gain_levels.size()) {
            for (std::size_t i = 0; i < levels.size(); ++i) {
                if (levels[i].is_integer()) {
                    p.gain_levels[i] = gain_percent(levels[i].as_integer());
                }
            }
        }
    }
    if (const auto* v = find_key(block, "wheel_range"); v != nullptr && v->is_integer()) {
        // Unlike the gains, this is only narrowed to 16 bits, not clamped, so 0 keeps its meaning
        // of leaving the wheel alone.
        p.wheel_range = static_cast<std::uint16_t>(v->as_integer());
    }
}

// "buttons"/"nav-buttons" of a joystick: decimal button number to a word.
template <typename TC, typename Id, typename Parse>
void read_joystick_buttons(const value_t<TC>& table, const std::string& key, std::vector<Id>& slots, Id none,
                           Parse parse) {
    const auto* buttons = sub_table<TC>(table, key);
    if (buttons == nullptr) {
        return;
    }
    for (const auto& [number, value] : *buttons) {
        if (!value.is_string()) {
            continue;
        }
        const std::size_t slot = slot_number(number);
        const auto id = parse(value.as_string());
        // An unknown word parses to a negative id. The test must come before the cast, since an
        // unsigned Id could no longer show the sign.
        if (id < 0) {
            continue;
        }
        // Growing fills the gap with the unbound marker. With 24 slots, an entry for button 30
        // extends the list to 31 and leaves 24 to 29 unbound.
        if (slots.size() <= slot) {
            slots.resize(slot + 1, none);
        }
        slots[slot] = static_cast<Id>(id);
    }
}

// "hats"/"nav-hats" of a joystick: hat number to {direction word: control word}.
template <typename TC, typename Map, typename Parse>
void read_joystick_hats(const value_t<TC>& table, const std::string& key, Map& map, Parse parse) {
    const auto* hats = sub_table<TC>(table, key);
    if (hats == nullptr) {
        return;
    }
    for (const auto& [number, directions] : *hats) {
        if (!directions.is_table()) {
            continue;
        }
        for (const auto& [direction, value] : directions.as_table()) {
            if (!value.is_string()) {
                continue;
            }
            // An unknown direction word gives no code and is skipped, but a hat key that is not a
            // number throws out of the load.
            const auto code = parse_hat_binding(number, direction);
            if (!code) {
                continue;
            }
            const auto id = parse(value.as_string());
            if (id >= 0) {
                // The map keeps the first id inserted for a code. If two keys reduce to the same
                // hat, such as "0" and "256", the one visited first wins, whereas for buttons the
                // last one does.
                map.insert(*code, id);
            }
        }
    }
}

// Builds the whole profile locally and adds it to the map as the last step, so an exception on the
// way leaves no half-read device behind.
template <typename TC>
void read_joystick(const std::string& key, const value_t<TC>& table, joystick_profile_map& profiles) {
    auto header = read_profile_header(table, default_joystick_name);
    joystick_profile p = init_joystick_profile(std::move(header.display_name), key, header.type);
    if (const auto* v = find_key(table, "hold_gear_after_press"); v != nullptr && v->is_boolean()) {
        p.header.hold_gear_after_press = v->as_boolean();
    }
    read_joystick_buttons<TC, std::int32_t>(table, "buttons", p.button_bindings, game_control::none,
                                            parse_game_control);
    if (const auto* axes = sub_table<TC>(table, "axes"); axes != nullptr) {
        for (const auto& [number, value] : *axes) {
            if (!value.is_table()) {
                continue;
            }
            const std::size_t slot = slot_number(number);
            const axis_binding b = read_axis_mapping(value, true, false);
            // An axis without a usable target is dropped before the list is touched, so it neither
            // grows the list nor overwrites a slot.
            if (b.target == axis_target::none) {
                continue;
            }
            if (p.axis_bindings.size() <= slot) {
                p.axis_bindings.resize(slot + 1, filler_axis_binding());
            }
            p.axis_bindings[slot] = b;
        }
    }
    read_joystick_hats<TC>(table, "hats", p.hat_bindings, parse_game_control);
    read_joystick_buttons<TC, std::uint16_t>(table, "nav-buttons", p.nav_button_bindings, menu_control::none,
                                             parse_menu_control);
    read_joystick_hats<TC>(table, "nav-hats", p.nav_hat_bindings,
                           [](std::string_view s) -> int { return parse_menu_control(s); });
    // The defaults apply only when both navigation tables are missing or empty. One entry in
    // either table means the file decides, and nothing is merged in.
    if (!counts_as_present(table, "nav-buttons") && !counts_as_present(table, "nav-hats")) {
        set_default_hat_map(p);
    }
    read_force_feedback(table, p);
    // emplace does not replace, so a profile already in the map under this key stays and the one
    // just read is discarded.
    profiles.emplace(key, std::move(p));
}

// Follows the same steps as read_joystick, but the keys are SDL's button and axis names and the
// slots are fixed arrays, so nothing is resized. Names SDL does not know are skipped rather than
// throwing.
template <typename TC>
void read_gamepad(const std::string& key, const value_t<TC>& table, gamepad_profile_map& profiles) {
    auto header = read_profile_header(table, default_gamepad_name);
    gamepad_profile p = init_gamepad_profile(std::move(header.display_name), key, header.type);
    if (const auto* v = find_key(table, "hold_gear_after_press"); v != nullptr && v->is_boolean()) {
        p.header.hold_gear_after_press = v->as_boolean();
    }
    if (const auto* buttons = sub_table<TC>(table, "buttons"); buttons != nullptr) {
        for (const auto& [name, value] : *buttons) {
            if (!value.is_string()) {
                continue;
            }
            const SDL_GamepadButton button = SDL_GetGamepadButtonFromString(name.c_str());
            // SDL returns -1 for an unknown name, so the lower bound matters as much as the upper
            // one before the value is used as an array index.
            if (button < 0 || button >= SDL_GAMEPAD_BUTTON_COUNT) {
                continue;
            }
            const std::int32_t id = parse_game_control(value.as_string());
            if (id >= 0) {
                p.button_bindings[static_cast<std::size_t>(button)] = id;
            }
        }
    }
    if (const auto* axes = sub_table<TC>(table, "axes"); axes != nullptr) {
        for (const auto& [name, value] : *axes) {
            if (!value.is_table()) {
                continue;
            }
            const SDL_GamepadAxis axis = SDL_GetGamepadAxisFromString(name.c_str());
            if (axis < 0 || axis >= SDL_GAMEPAD_AXIS_COUNT) {
                continue;
            }
            // SDL numbers the four stick axes before the two triggers, so everything below the
            // left trigger is a stick. Sticks get the full signed range, triggers only the
            // positive half.
            const bool stick = axis < SDL_GAMEPAD_AXIS_LEFT_TRIGGER;
            const axis_binding b = read_axis_mapping(value, false, stick);
            if (b.target != axis_target::none) {
                p.axis_bindings[static_cast<std::size_t>(axis)] = b;
            }
        }
    }
    const value_t<TC>* nav = find_key(table, "nav-buttons");
    // There are three cases: a missing or empty table gets the default navigation, a filled table
    // is used alone without defaults, and a value of another kind gives neither.
    if (nav == nullptr || (nav->is_table() && nav->as_table().empty())) {
        set_default_gamepad_navigation(p);
    } else if (nav->is_table()) {
        for (const auto& [name, value] : nav->as_table()) {
            if (!value.is_string()) {
                continue;
            }
            const SDL_GamepadButton button = SDL_GetGamepadButtonFromString(name.c_str());
            if (button < 0 || button >= SDL_GAMEPAD_BUTTON_COUNT) {
                continue;
            }
            const std::int16_t id = parse_menu_control(value.as_string());
            if (id >= 0) {
                p.nav_button_bindings[static_cast<std::size_t>(button)] = static_cast<std::uint16_t>(id);
            }
        }
    }
    profiles.emplace(key, std::move(p));
}

// Turns an id into the word stored in the file. An empty name means the id has no word, and
// throwing stops the save before an entry is written that could not be read back.
std::string_view checked_game_control_name(std::int32_t id) {
    auto name = game_control_name(id);
    if (name.empty()) {
        throw profile_value_error();
    }
    return name;
}

std::string_view checked_menu_control_name(std::uint16_t id) {
    auto name = menu_control_name(id);
    if (name.empty()) {
        throw profile_value_error();
    }
    return name;
}

// Slot number of a key the loader would read as a joystick slot, if it is one.
std::optional<std::size_t> key_slot(const std::string& key) {
    // std::stoi reports both non-numeric text and out-of-range numbers by throwing. Here either
    // one just means that the key is not a slot, so the erase passes keep it.
    try {
        return slot_number(key);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Removes the entries of `key` whose slot the loader would bind but which the
// profile no longer binds, so a binding the user cleared stays cleared after
// a restart. Keys the loader does not read as slots are left alone.
template <typename TC, typename Unbound>
void erase_unbound_slots(value_t<TC>& table, Unbound unbound) {
    if (!table.is_table()) {
        return;
    }
    // Keys are collected first and erased afterwards, because erasing inside the loop would
    // invalidate the iterator the loop is standing on.
    std::vector<std::string> gone;
    for (const auto& [k, v] : table.as_table()) {
        if (unbound(k)) {
            gone.push_back(k);
        }
    }
    for (const auto& k : gone) {
        table.as_table().erase(k);
    }
}

// Prunes the existing hat tables first and then writes the current bindings over what remains.
// Entries with an unreadable hat number or an unknown direction survive the pruning.
template <typename TC, typename Map, typename Name>
void write_hats(value_t<TC>& device, const std::string& key, const Map& map, Name name) {
    value_t<TC> hats = table_or_empty(device, key);
    if (hats.is_table()) {
        std::vector<std::string> empty_hats;
        for (auto& [number, directions] : hats.as_table()) {
            if (!directions.is_table()) {
                continue;
            }
            erase_unbound_slots<TC>(directions, [&](const std::string& direction) {
                std::optional<binding_code> code;
                try {
                    code = parse_hat_binding(number, direction);
                } catch (const std::exception&) {
                    // The hat key is not a number, so the entry is not one of ours and is kept.
                    return false;
                }
                return code.has_value() && !map.contains(*code);
            });
            // A hat left without directions is removed as a whole, so no empty table stays in the
            // file.
            if (directions.as_table().empty()) {
                empty_hats.push_back(number);
            }
        }
        for (const auto& number : empty_hats) {
            hats.as_table().erase(number);
        }
    }
    for (const auto& [code, id] : map) {
        auto [number, direction] = format_binding(code);
        // Starting from the table already stored for this hat lets its directions add up. For
        // codes 0x0100 and 0x0200 the first pass writes "up" under "0" and the second adds "right"
        // beside it.
        value_t<TC> inner = table_or_empty(hats, number);
        inner[std::string(direction)] = std::string(name(id));
        hats[number] = std::move(inner);
    }
    device[key] = std::move(hats);
}

// Takes the device table by value, updates the copy and returns it. Each binding section goes
// through the same cycle: copy out, erase what is no longer bound, write what is bound, put back.
template <typename TC>
value_t<TC> write_joystick(const joystick_profile& p, value_t<TC> device) {
    value_t<TC> buttons = table_or_empty(device, "buttons");
    erase_unbound_slots<TC>(buttons, [&](const std::string& k) {
        const auto slot = key_slot(k);
        // A slot past the end of the list counts as unbound, so the size test must come first to
        // keep the index valid.
        return slot && (*slot >= p.button_bindings.size() || p.button_bindings[*slot] == game_control::none);
    });
    for (std::size_t i = 0; i < p.button_bindings.size(); ++i) {
        if (p.button_bindings[i] != game_control::none) {
            buttons[std::to_string(i)] = std::string(checked_game_control_name(p.button_bindings[i]));
        }
    }
    device["buttons"] = std::move(buttons);

    value_t<TC> axes = table_or_empty(device, "axes");
    erase_unbound_slots<TC>(axes, [&](const std::string& k) {
        const auto slot = key_slot(k);
        return slot && (*slot >= p.axis_bindings.size() || p.axis_bindings[*slot].target == axis_target::none);
    });
    for (std::size_t i = 0; i < p.axis_bindings.size(); ++i) {
        if (p.axis_bindings[i].target != axis_target::none) {
            // The axis entry is replaced rather than merged, so extra keys inside it are not
            // carried over. The range is written because a joystick axis has no fixed one to fall
            // back on.
            axes[std::to_string(i)] = write_bindings<TC>(p.axis_bindings[i], true);
        }
    }
    device["axes"] = std::move(axes);

    write_hats<TC>(device, "hats", p.hat_bindings, checked_game_control_name);

    value_t<TC> nav = table_or_empty(device, "nav-buttons");
    erase_unbound_slots<TC>(nav, [&](const std::string& k) {
        const auto slot = key_slot(k);
        return slot &&
               (*slot >= p.nav_button_bindings.size() || p.nav_button_bindings[*slot] == menu_control::none);
    });
    for (std::size_t i = 0; i < p.nav_button_bindings.size(); ++i) {
        if (p.nav_button_bindings[i] != menu_control::none) {
            nav[std::to_string(i)] = std::string(checked_menu_control_name(p.nav_button_bindings[i]));
        }
    }
    device["nav-buttons"] = std::move(nav);

    write_hats<TC>(device, "nav-hats", p.nav_hat_bindings, checked_menu_control_name);

    // Built from an empty table, unlike the binding sections, so only the four settings written
    // here remain in it after a save.
    value_t<TC> ff = empty_table<TC>();
    ff["enabled"] = p.force_feedback_enabled;
    ff["global_gain"] = static_cast<std::int64_t>(p.global_gain);
    typename value_t<TC>::array_type levels;
    for (auto level : p.gain_levels) {
        levels.emplace_back(static_cast<std::int64_t>(level));
    }
    ff["gain_levels"] = std::move(levels);
    ff["wheel_range"] = static_cast<std::int64_t>(p.wheel_range);
    device["force-feedback"] = std::move(ff);

    write_profile_header(p.header, device);
    return device;
}

template <typename TC>
value_t<TC> write_gamepad(const gamepad_profile& p, value_t<TC> device) {
    // Makes the erase test for a button list: true only for a name SDL knows whose slot holds the
    // unbound marker. The returned lambda refers to the array, so it must not outlive the profile.
    const auto unbound_button = [](const auto& bindings, auto none) {
        return [&bindings, none](const std::string& k) {
            const SDL_GamepadButton b = SDL_GetGamepadButtonFromString(k.c_str());
            return b != SDL_GAMEPAD_BUTTON_INVALID && static_cast<std::size_t>(b) < gamepad_button_count &&
                   bindings[static_cast<std::size_t>(b)] == none;
        };
    };
    value_t<TC> buttons = table_or_empty(device, "buttons");
    erase_unbound_slots<TC>(buttons, unbound_button(p.button_bindings, game_control::none));
    for (std::size_t i = 0; i < gamepad_button_count; ++i) {
        if (p.button_bindings[i] != game_control::none) {
            const char* name = SDL_GetGamepadStringForButton(static_cast<SDL_GamepadButton>(i));
            buttons[name] = std::string(checked_game_control_name(p.button_bindings[i]));
        }
    }
    device["buttons"] = std::move(buttons);

    value_t<TC> axes = table_or_empty(device, "axes");
    erase_unbound_slots<TC>(axes, [&](const std::string& k) {
        const SDL_GamepadAxis a = SDL_GetGamepadAxisFromString(k.c_str());
        return a != SDL_GAMEPAD_AXIS_INVALID && static_cast<std::size_t>(a) < gamepad_axis_count &&
               p.axis_bindings[static_cast<std::size_t>(a)].target == axis_target::none;
    });
    for (std::size_t i = 0; i < gamepad_axis_count; ++i) {
        if (p.axis_bindings[i].target != axis_target::none) {
            const char* name = SDL_GetGamepadStringForAxis(static_cast<SDL_GamepadAxis>(i));
            // No range is written, because read_axis_mapping sets it from whether the axis is a
            // stick or a trigger.
            axes[name] = write_bindings<TC>(p.axis_bindings[i], false);
        }
    }
    device["axes"] = std::move(axes);

    value_t<TC> nav = table_or_empty(device, "nav-buttons");
    erase_unbound_slots<TC>(nav, unbound_button(p.nav_button_bindings, static_cast<std::uint16_t>(menu_control::none)));
    for (std::size_t i = 0; i < gamepad_button_count; ++i) {
        if (p.nav_button_bindings[i] != menu_control::none) {
            const char* name = SDL_GetGamepadStringForButton(static_cast<SDL_GamepadButton>(i));
            nav[name] = std::string(checked_menu_control_name(p.nav_button_bindings[i]));
        }
    }
    device["nav-buttons"] = std::move(nav);

    write_profile_header(p.header, device);
    return device;
}

// Turns the value into a table when it is not one.
template <typename TC>
void make_table(value_t<TC>& v) {
    // Whatever the value held before is discarded when it was not a table.
    if (!v.is_table()) {
        v = empty_table<TC>();
    }
    make_explicit(v);
}

// Removes each device whose key is not in the map, so saving an empty map empties the section. The
// value must already be a table, which both callers ensure through make_table.
template <typename TC, typename Map>
void erase_unknown_devices(value_t<TC>& devices, const Map& profiles) {
    auto& table = devices.as_table();
    std::vector<std::string> stale;
    for (const auto& [key, value] : table) {
        if (!profiles.contains(key)) {
            stale.push_back(key);
        }
    }
    for (const auto& key : stale) {
        table.erase(key);
    }
}

} // namespace

template <typename TC>
profile_header_fields read_profile_header(const toml::basic_value<TC>& table, std::string_view default_name) {
    profile_header_fields fields;
    fields.display_name = std::string(default_name);
    // An empty name is treated like a missing one, so the device still shows the default name.
    if (const auto* v = find_key(table, "name"); v != nullptr && v->is_string() && !v->as_string().empty()) {
        fields.display_name = v->as_string();
    }
    if (const auto* v = find_key(table, "type"); v != nullptr && v->is_string()) {
        fields.type = parse_device_type(v->as_string());
    }
    return fields;
}

// The number is parsed before the word is looked up, so a bad number throws even when the
// direction is unknown too. "3" with "left" gives hat 3 and bit 8, code 0x0803.
std::optional<binding_code> parse_hat_binding(const std::string& hat_number, std::string_view direction) {
    const auto hat = static_cast<std::uint8_t>(std::stoi(hat_number) & 0xFF);
    for (const auto& d : direction_words) {
        if (d.word == direction) {
            return make_binding_code(hat, d.bit);
        }
    }
    return std::nullopt;
}

std::pair<std::string, std::string_view> format_binding(binding_code code) {
    // Stays "invalid" when the direction byte is not exactly one of the four bits, for example
    // 0x03 for up and right together. parse_hat_binding does not know that word, so such an entry
    // is skipped on the next load. The view refers to static text and stays valid after the
    // return.
    std::string_view word = "invalid";
    for (const auto& d : direction_words) {
        if (d.bit == binding_direction(code)) {
            word = d.word;
        }
    }
    return {std::to_string(binding_hat(code)), word};
}

// Reads one axis entry and derives the fields that are not stored: span, response kind and the
// pedal flag. The joystick flag selects the range from the file; otherwise the stick flag picks
// one of two fixed ranges.
template <typename TC>
axis_binding read_axis_mapping(const toml::basic_value<TC>& table, bool joystick, bool stick) {
    axis_binding b;
    const auto* input = find_key(table, "input");
    if (input != nullptr && input->is_string()) {
        b.target = parse_axis_target(input->as_string());
    }
    // Without a recognised target the rest of the table is not looked at.
    if (b.target == axis_target::none) {
        return filler_axis_binding();
    }
    if (!joystick) {
        b.range_start = stick ? -32768 : 0;
        b.range_end = 32767;
    } else {
        const auto* start = find_key(table, "start");
        const auto* end = find_key(table, "end");
        // Both ends are needed. If one is missing or not an integer, the other is ignored and the
        // range stays 0 to 0.
        if (start != nullptr && end != nullptr && start->is_integer() && end->is_integer()) {
            b.range_start = static_cast<std::int16_t>(start->as_integer());
            b.range_end = static_cast<std::int16_t>(end->as_integer());
        }
    }
    // Must follow the range assignments above. A full stick gives 32768 + 32767 = 65535, which
    // just fits 16 bits.
    b.range_span = axis_range_span(b.range_start, b.range_end);
    b.linearity = read_linearity<TC>(find_key(table, "linearity"));
    if (const auto* dz = find_key(table, "deadzones"); dz != nullptr && dz->is_table()) {
        b.rest_deadzone = read_deadzone<TC>(find_key(*dz, "rest"));
        b.end_deadzone = read_deadzone<TC>(find_key(*dz, "end"));
    }
    // The kind follows from the signs: 0 to 32767 is zero_to_positive, -32768 to 32767 is
    // negative_to_positive, and 32767 to -32768 is positive_to_negative.
    if (b.range_end > 0) {
        b.kind = b.range_start >= 0 ? response_kind::zero_to_positive : response_kind::negative_to_positive;
    } else {
        // A start below zero with an end at or below zero has no natural
        // direction; reading it as reversed keeps the curve defined.
        b.kind = response_kind::positive_to_negative;
    }
    b.is_pedal = b.target != axis_target::steering;
    return b;
}

// Counterpart of read_axis_mapping. Span, kind and the pedal flag are left out because reading
// works them out again from the range and the target.
template <typename TC>
toml::basic_value<TC> write_bindings(const axis_binding& b, bool with_range) {
    const auto name = axis_target_name(b.target);
    if (name.empty()) {
        throw profile_value_error();
    }
    value_t<TC> t = empty_table<TC>();
    t["input"] = std::string(name);
    t["linearity"] = float_for_file(b.linearity);
    value_t<TC> dz = empty_table<TC>();
    dz["rest"] = float_for_file(b.rest_deadzone);
    dz["end"] = float_for_file(b.end_deadzone);
    t["deadzones"] = std::move(dz);
    if (with_range) {
        t["start"] = static_cast<std::int64_t>(b.range_start);
        t["end"] = static_cast<std::int64_t>(b.range_end);
    }
    return t;
}

// Sets three keys and leaves the rest of the device table alone. read_profile_header takes back
// only name and type; the gear flag is read by the device readers.
template <typename TC>
void write_profile_header(const profile_header& header, toml::basic_value<TC>& table) {
    make_table(table);
    table["name"] = header.display_name;
    table["type"] = std::string(device_type_name(header.type));
    table["hold_gear_after_press"] = header.hold_gear_after_press;
}

template <typename TC>
void read_joystick_profiles(const toml::basic_value<TC>& joysticks, joystick_profile_map& profiles) {
    if (!joysticks.is_table()) {
        return;
    }
    for (const auto& [key, value] : joysticks.as_table()) {
        // Entries directly under the section that are not tables are not devices and are passed
        // over.
        if (value.is_table()) {
            read_joystick<TC>(key, value, profiles);
        }
    }
}

template <typename TC>
void read_gamepad_profiles(const toml::basic_value<TC>& gamepads, gamepad_profile_map& profiles) {
    if (!gamepads.is_table()) {
        return;
    }
    for (const auto& [key, value] : gamepads.as_table()) {
        if (value.is_table()) {
            read_gamepad<TC>(key, value, profiles);
        }
    }
}

template <typename TC>
void write_joystick_profiles(const joystick_profile_map& profiles, toml::basic_value<TC>& joysticks) {
    // Has to come first, since both the indexing below and erase_unknown_devices need a table.
    make_table(joysticks);
    for (const auto& [key, profile] : profiles) {
        // The device's old table is copied, updated and stored back. If one device throws, those
        // before it are already replaced, which is why write_input_profiles passes in a separate
        // copy.
        joysticks[key] = write_joystick<TC>(profile, table_or_empty(joysticks, key));
    }
    erase_unknown_devices(joysticks, profiles);
}

template <typename TC>
void write_gamepad_profiles(const gamepad_profile_map& profiles, toml::basic_value<TC>& gamepads) {
    make_table(gamepads);
    for (const auto& [key, profile] : profiles) {
        gamepads[key] = write_gamepad<TC>(profile, table_or_empty(gamepads, key));
    }
    erase_unknown_devices(gamepads, profiles);
}

// Adds to the maps without clearing them. If the input value is not a table, or a section is
// missing, the matching map stays as it is.
template <typename TC>
void read_input_profiles(const toml::basic_value<TC>& input, joystick_profile_map& joysticks,
                         gamepad_profile_map& gamepads) {
    if (const auto* v = find_key(input, "joysticks"); v != nullptr) {
        read_joystick_profiles(*v, joysticks);
    }
    if (const auto* v = find_key(input, "gamepads"); v != nullptr) {
        read_gamepad_profiles(*v, gamepads);
    }
}

template <typename TC>
void write_input_profiles(toml::basic_value<TC>& input, const joystick_profile_map& joysticks,
                          const gamepad_profile_map& gamepads) {
    make_table(input);
    // Build both tables aside so a throw leaves the section as it was.
    value_t<TC> joystick_table = table_or_empty(input, "joysticks");
    value_t<TC> gamepad_table = table_or_empty(input, "gamepads");
    write_joystick_profiles(joysticks, joystick_table);
    write_gamepad_profiles(gamepads, gamepad_table);
    // Both sections are stored only after both writers have succeeded, so the file never gets new
    // joysticks beside old gamepads.
    input["joysticks"] = std::move(joystick_table);
    input["gamepads"] = std::move(gamepad_table);
}

// The template bodies exist only in this source file, so each toml configuration used elsewhere
// needs an instantiation here or the program will not link. A new public template has to be added
// to this list as well.
#define TVL_PROFILE_SETTINGS_INSTANTIATE(TC)                                                              \
    template profile_header_fields read_profile_header(const toml::basic_value<TC>&, std::string_view);   \
    template axis_binding read_axis_mapping(const toml::basic_value<TC>&, bool, bool);                    \
    template toml::basic_value<TC> write_bindings<TC>(const axis_binding&, bool);                           \
    template void write_profile_header(const profile_header&, toml::basic_value<TC>&);                      \
    template void read_joystick_profiles(const toml::basic_value<TC>&, joystick_profile_map&);              \
    template void read_gamepad_profiles(const toml::basic_value<TC>&, gamepad_profile_map&);                \
    template void write_joystick_profiles(const joystick_profile_map&, toml::basic_value<TC>&);             \
    template void write_gamepad_profiles(const gamepad_profile_map&, toml::basic_value<TC>&);               \
    template void read_input_profiles(const toml::basic_value<TC>&, joystick_profile_map&,                  \
                                      gamepad_profile_map&);                                                \
    template void write_input_profiles(toml::basic_value<TC>&, const joystick_profile_map&,                 \
                                       const gamepad_profile_map&);
// The plain configuration keeps tables in an unordered map, so the visiting order of keys is
// unspecified there; the ordered one keeps the order of insertion.
TVL_PROFILE_SETTINGS_INSTANTIATE(toml::type_config)
TVL_PROFILE_SETTINGS_INSTANTIATE(toml::ordered_type_config)

} // namespace tvl
