// Builds a road centre line and drone path table 0 from arbitrary bytes, then
// runs the first game's checkpoint set-up, the race route, the path
// distances and a frame of progress and placings over what was accepted:
// bad data must be refused as bad road data, never hang or leave an array.
#include <cstdint>
#include <cstring>
#include <exception>
#include <stdexcept>

#include <spdlog/spdlog.h>

#include "fixtures/drone_path_writer.h"
#include "games/ostrel/race/race_route.h"
#include "games/ostrel/race/race_track.h"
#include "games/ostrel/race/track_checkpoints.h"
#include "runtime/car_state.h"
#include "runtime/drones/drone_path_data.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/road/road_block.h"

namespace {

using namespace tvl;

// Reads the fuzzer's bytes in turn and gives zeros once they run out, so an input of any length,
// even an empty one, yields a full set of values and no read passes the end.
class input {
public:
    input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(byte() | byte() << 8); }
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    // Most first bytes give a tame coordinate in half steps, from -16384 to 16383.5. The 16 values
    // from 240 up take four raw bytes as the float's bits instead, which lets NaN, infinities and
    // huge numbers through.
    float number() {
        if (byte() < 240) return static_cast<float>(i16()) * 0.5f;
        std::uint32_t bits = static_cast<std::uint32_t>(u16()) | static_cast<std::uint32_t>(u16()) << 16;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        spdlog::set_level(spdlog::level::off);
        return true;
    }();
    (void)quiet;
    input in(data, size);
    const std::uint8_t head = in.byte();
    // The low three bits pick track 0 to 7 and the next one mirroring: a head byte of 11 gives
    // track 3, mirrored.
    const std::int32_t track_number = head & 7;
    const bool mirrored = (head & 8) != 0;

    road_block road;
    // Between 1 and 120 segments, so the road is never empty. The range and wrap values that
    // follow are not fitted to this number and may point outside the segments.
    const std::size_t segments = 1 + in.byte() % 120;
    road.range_first = in.i16();
    road.range_end = in.i16();
    road.wrap_segment = in.u16();
    for (std::size_t i = 0; i < segments; ++i) {
        road_segment s{};
        for (auto& u : s.origin_units) u = static_cast<std::int32_t>(in.i16()) * 40;
        road.segments.push_back(s);
    }

    fixtures::dpath_description tables{};
    fixtures::dpath_table_description& t = tables[0];
    // count, last and loop are read without regard to the 0 to 79 points added below, so the
    // table's header may contradict its contents.
    t.count = in.i16();
    t.in_use = 1;
    t.last = in.i16();
    t.loop = in.i16();
    const std::size_t points = in.byte() % 80;
    for (std::size_t i = 0; i < points; ++i) t.points.push_back({in.number(), in.number(), 0.0f, 10.0f, 0, -1, -1});
    try {
        load_dpath_image(fixtures::build_dpath_image(tables));
    } catch (const std::runtime_error&) {
        return 0;  // refused by the drone path loader
    }

    static ostrel_track_route track;
    static ostrel_checkpoint_race race;
    // Both objects are static and keep the last input's contents, so they are reset first;
    // otherwise a result would depend on the inputs run before it.
    track = ostrel_track_route{};
    race = ostrel_checkpoint_race{};
    try {
        set_up_track_checkpoints(track, race, track_number, &road, mirrored);
        track.lap_count = static_cast<std::int16_t>(1 + in.byte() % 5);
        scale_checkpoint_times(track, race, in.byte() % 8);
        build_race_route(track, &road);
        // Needs the route from build_race_route, whose entries it matches to path samples.
        build_path_distances(track, &road, drone_path(0));
    } catch (const std::runtime_error&) {
        return 0;  // bad road data, refused
    }

    // A frame of progress over arbitrary player records.
    car_states = {};
    player_race_states = {};
    race_globals.race_car_count = 8;
    for (std::size_t k = 0; k < 8; ++k) {
        car_state& car = car_states[k];
        car.participant_slot = static_cast<std::int16_t>(k);
        car.car_status = -1;
        // Checkpoints, path index and surface may be negative or far out of range; the progress
        // code has to cope before it indexes with them.
        car.checkpoint = in.i16();
        car.next_checkpoint = in.i16();
        player_race_state& p = player_race_states[k];
        p.path_index = in.i16();
        p.path_along = in.number();
        p.path_lateral = in.number();
        p.published_surface_id = in.u16();
        p.published_lap_wrap = in.byte();
        p.position = {in.number(), in.number(), in.number()};
    }
    update_race_progress(track, ostrel_lap_length, 100000);
    // The second frame comes 6000 ms after the first, longer than the 5000 ms a lap wrap must
    // hold, so a published wrap can also reach the counting branch.
    update_race_progress(track, ostrel_lap_length, 106000);
    update_race_placings();
    race_globals.race_car_count = 0;
    return 0;
}
