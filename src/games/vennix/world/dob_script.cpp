#include "games/vennix/world/dob_script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include <fmt/format.h>

namespace tvl {

namespace {

constexpr std::string_view delimiters = ":=# \t\r\n";
constexpr double script_ticks_per_second = 100000.0;
constexpr double degrees = std::numbers::pi / 180.0;
constexpr double distance_degrees = 0.017453292;
constexpr double mph = 1.4666666666666666;  // feet per second
// Times longer than this are taken as this (about 29 000 years).
constexpr double longest_ticks = 9.2e16;

// How far from a whole tick count a time may lie and still be that count:
// the scripts give their numbers in decimal units, and their conversion to
// radians and feet per tick (and the speed's rounding to float) leaves a
// whole count of ticks a few parts in 10^8 short or over.
constexpr double whole_tick_tolerance = 1e-6;

// A time in ticks, truncated; a time that is a whole count of ticks but for
// the rounding of the units is that count ("spinz 90 360 45" ramps for
// exactly two seconds).
std::uint64_t ticks_of(double value) {
    if (!(value > 0.0)) return 0;
    value = std::min(value, longest_ticks);
    const double whole = std::round(value);
    if (std::abs(value - whole) <= value * whole_tick_tolerance) return static_cast<std::uint64_t>(whole);
    return static_cast<std::uint64_t>(value);
}

// Distance over speed; 0 for a dob that does not move.
std::uint64_t cruise_ticks(double distance, double speed) { return speed > 0.0 ? ticks_of(distance / speed) : 0; }

[[noreturn]] void invalid_distance(std::string_view name, double value) {
    throw std::runtime_error(fmt::format("dob({}): invalid distance: {:f}", name, value));
}
[[noreturn]] void invalid_acceleration(std::string_view name, double value) {
    throw std::runtime_error(fmt::format("dob({}): invalid acceleration: {:f}", name, value));
}

// A ramp of acceleration `a` (per tick squared) at both ends of the run;
// none for 0.
void add_ramps(ramp_motion& m, double a) {
    if (!(a > 0.0)) return;
    const double v = std::min(static_cast<double>(m.speed), std::sqrt(a * m.distance));
    m.speed = static_cast<float>(v);
    m.acceleration = static_cast<float>(a);
    m.ramp_distance = static_cast<float>(v * v / (2.0 * a));
    m.ramp_time = ticks_of(v / a);
    m.cruise_time = cruise_ticks(m.distance - 2.0 * m.ramp_distance, v);
    m.state = m.state == 1 ? 5 : 2;
}

struct motion_units {
    double speed;         // per tick, of one unit of the script's speed
    double distance;      // of one unit of the script's distance
    double acceleration;  // per tick squared, of one unit of the script's acceleration
};

// Speed, distance and acceleration, each optional after the one before.
void read_ramp_numbers(script_tokens& tokens, dob& d, std::string_view name, const motion_units& u, bool spin) {
    ramp_motion& m = d.ramp;
    const std::optional<float> speed = tokens.next_number();
    if (!speed) return;
    double v = *speed * u.speed;
    if (v < 0.0) {
        v = -v;
        m.state = 1;
        if (spin) m.angle = m.distance;
    }
    m.speed = static_cast<float>(v);
    m.cruise_time = cruise_ticks(m.distance, v);
    const std::optional<float> distance = tokens.next_number();
    if (!distance) return;
    if (!(*distance > 0.0f)) invalid_distance(name, *distance);
    m.distance = static_cast<float>(*distance * u.distance);
    m.cruise_time = cruise_ticks(m.distance, v);
    if (spin && m.state == 1) m.angle = m.distance;
    const std::optional<float> acceleration = tokens.next_number();
    if (!acceleration) return;
    if (*acceleration < 0.0f) invalid_acceleration(name, *acceleration);
    add_ramps(m, *acceleration * u.acceleration);
    if (spin && m.state == 5) m.angle = m.distance;
}

void start_spin(dob& d, std::uint8_t axis, double speed, std::uint64_t cruise) {
    d.motion = dob_motion::spin;
    d.ramp = ramp_motion{};
    d.ramp.axis = axis;
    d.ramp.speed = static_cast<float>(speed);
    d.ramp.distance = static_cast<float>(2.0 * std::numbers::pi);
    d.ramp.cruise_time = cruise;
}

void read_segments(script_tokens& tokens, dob& d) {
    const bool moves = d.motion == dob_motion::follow || d.motion == dob_motion::spin;
    const std::optional<float> count = tokens.next_number();
    const std::optional<float> pause = count ? tokens.next_number() : std::nullopt;
    if (!moves) return;
    ramp_motion& m = d.ramp;
    m.segment_count = 1;
    m.segment_pause = static_cast<float>(script_ticks_per_second);
    m.segment = 1;
    if (count) m.segment_count = std::max(0, whole_number(*count));
    if (pause) m.segment_pause = static_cast<float>(*pause * script_ticks_per_second);
    if (m.segment_count > 1) {
        m.cruise_time /= static_cast<std::uint64_t>(m.segment_count);
        m.distance /= static_cast<float>(m.segment_count);
        if (m.state == 1) m.segment = m.segment_count;
    }
}

}  // namespace

std::optional<std::string_view> script_tokens::next() {
    last_ = at_;
    const std::size_t begin = text_.find_first_not_of(delimiters, at_);
    if (begin == std::string_view::npos) {
        at_ = text_.size();
        return std::nullopt;
    }
    std::size_t end = text_.find_first_of(delimiters, begin);
    if (end == std::string_view::npos) end = text_.size();
    at_ = end;
    return text_.substr(begin, end - begin);
}

std::optional<float> script_tokens::next_number() {
    const std::optional<std::string_view> token = next();
    if (!token) return std::nullopt;
    if (!looks_like_number(*token)) {
        put_back();
        return std::nullopt;
    }
    return read_number(*token);
}

std::optional<float> script_tokens::next_as_number() {
    const std::optional<std::string_view> token = next();
    if (!token) return std::nullopt;
    return read_number(*token);
}

bool looks_like_number(std::string_view token) {
    return !token.empty() && static_cast<unsigned char>(token[0]) <= static_cast<unsigned char>('9');
}

float read_number(std::string_view token) {
    if (!token.empty() && token[0] == '+') token.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    (void)end;
    if (error != std::errc{} || !std::isfinite(value)) return 0.0f;
    return static_cast<float>(std::clamp(value, -static_cast<double>(std::numeric_limits<float>::max()),
                                         static_cast<double>(std::numeric_limits<float>::max())));
}

std::int32_t whole_number(double value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

bool read_motion_keyword(std::string_view keyword, script_tokens& tokens, dob& d, std::string_view name) {
    if (keyword == "spinx" || keyword == "spiny" || keyword == "spinz") {
        // x turns about row 0, y about row 2, z about row 1 (the file's y and
        // z are the world's z and y).
        const std::uint8_t axis = keyword == "spinx" ? 0 : keyword == "spiny" ? 2 : 1;
        start_spin(d, axis, 2.0 * std::numbers::pi / script_ticks_per_second, 100000);
        read_ramp_numbers(tokens, d, name,
                          {degrees / script_ticks_per_second, distance_degrees, degrees / script_ticks_per_second / script_ticks_per_second},
                          true);
        return true;
    }
    if (keyword == "followx" || keyword == "followy" || keyword == "followz" || keyword == "follow-z") {
        d.motion = dob_motion::follow;
        d.ramp = ramp_motion{};
        d.ramp.axis = keyword == "followx" ? 0 : keyword == "followy" ? 2 : 1;
        d.ramp.speed = 0.0012f;
        d.ramp.distance = 1800.0f;
        d.ramp.cruise_time = 1499999;
        read_ramp_numbers(tokens, d, name, {mph / script_ticks_per_second, 1.0, mph / script_ticks_per_second / script_ticks_per_second},
                          false);
        return true;
    }
    if (keyword == "segment") {
        read_segments(tokens, d);
        return true;
    }
    if (keyword == "flipbook") {
        const float rate = tokens.next_as_number().value_or(0.0f);
        d.motion = dob_motion::flipbook;
        d.flipbook = flipbook_state{};
        d.flipbook.loop = rate < 0.0f ? 0 : 1;
        // A rate of 0 shows a still frame.
        if (rate != 0.0f)
            d.flipbook.period = static_cast<std::int64_t>(
                std::max<double>(1.0, std::min(script_ticks_per_second / std::fabs(static_cast<double>(rate)), longest_ticks)));
        return true;
    }
    return false;
}

// Coins turn like a spin about row 1, twice a second.
void make_coin_spin(dob& d) { start_spin(d, 1, 2.0 * std::numbers::pi / 50000.0, 50000); }

}  // namespace tvl
