/*
 * Loads a track's dobs file, in which each record holds a name, a script and twelve floats. A
 * record without a script becomes a static object; one with a script becomes a dob from the pool.
 * The script is read to its end first, with actions and settings collected in `script_state`, and
 * `finish` then makes the node, shape, collision and reach from them. Actions wait in a list until
 * a `when` gives them a trigger or the script's end gives them the dob's own zone. Zones refer to
 * dobs by name, so they are tied together only after the last record.
 */
#include "games/vennix/world/world_dobs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "assets/asset_library.h"
#include "assets/object_tree.h"
#include "games/vennix/world/dob_actions.h"
#include "games/vennix/world/dob_contacts.h"
#include "games/vennix/world/dob_frame.h"
#include "games/vennix/world/dob_motion.h"
#include "games/vennix/world/dob_pools.h"
#include "games/vennix/world/dob_script.h"
#include "games/vennix/world/dob_services.h"
#include "games/vennix/world/dob_transform.h"
#include "games/vennix/world/dob_triggers.h"
#include "games/vennix/world/field_stream.h"
#include "runtime/road/collision_instance.h"
#include "runtime/road/collision_queries.h"
#include "runtime/road/road_block.h"

namespace tvl {

namespace {

// A name's length is a single byte, at most 255, so a name fits whatever the file says.
constexpr std::size_t name_buffer_size = 256;
constexpr std::size_t script_buffer_size = 1024;
constexpr std::size_t transform_bytes = 12 * 4;
constexpr std::size_t most_actions = 5;

// One tick is 10 microseconds, the unit the race's `clock_ticks` counts in.
constexpr double seconds_to_ticks = 100000.0;
// Reach around a shape: a car's own size, and more for a collision surface.
constexpr float car_reach = 11.2f;
constexpr float collision_reach = 10.0f;
// The square of `car_reach` (11.2 * 11.2), for shapes that have no size of their own.
constexpr float point_reach_squared = 125.44f;
constexpr float coin_half_extent = 6.0f;
constexpr std::int32_t default_collision = 2;

namespace draw {
inline constexpr std::uint32_t blended = 0x20000;
inline constexpr std::uint32_t alpha_tested = 0x8000;
inline constexpr std::uint32_t front_faces = 0x10000;
inline constexpr std::uint32_t light_point = 0x2100800;
inline constexpr std::uint32_t flying = 0x1000000;
}  // namespace draw

// A script action before a "when" (or the end) gives it its trigger.
struct pending_action {
    // `delay` is in ticks. `counter` stays -1 unless `once`, `count` or the action's own keyword
    // sets it.
    std::uint8_t code = 0;
    std::int64_t delay = 0;
    std::int16_t counter = -1;
    std::int32_t argument = 0;
};

// What one script has said so far, kept for the steps that can run only when all of it is known.
// Each dob starts with a fresh one.
struct script_state {
    std::array<pending_action, most_actions> actions{};
    std::size_t count = 0;
    // Set once a `when` has used the actions. They stay in the list, so a second `when` right
    // after gives the same actions another trigger; the next action word starts a new list.
    bool triggered = false;
    bool hidden = false;
    // The script gave the size, so the model is not measured.
    bool explicit_shape = false;
    // Cleared by the keywords that set `reach_squared` themselves; otherwise `finish` derives it
    // from the box.
    bool auto_reach = true;
    bool alpha = false;
    bool coin = false;
    bool sound_box = false;
    std::uint32_t draw_flags = 0;
    std::uint32_t node_flags = 0;

    // The action that modifiers such as `once` and `delay` change, null before the first. After a
    // `when` it is still the old one, so a modifier written there reaches only a further `when`.
    pending_action* last() { return count > 0 ? &actions[count - 1] : nullptr; }
    void append(std::uint8_t code, std::int32_t argument = 0) {
        // A sixth action is dropped while the list still waits for its trigger. After a `when` the
        // list starts over, so the limit holds for each group and not for the whole script.
        if (count == most_actions && !triggered) return;
        if (triggered) {
            count = 0;
            triggered = false;
        }
        actions[count++] = {code, 0, -1, argument};
    }
};

std::int64_t ticks_of_seconds(float seconds) {
    const double t = static_cast<double>(seconds) * seconds_to_ticks;
    // Only NaN differs from itself. It has to go before the clamp, which would let it through to a
    // cast that has no defined result.
    if (!(t == t)) return 0;
    // The bounds lie just inside the 64-bit range of about 9.22e18, so the cast cannot overflow.
    // 1.5 seconds give 150000 ticks.
    return static_cast<std::int64_t>(std::clamp(t, -9.2e18, 9.2e18));
}

std::int16_t short_count(float value) {
    // Counters are 16 bits wide, so `count 40000` gives 32767 and does not wrap to a negative
    // number.
    return static_cast<std::int16_t>(std::clamp(whole_number(value), -32768, 32767));
}

road_block* named_road_block(std::string_view name) {
    if (name.empty()) return nullptr;
    // Only the first `road_name_size` characters count: longer names that agree that far find the
    // same block, and the first on the active list wins.
    name = name.substr(0, road_name_size);
    for (road_block* b = road_blocks().active(); b != nullptr; b = b->next)
        if (b->name() == name) return b;
    return nullptr;
}

// Callers hold the game lock. Null means the pool is used up, which has then been reported as a
// shortage, and the caller goes on without an instance.
collision_instance* take_instance() {
    collision_instance* c = collision_instances().take();
    if (c == nullptr) warn_shortage(dob_shortage::instances);
    return c;
}

// One load of a dobs file.
class dobs_file_reader {
public:
    dobs_file_reader(std::string_view file, const dob_scene_context& scene) : file_(file), scene_(scene) {}

    void read(std::span<const std::uint8_t> bytes);

private:
    [[noreturn]] void invalid(std::string_view why) const {
        throw std::runtime_error(fmt::format("Invalid dob data in \"{}\": {}", file_, why));
    }
    void read_record(field_stream& s, std::uint8_t name_length);
    void place_static(std::string_view name, const std::array<float, 12>& values, const dob_transform& world);
    void make_dob(std::string_view name, std::string_view script, const std::array<float, 12>& values,
                  const dob_transform& world);
    void read_script(script_state& s, dob& d, std::string_view script, std::string_view record_name);
    // False when the script ends after "when".
    bool attach(script_state& s, dob& d, script_tokens& tokens);
    void finish(script_state& s, dob& d, std::string_view record_name, const std::array<float, 12>& values);
    void bind_moving(dob& d, road_block* block);
    void bind_static(const dob& d, road_block* block);
    void add_sound_box(const dob& d);
    void resolve_zones();

    std::string_view file_;
    dob_scene_context scene_;
    // Numbers the made-up names of dobs whose actions need a zone but whose script gives no name;
    // each load starts again at 0.
    std::int32_t anonymous_ = 0;
    // Coins are numbered in file order from 0, and the number becomes the argument of the coin's
    // action.
    std::int32_t coin_number_ = 0;
    // Both buffers are reused by each record, so views into them hold only until the next record
    // is read.
    std::array<char, name_buffer_size> name_{};
    std::array<char, script_buffer_size> script_{};
};

std::string_view up_to_nul(const char* text, std::size_t size) {
    // A text that fills its field needs no NUL; it then has the full `size`.
    std::size_t n = 0;
    while (n < size && text[n] != '\0') ++n;
    return {text, n};
}

void dobs_file_reader::read(std::span<const std::uint8_t> bytes) {
    {
        field_stream_lease lease(bytes);
        field_stream& s = lease.stream();
        std::uint8_t version = 0;
        const field_descriptor head[] = {field_of(field_type::u8, &version)};
        // Another version is passed over without an error: no record is read and no zone resolved.
        if (!unpack_dob_fields(s, head, 1) || version != 1) return;
        name_.fill('\0');
        script_.fill('\0');
        while (!s.at_end()) {
            std::uint8_t name_length = 0;
            const field_descriptor length[] = {field_of(field_type::u8, &name_length)};
            unpack_dob_fields(s, length, 1);
            if (name_length == 0) {
                // A separator: records continue after a byte 1.
                if (s.at_end() || !unpack_dob_fields(s, length, 1)) break;
                // Bytes 0, 1 lead on to the next record; a 0 followed by another byte, or by the
                // end of the file, ends the records normally.
                if (name_length != 1) break;
                continue;
            }
            read_record(s, name_length);
        }
    }
    // Waits for the last record because a zone may name a dob that comes later in the file.
    resolve_zones();
}

void dobs_file_reader::read_record(field_stream& s, std::uint8_t name_length) {
    std::uint16_t script_length = 0;
    const field_descriptor head[] = {field_of(field_type::bytes, name_.data(), name_length),
                                     field_of(field_type::u16, &script_length)};
    if (!unpack_dob_fields(s, head, 2)) invalid("a record is cut short");
    // The rest of a long script is skipped, not left in the stream, so the transform after it is
    // read from the right place: of 1500 bytes, 1023 are kept and 477 skipped.
    const std::size_t kept = std::min<std::size_t>(script_length, script_buffer_size - 1);
    std::array<float, 12> values{};
    const field_descriptor body[] = {field_of(field_type::bytes, script_.data(), static_cast<std::uint32_t>(kept))};
    if (!unpack_dob_fields(s, body, 1) || !s.skip(script_length - kept)) invalid("a record is cut short");
    const field_descriptor place[] = {field_of(field_type::bytes, values.data(), transform_bytes)};
    if (!unpack_dob_fields(s, place, 1)) invalid("a record is cut short");
    // Checked before any use, because one NaN would spread into the node, the shape and the reach.
    for (float v : values)
        if (!std::isfinite(v)) invalid("a transform holds a value that is not a finite number");

    const std::string_view name = up_to_nul(name_.data(), name_length);
    const std::string_view script = up_to_nul(script_.data(), kept);
    // `values` stays in file form for making the scene objects; `world` is the converted copy that
    // shapes and collision start from.
    dob_transform world = normalise_file_transform(values);
    convert_axes(world, dob_axes::world);
    if (script.empty())
        place_static(name, values, world);
    else
        make_dob(name, script, values, world);
}

// Takes no dob from the pool. The object is made in any case; a collision instance follows only
// when a road block bears the record's name.
void dobs_file_reader::place_static(std::string_view name, const std::array<float, 12>& values,
                                    const dob_transform& world) {
    create_dob_objects(scene_, name, values, nullptr, -1, 0, 0);
    road_block* block = named_road_block(name);
    if (block == nullptr) return;
    // The block's surface goes where the object is; its default binding
    // passes it over.
    block->placement += 8;
    dob_transform t = world;
    convert_axes(t, dob_axes::collision);
    const auto lock = current_dob_services().lock_game();
    if (collision_instance* c = take_instance()) {
        c->active = 1;
        set_instance_place(*c, t);
        set_road_block_query(*c, *block);
    }
}

void dobs_file_reader::make_dob(std::string_view name, std::string_view script, const std::array<float, 12>& values,
                                const dob_transform& world) {
    dob_world_state& w = dob_world();
    if (!w.pools_ready) reset_dob_pools();
    w.tree = &scene_.tree;
    dob* d = w.dobs.take();
    // A full pool costs only this record; the rest of the file is still read.
    if (d == nullptr) {
        warn_shortage(dob_shortage::dobs);
        return;
    }
    // A dob runs from the start unless its script has a word that clears this, such as `start`,
    // `toggle` or `open`.
    d->active = 1;
    d->end_sound = no_dob_sound;
    d->node = -1;
    d->transform = world;
    script_state s;
    read_script(s, *d, script, name);
    finish(s, *d, name, values);
}

// Motion words are tried first; the others change the dob at once or collect in `s`. After `box`,
// `point`, `sphere` and `bounce` the numbers are optional: a word found in their place is put back
// and read as the next keyword.
void dobs_file_reader::read_script(script_state& s, dob& d, std::string_view script, std::string_view record_name) {
    script_tokens tokens(script);
    const std::uint16_t self = index_of(d);
    // Asked for afresh at each token, since a `name` word further on changes the answer.
    const auto error_name = [&] { return name_of(d.name).empty() ? record_name : name_of(d.name); };
    dob_services& services = current_dob_services();
    while (const std::optional<std::string_view> token = tokens.next()) {
        const std::string_view k = *token;
        if (read_motion_keyword(k, tokens, d, error_name())) continue;
        if (k == "box" || k == "point") {
            const bool box = k == "box";
            d.shape = box ? dob_shape::box : dob_shape::point;
            if (!box) {
                // A point has no extent, so its reach is fixed here and the model is neither
                // measured nor used for a reach.
                d.reach_squared = point_reach_squared;
                s.auto_reach = false;
                s.explicit_shape = true;
            }
            vector3& h = d.transform.half_extents;
            vector3& c = d.transform.centre_offset;
            // Extents x, world z, world y, then the centre likewise (the
            // file's y and z are swapped); a 0 (or a word) ends the list.
            const int first = box ? 0 : 3;
            for (int i = first; i < 6; ++i) {
                const std::optional<std::string_view> number = tokens.next();
                if (!number) break;
                const float v = read_number(*number);
                if (v == 0.0f) {
                    tokens.put_back();
                    break;
                }
                // The first number alone makes a cube, and the next two replace z and y: `box 4 2
                // 3` gives half extents {4, 3, 2}.
                switch (i) {
                case 0: h = {v, v, v}; break;
                case 1: h[2] = v; break;
                case 2: h[1] = v; break;
                case 3: c[0] = v; break;
                case 4: c[2] = v; break;
                default: c[1] = v; break;
                }
                // A `box` without numbers leaves this unset, so `finish` takes the size from the
                // model.
                if (i < 3) s.explicit_shape = true;
            }
        } else if (k == "sphere") {
            d.shape = dob_shape::sphere;
            if (const std::optional<std::string_view> radius = tokens.next()) {
                const float r = read_number(*radius);
                if (r != 0.0f) {
                    // The car's size is added before squaring: radius 5 gives 16.2 * 16.2 =
                    // 262.44. Without a radius the reach comes from the measured box.
                    d.reach_squared = (r + car_reach) * (r + car_reach);
                    s.explicit_shape = true;
                    s.auto_reach = false;
                } else {
                    tokens.put_back();
                }
            }
        } else if (k == "collision") {
            d.collision = default_collision;
            // With `collision 0` the dob has no surface of its own and is bound only if a road
            // block bears its record's name.
            if (const std::optional<float> kind = tokens.next_number()) d.collision = whole_number(*kind);
        } else if (k == "alpha") {
            s.alpha = true;
            if (const std::optional<float> mode = tokens.next_number()) {
                // Other modes leave the draw flags alone, but the word itself still keeps the
                // `flying` flag off a dob in flight.
                const std::int32_t m = whole_number(*mode);
                if (m == 1) s.draw_flags = draw::blended;
                if (m == 0) s.draw_flags = draw::alpha_tested;
            }
        } else if (k == "frontface") {
            // Kept apart from `draw_flags`: these bits are set on the finished node, while the
            // draw flags are passed in when it is made.
            s.node_flags |= draw::front_faces;
        } else if (k == "lightpoint") {
            s.node_flags |= draw::light_point;
        } else if (k == "hide") {
            s.hidden = true;
        } else if (k == "soundbox") {
            s.hidden = true;
            s.sound_box = true;
        } else if (k == "soundsphere") {
            const std::optional<std::string_view> sound = tokens.next();
            // The numbers go by position: far radius, doppler, volume. A volume can therefore be
            // given only after the other two.
            float far = 500.0f, doppler = 0.2f, volume = 1.0f;
            if (const std::optional<float> v = tokens.next_number()) {
                far = *v;
                if (const std::optional<float> dv = tokens.next_number()) {
                    doppler = *dv;
                    if (const std::optional<float> vv = tokens.next_number()) volume = *vv;
                }
            }
            // An unknown sound is no error and adds nothing. Its numbers have been taken by now,
            // so they are not mistaken for keywords.
            const std::int32_t entry = sound ? find_dob_sound(*sound) : -1;
            if (entry >= 0) {
                const auto lock = services.lock_game();
                if (services.sound_enabled()) {
                    dob_sound ss;
                    ss.kind = 1;
                    ss.code = playable_sound_code(dob_sound_table[static_cast<std::size_t>(entry)].code);
                    ss.flags = dob_sound_flags;
                    ss.dob = self;
                    ss.doppler = doppler;
                    ss.volume = volume;
                    // Keeps the near radius below any positive far radius: a far radius of 20
                    // gives 10, one of 30 gives 25.
                    ss.near_radius = far < 25.0f ? far / 2 : 25.0f;
                    ss.far_radius = far;
                    services.add_positional_sound(ss);
                }
            }
        } else if (k == "soundend") {
            if (const std::optional<std::string_view> sound = tokens.next()) {
                const std::int32_t entry = find_dob_sound(*sound);
                // Keeps the sound's code, whereas the `sound` action keeps its index in the table.
                if (entry >= 0) d.end_sound = dob_sound_table[static_cast<std::size_t>(entry)].code;
            }
        } else if (k == "name") {
            if (const std::optional<std::string_view> text = tokens.next()) d.name = make_dob_name(*text);
        } else if (k == "parent") {
            // The parent's name is taken and dropped, so that it is not read as a keyword.
            tokens.next();
        } else if (k == "blink" || k == "knockdown") {
            // Accepted; they change nothing.
        } else if (k == "toggle" || k == "start") {
            s.append(k == "toggle" ? dob_action::toggle : dob_action::start);
            d.active = 0;
        } else if (k == "stop") {
            s.append(dob_action::stop);
        } else if (k == "open" || k == "close") {
            s.append(k == "open" ? dob_action::open : dob_action::close);
            d.active = 0;
            d.stop_at_end = 1;
        } else if (k == "bounce") {
            // A dob that already has a motion keeps it, along with its active state; one without
            // gets a flight that waits for its action.
            if (d.motion == dob_motion::none) {
                d.motion = dob_motion::flight;
                d.active = 0;
            }
            d.response = dob_response::struck;
            s.append(dob_action::bounce, default_bounce_argument);
            if (pending_action* a = s.last()) a->counter = 1;
            if (const std::optional<std::string_view> factor = tokens.next()) {
                const float f = read_number(*factor);
                if (f != 0.0f) {
                    // The factor travels in an integer argument, raised by 1000 and kept to
                    // thousandths: 0.5 becomes 1000500, and factors down to -1000 give no negative
                    // number.
                    if (pending_action* a = s.last()) a->argument = whole_number((static_cast<double>(f) + 1000.0) * 1000.0);
                } else {
                    tokens.put_back();
                }
            }
        } else if (k == "sound") {
            const std::optional<std::string_view> sound = tokens.next();
            const std::int32_t entry = sound ? find_dob_sound(*sound) : -1;
            if (entry >= 0) {
                s.append(dob_action::sound, entry);
                if (pending_action* a = s.last()) a->counter = 1;
            }
        } else if (k == "coin") {
            make_coin_spin(d);
            d.shape = dob_shape::point;
            d.reach_squared = point_reach_squared;
            d.transform.half_extents = {coin_half_extent, coin_half_extent, coin_half_extent};
            // A mode set by an earlier `alpha` stays; otherwise a coin is blended.
            if (s.draw_flags == 0) s.draw_flags = draw::blended;
            d.response = dob_response::no_delay;
            s.append(dob_action::coin);
            if (pending_action* a = s.last()) {
                a->counter = 1;
                a->argument = coin_number_;
            }
            ++coin_number_;
            s.coin = true;
            s.explicit_shape = true;
            s.auto_reach = false;
        } else if (k == "delay") {
            const std::optional<float> seconds = tokens.next_number();
            // Changes the latest action only. With no action yet, the number is read and has no
            // effect.
            if (pending_action* a = s.last(); a != nullptr && seconds) a->delay = ticks_of_seconds(*seconds);
        } else if (k == "once") {
            if (pending_action* a = s.last()) a->counter = 1;
        } else if (k == "count") {
            const std::optional<float> n = tokens.next_number();
            if (pending_action* a = s.last(); a != nullptr && n) a->counter = short_count(*n);
        } else if (k == "when") {
            // The script ends here, and actions still without a trigger go to the dob's own zone
            // in `finish`.
            if (!attach(s, d, tokens)) return;
        } else {
            // Ends the whole load, not just this dob; the dobs made so far stay in the pool.
            throw std::runtime_error(fmt::format("Unknown dob token: {}", k));
        }
    }
}

bool dobs_file_reader::attach(script_state& s, dob& d, script_tokens& tokens) {
    // A bare `when` stands for `start`: the dob rests until the condition comes true.
    if (s.count == 0) {
        s.append(dob_action::start);
        d.active = 0;
    }
    const std::optional<std::string_view> condition = tokens.next();
    if (!condition) return false;
    const std::uint16_t self = index_of(d);
    const std::span<const pending_action> list(s.actions.data(), s.count);
    dob_world_state& w = dob_world();
    const std::string_view c = *condition;
    if (c == "progress") {
        const float progress = tokens.next_number().value_or(0.0f);
        d.response = dob_response::no_delay;
        for (const pending_action& a : list) add_progress_trigger(a.delay, a.code, self, &a.argument, progress);
    } else if (c == "finishswap" || c == "lastlap" || c == "oddlap" || c == "evenlap") {
        // The four conditions differ only in their list. The head is taken by reference, so that
        // adding a trigger changes the list in `dob_world()` and not a copy of its head.
        trigger_action*& lap_list = c == "finishswap" ? w.finishswap_triggers
                                    : c == "lastlap"  ? w.lastlap_triggers
                                    : c == "oddlap"   ? w.oddlap_triggers
                                                      : w.evenlap_triggers;
        for (const pending_action& a : list) add_lap_trigger(lap_list, a.delay, a.code, self, &a.argument);
    } else if (looks_like_number(c) && read_number(c) > 0.0f) {
        // A timer: queued now; the dob clock has not started, so it counts
        // from the race's first frame.
        const std::int64_t delay = ticks_of_seconds(read_number(c));
        // `when 2.5` queues the actions for tick 250000.
        for (const pending_action& a : list) queue_dob_action(delay, 0, no_counter, a.code, self, &a.argument);
    } else {
        // A word that is no other condition is itself the zone's name, with kind 1 as for `enter`:
        // `when gate` and `when enter gate` mean the same.
        std::int32_t kind = 1;
        std::string_view zone = c;
        if (c == "enter" || c == "inside" || c == "exit") {
            kind = c == "enter" ? 1 : c == "inside" ? 2 : -1;
            const std::optional<std::string_view> named = tokens.next();
            if (!named) return false;
            zone = *named;
        }
        for (const pending_action& a : list)
            add_zone_trigger(zone, a.delay, a.counter, kind, a.code, self, &a.argument);
    }
    s.triggered = true;
    return true;
}

// The order matters: the node gives the final placement, the model's box then gives the size, and
// the surface, the reach and the sound box all build on these.
void dobs_file_reader::finish(script_state& s, dob& d, std::string_view record_name,
                              const std::array<float, 12>& values) {
    dob_world_state& w = dob_world();
    object_tree& tree = scene_.tree;
    const std::uint16_t self = index_of(d);

    // Actions no "when" took fire on entering the dob's own reach.
    if (s.count > 0 && !s.triggered) {
        // A zone finds its dob by name, so a nameless dob needs one made up. Having a name also
        // makes it a trigger shape in the collision step below.
        if (name_of(d.name).empty()) d.name = make_dob_name(fmt::format("AnOnYmOuS_{:d}", anonymous_++));
        for (std::size_t i = 0; i < s.count; ++i) {
            const pending_action& a = s.actions[i];
            add_zone_trigger(name_of(d.name), a.delay, a.counter, 1, a.code, self, &a.argument);
        }
    }

    // A hidden dob whose size the script gives needs no node, as there is nothing to draw or to
    // measure.
    if (!(s.hidden && s.explicit_shape)) {
        std::uint32_t flags = s.draw_flags;
        if (d.motion == dob_motion::flight && !s.alpha) flags |= draw::flying;
        d.node = create_dob_objects(scene_, record_name, values,
                                    d.motion == dob_motion::flipbook ? &d.flipbook : nullptr, -1, flags, 0);
        // The node's own placement replaces the record's, so shape and motion start from where the
        // object really stands. Row 3 holds the position.
        if (d.node >= 0) {
            const object_tree_node& n = tree.node(d.node);
            for (std::size_t r = 0; r < 3; ++r)
                d.transform.set_row(r, {n.transform[r][0], n.transform[r][1], n.transform[r][2]});
            d.transform.position = {n.transform[3][0], n.transform[3][1], n.transform[3][2]};
            if ((d.transform.flags & dob_transform_flag::scaled) != 0) {
                d.transform.flags |= dob_transform_flag::node_scaled;
                d.transform.scale = n.scale;
                // A zero scale gets the inverse 0, which avoids a division by zero.
                for (std::size_t k = 0; k < 3; ++k)
                    d.transform.inverse_scale[k] = n.scale[k] != 0.0f ? 1.0f / n.scale[k] : 0.0f;
            }
        }
    }

    dob_transform& t = d.transform;
    if (!s.explicit_shape) {
        // A flipbook is measured by its first entry's node. If no box is found, the extents stay
        // as they were.
        const std::int32_t box_node =
            d.motion == dob_motion::flipbook && d.flipbook.first != nullptr ? d.flipbook.first->node : d.node;
        vector3 h{}, c{};
        if (model_box(scene_, box_node, h, c)) {
            if ((t.flags & dob_transform_flag::node_scaled) != 0)
                for (std::size_t k = 0; k < 3; ++k) {
                    h[k] *= t.scale[k];
                    c[k] *= t.scale[k];
                }
            t.half_extents = h;
            t.centre_offset = c;
        }
    }

    // Looked up by the record's name; a `name` in the script plays no part.
    road_block* block = named_road_block(record_name);
    if (block != nullptr || d.collision != 0) {
        // A named dob is a trigger shape: it is neither bound nor moved.
        if (name_of(d.name).empty()) {
            if (block != nullptr) block->placement += 8;
            if (d.motion != dob_motion::none)
                bind_moving(d, block);
            else
                bind_static(d, block);
        }
    } else if (d.motion != dob_motion::none) {
        const auto lock = current_dob_services().lock_game();
        // Moving dobs without a surface go on this list, and those with one go on `locked_dobs` in
        // `bind_moving`.
        intrusive::push_front(w.frame_dobs, d);
        // A resting dob gets one motion step before it is posed, so its node starts out where the
        // motion puts it.
        if (d.active == 0) run_dob_motion(d);
        pose_dob_node(d, tree);
    }

    // The reach is a sphere around the dob's position that holds the farthest corner of the offset
    // box. Unscaled half extents {3, 4, 0} without an offset give 5 + 11.2 = 16.2, squared 262.44;
    // with collision it is 26.2, squared 686.44.
    if (s.auto_reach) {
        float sum = 0.0f;
        for (std::size_t k = 0; k < 3; ++k) {
            float reach = std::fabs(t.centre_offset[k]) + t.half_extents[k];
            if (t.scaled()) reach *= t.scale[k];
            sum += reach * reach;
        }
        const float r = std::sqrt(sum) + car_reach + (d.collision != 0 ? collision_reach : 0.0f);
        d.reach_squared = r * r;
    }

    if (d.node >= 0) {
        if (s.hidden) tree.node(d.node).flags |= node_flag::hidden;
        tree.node(d.node).flags |= s.node_flags;
    }
    // Comes last because the box is made from the finished transform, with any measured extents in
    // place.
    if (s.sound_box) add_sound_box(d);
}

void dobs_file_reader::bind_moving(dob& d, road_block* block) {
    // A dob that is here only for its road block has kind 0 so far; 1 marks it as having a
    // surface, which also widens its reach in `finish`.
    if (d.collision == 0) d.collision = 1;
    // A spin turns the dob, so one that was placed unrotated must no longer count as identity.
    if (d.motion == dob_motion::spin) d.transform.flags &= ~dob_transform_flag::identity;
    // Held to the end, so the simulation thread meets neither a half-linked dob nor a half-filled
    // instance.
    const auto lock = current_dob_services().lock_game();
    intrusive::push_front(dob_world().locked_dobs, d);
    if (d.active == 0) run_dob_motion(d);
    pose_dob_node(d, scene_.tree);
    collision_instance* c = take_instance();
    // Without an instance the dob still moves and is posed; it only has no surface.
    if (c == nullptr) return;
    // Converted on a copy, since the dob itself stays in world axes.
    dob_transform t = d.transform;
    convert_axes(t, dob_axes::collision);
    set_instance_box(*c, t);
    if (block != nullptr)
        set_road_block_query(*c, *block);
    else
        c->surface = {0, 0, static_cast<std::uint32_t>(d.collision), 0};
    c->active = 1;
    c->response = dob_instance_response;
    // The instance points straight at the pool record. Records keep their address and are given up
    // only by a reset, so the pointer holds until then and the instance must not be used after it.
    c->response_data = &d;
    c->filter_data = &d;
    c->filter = dob_instance_filter;
}

// The instance is placed once and gets no response or filter, so nothing leads from it back to the
// dob.
void dobs_file_reader::bind_static(const dob& d, road_block* block) {
    const auto lock = current_dob_services().lock_game();
    collision_instance* c = take_instance();
    if (c == nullptr) return;
    dob_transform t = d.transform;
    convert_axes(t, dob_axes::collision);
    set_instance_box(*c, t);
    if (block != nullptr)
        set_road_block_query(*c, *block);
    else
        c->surface = {0, 0, static_cast<std::uint32_t>(d.collision), 0};
    c->active = 1;
}

void dobs_file_reader::add_sound_box(const dob& d) {
    dob_services& services = current_dob_services();
    const auto lock = services.lock_game();
    if (!services.sound_enabled()) return;
    dob_world_state& w = dob_world();
    // Records are used in order and never given back here, so the count is both the next free
    // index and the test for a full array.
    if (w.sound_box_count == w.sound_box_records.size()) {
        warn_shortage(dob_shortage::sound_boxes);
        return;
    }
    collision_instance& box = w.sound_box_records[w.sound_box_count];
    // Takes the transform as it stands, in world axes, unlike the collision instances.
    set_instance_box(box, d.transform);
    box.active = 1;
    w.sound_boxes[w.sound_box_count++] = &box;
}

void dobs_file_reader::resolve_zones() {
    dob_world_state& w = dob_world();
    for (trigger_zone* zone = w.trigger_zones; zone != nullptr;) {
        // Read before the zone may be unlinked, which clears its `next`.
        trigger_zone* next = zone->next;
        zone->target = nullptr;
        // The in-use list runs newest first, so among dobs of the same name the one read last
        // becomes the target.
        for (auto* n = w.dobs.in_use(); n != nullptr; n = n->next)
            if (n->record->name == zone->name) {
                zone->target = n->record;
                break;
            }
        // A zone whose name fits no dob leaves the list, so each zone that remains has a target.
        if (zone->target == nullptr) intrusive::unlink(*zone);
        zone = next;
    }
}

}  // namespace

void load_world_dobs(std::span<const std::uint8_t> bytes, std::string_view file, const dob_scene_context& scene) {
    dobs_file_reader(file, scene).read(bytes);
}

void load_world_dobs(const std::filesystem::path& track_folder, const dob_scene_context& scene) {
    const std::filesystem::path path = track_folder / "dobs.rom";
    std::error_code error;
    // A track without this file simply has no dobs.
    if (!std::filesystem::is_regular_file(path, error)) return;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // Checked before the buffer is made, so an oversized file costs no memory. A size that cannot
    // be read ends here too.
    if (error || size > dobs_file_limit)
        throw std::runtime_error(fmt::format("Invalid dob data in \"{}\": the file is larger than {} bytes",
                                             path.string(), dobs_file_limit));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A short read fails the stream, so a file that shrank after it was measured is caught here.
    if (!in) throw std::runtime_error(fmt::format("Invalid dob data in \"{}\": the file cannot be read", path.string()));
    load_world_dobs(bytes, path.string(), scene);
}

void load_world_dobs(const std::filesystem::path& track_folder) {
    load_world_dobs(track_folder, {scene_tree(), asset_registry()});
}

}  // namespace tvl
