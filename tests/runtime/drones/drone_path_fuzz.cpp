// Feeds patched "dpath.rom" images through the loader and then drives drones,
// the pacing and the pose publication over whatever the area holds, from car
// states made of arbitrary bytes: no index may leave the tables, no value
// trip the sanitizers, no step hang.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "fixtures/drone_path_writer.h"
#include "runtime/car_pose_publication.h"
#include "runtime/drones/drone_pacing.h"
#include "runtime/drones/drone_path_data.h"
#include "runtime/drones/drone_test_globals.h"
#include "runtime/drones/follow_drone_path.h"

namespace {

using namespace tvl;

// Hands out the fuzz bytes one after another and gives zeros once they run out, so an input of any
// length, even an empty one, drives a complete run.
class input {
public:
    input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(byte() | byte() << 8); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(u16()) | static_cast<std::uint32_t>(u16()) << 16; }
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    // Mostly ordinary numbers, sometimes raw bits (NaN, infinities, huge).
    float number() {
        // Kinds 0 to 199 give quarter steps from -8192 to 8191.75. The other 56 kinds take four
        // bytes as the float's bits, copied with memcpy so that no pointer cast breaks the
        // aliasing rules.
        const std::uint8_t kind = byte();
        if (kind < 200) return static_cast<float>(static_cast<std::int16_t>(u16())) * 0.25f;
        const std::uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // Braces evaluate their elements from left to right, so the three numbers are read in a fixed
    // order.
    vector3 vec() { return {number(), number(), number()}; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Three looping tables crossing at junction rows, with varied steer modes.
const std::vector<std::uint8_t>& base_image() {
    // Built once and kept unpatched; each run works on a copy.
    static const std::vector<std::uint8_t> image = [] {
        fixtures::dpath_description tables{};
        for (std::size_t t = 0; t < 3; ++t) {
            tables[t] = fixtures::straight_dpath_table(60, 12, 70, 0, static_cast<float>(t) * 3.0f,
                                                       static_cast<std::int16_t>(t * 5));
            tables[t].rating = static_cast<std::int8_t>(3 * t + 2);
            tables[t].offset = 40;
            for (std::size_t n = 0; n < 60; ++n) {
                tables[t].points[n].steer_mode = static_cast<std::uint32_t>(n % 7);
                // Every sixth sample is a junction whose link is shifted by the table number: in
                // table 2, sample 54 has row 54 and link 56.
                if (n % 6 == 0) {
                    tables[t].points[n].row = static_cast<std::int16_t>(n);
                    tables[t].points[n].link = static_cast<std::int16_t>((n + t) % 60);
                }
            }
        }
        return fixtures::build_dpath_image(tables);
    }();
    return image;
}

}  // namespace

// One run patches and loads an image, fills the globals from the remaining bytes, steps the drones
// four times and then checks the ranges of their outputs. Bytes are consumed in program order, so
// adding or moving a read changes what saved inputs mean.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    input in(data, size);
    static std::vector<std::uint8_t> image;
    // Assigning over the static vector drops the patches of the previous run and can reuse its
    // memory.
    image = base_image();
    const int patches = in.byte() % 24;
    for (int i = 0; i < patches; ++i) {
        // Patches land mostly in the headers and the first samples of the tables.
        const std::uint32_t where = in.u32();
        // The top byte picks one of eight tables and the low ten bits a place in its first 1024
        // bytes: 0x03000010 gives 3 * 48000 + 16 = 144016.
        const std::size_t table = (where >> 24) % 8 * 48000;
        const std::size_t offset = table + (where & 0x3ffu) % 48000;
        const int length = in.byte() % 4 + 1;
        // The size check keeps a patch of up to four bytes inside the image, whatever offset was
        // picked.
        for (int k = 0; k < length && offset + static_cast<std::size_t>(k) < image.size(); ++k)
            image[offset + static_cast<std::size_t>(k)] = in.byte();
    }
    std::size_t length = image.size();
    // For one value in sixteen the image is presented 1 to 256 bytes short, to exercise the
    // loader's size handling. The vector itself keeps its full length.
    if (in.byte() % 16 == 0) length -= 1u + in.byte();
    try {
        load_dpath_image({image.data(), length});
    } catch (const std::runtime_error&) {
        // Refused: the area keeps the last accepted image, which the drones use.
    }

    // Must come before the fields are filled, as it clears the cars, controls and lists. Fields
    // not set below keep these start values.
    test::reset_drone_globals(in.byte() % 2 == 0 ? game_ostrel : game_vennix);
    race_globals.selected_track = static_cast<std::int16_t>(in.byte() % 10);
    race_globals.race_car_count = static_cast<std::uint8_t>(in.byte() % 10);
    // The clock below stays under 170000, so a start of 1000000 is in the future for the whole
    // run.
    race_globals.timer.start_ms = in.byte() % 2 == 0 ? 0 : 1000000;
    last_lap_marker_flag = in.byte() % 2;
    drone_pacing.pace_limit = in.byte() % 2;
    drone_pacing.time_ended[0] = in.byte() % 4 == 0;
    for (std::size_t s = 0; s < 8; ++s) {
        car_state& car = car_states[s];
        // Usually the car's own slot, so that most cars are stepped under it; one value in sixteen
        // gives an arbitrary slot, which the code must withstand.
        car.player_slot = in.byte() % 16 == 0 ? in.i16() : static_cast<std::int16_t>(s);
        car.participant_slot = in.byte() % 16 == 0 ? in.i16() : static_cast<std::int16_t>(in.byte() % 8);
        car.participant_kind = static_cast<std::int16_t>(in.byte() % 3);
        car.drone_flag = in.byte() % 2;
        car.position = in.vec();
        car.view_position = in.byte() % 2 == 0 ? car.position : in.vec();
        car.world_velocity = in.vec();
        for (float& m : car.orientation.matrix) m = in.byte() % 4 == 0 ? in.number() : m;
        car.view_orientation = car.orientation.matrix;
        car.speed = in.number();
        car.dt = in.number();
        // Chosen independently of dt, so the two need not agree and the inverse may be zero.
        car.inv_dt = in.byte() % 4 == 0 ? 0.0f : 400.0f;
        car.pace_factor = in.number();
        car.time_factor = in.number();
        car.wheel[0].slip_state = in.byte();
        car.crashed = in.byte() % 8 == 0;
        car.car_status = in.byte() % 4 == 0 ? 0 : -1;
        car.collisions_on = in.byte() % 2;
        car.surface_value = {in.u16(), in.u16(), in.u16(), in.u16()};
        car.surface_id = {in.u16(), in.u16(), in.u16(), in.u16()};
        car.corner_force[s % 4] = in.vec();
        car.bump_level = in.byte() % 5;

        player_race_state& player = player_race_states[s];
        player.race_position = static_cast<std::int8_t>(in.byte() % 10);
        player.race_distance = in.number();
        player.position = in.vec();
        player.served_position = static_cast<std::int8_t>(in.byte());
        player.drone_order = in.i16();
        player.path_index = in.byte() % 8 == 0 ? static_cast<std::int32_t>(in.u32()) : in.byte();

        drone_path_state& d = drone_path_states[s];
        // Mostly 0 to 255, which covers the 60 samples of a base table and indices beyond them;
        // one value in eight gives any 32-bit index.
        d.point_index = in.byte() % 8 == 0 ? static_cast<std::int32_t>(in.u32()) : in.byte();
        d.path_table = in.byte() % 8 == 0 ? in.i16() : static_cast<std::int16_t>(in.byte() % 8);
        d.assigned_table = in.byte() % 8 == 0 ? in.i16() : static_cast<std::int16_t>(in.byte() % 8);
        d.pending_row = in.byte() % 4 == 0 ? in.i16() : -1;
        drone_controls[s].throttle_level = static_cast<std::int32_t>(in.u32());
        drone_controls[s].previous_aim = in.vec();
        // The range 0 to 8 goes one past the eight slots, and the same car may be pushed more than
        // once.
        local_car_list.push(static_cast<std::int16_t>(in.byte() % 9));
    }
    path_choice_turn = in.i16();
    drone_path_candidates.count = static_cast<std::int16_t>(in.byte() % 10);
    for (auto& t : drone_path_candidates.tables) t = in.byte() % 4 == 0 ? in.i16() : static_cast<std::int16_t>(in.byte() % 8);
    for (auto& row : path_choice_weights)
        for (auto& entry : row)
            if (in.byte() % 8 == 0)
                for (float& w : entry.w) w = in.number();

    // Only this thread runs here, so the mutex is never contended; it is there because
    // assign_drone_targets takes one.
    static std::mutex game_mutex;
    std::int64_t now = 100000 + in.u16();
    // Most runs skip the preparation, so the steps also start from the arbitrary path states set
    // above.
    if (in.byte() % 8 == 0) prepare_drone_paths(now, in.byte() % 2 == 0);
    for (int step = 0; step < 4; ++step) {
        // A step adds 0 to 1020, so two steps may share the same time.
        now += in.byte() * 4;
        for (std::size_t s = 0; s < 8; ++s) follow_drone_path(car_states[s], now);
        assign_drone_targets(game_mutex, now);
        for (std::int32_t s = 0; s < 8; ++s) publish_car_pose(s, now);
    }
    for (std::size_t s = 0; s < 8; ++s) {
        const std::int32_t steer = drone_controls[s].steer;
        // This holds for every slot, stepped or not, because steer starts from the reset and is
        // never filled from the input. The trap ends the process, which the fuzzer reports as a
        // crash.
        if (steer < -4096 || steer > 4096) __builtin_trap();
        if (drone_controls[s].throttle_level < 0 || drone_controls[s].throttle_level > 4096) {
            // Only a car that was never stepped keeps its arbitrary integrator.
            if (car_states[s].player_slot == static_cast<std::int16_t>(s)) __builtin_trap();
        }
        // As with the throttle, the index was filled from the input, so it is only checked for a
        // car that carries its own slot number.
        if (!is_sample_index(drone_path_states[s].point_index) && car_states[s].player_slot == static_cast<std::int16_t>(s))
            __builtin_trap();
    }
    return 0;
}
