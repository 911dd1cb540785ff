// The car physics' fixed-point pieces bit for bit, and the tyre model within
// 1e-4, against physics_reference.py.
#include <bit>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "runtime/car_physics/car_pose.h"
#include "runtime/car_physics/engine_torque.h"
#include "runtime/car_physics/tire_force.h"
#include "runtime/car_physics/wheel_frames.h"
#include "support/temp_folder.h"
#include "support/test_paths.h"

namespace tvl {
namespace {

// The script runs on the first call and later calls share its folder, which is static so that the
// files outlive the test that asked first. If the script fails, the throw leaves `written`
// uninitialised, so the next test to call this runs it again and fails by itself.
const std::filesystem::path& reference_cases() {
    static test::temp_folder folder;
    static const bool written = [] {
        const std::string command =
            fmt::format("python3 '{}/tests/runtime/car_physics/physics_reference.py' write '{}'", tvl::test::source_dir().string(),
                        folder.path().string());
        if (std::system(command.c_str()) != 0) throw std::runtime_error("the physics reference failed: " + command);
        return true;
    }();
    (void)written;
    return folder.path();
}

// A file that cannot be opened gives an empty list, not an error. Callers therefore check the
// number of lines, since a loop over none would pass without testing anything.
std::vector<std::string> lines_of(const char* name) {
    std::ifstream in(reference_cases() / name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// Floats are stored as hexadecimal bit patterns, 3f800000 for 1.0, so no decimal rounding gets
// between the reference and the test. The stream goes back to decimal because plain integers can
// follow on the same line.
float read_bits(std::istream& in) {
    std::uint32_t b = 0;
    in >> std::hex >> b >> std::dec;
    return std::bit_cast<float>(b);
}

engine_torque_table reference_table() {
    engine_torque_table t{};
    const auto rows = lines_of("torque_table.txt");
    EXPECT_EQ(rows.size(), 10u);
    // The second bound keeps a longer file from writing past the table. A missing row stays zero,
    // and the count check above has then already failed the test.
    for (std::size_t r = 0; r < rows.size() && r < 10; ++r) {
        std::istringstream in(rows[r]);
        for (auto& v : t[r]) in >> v;
    }
    return t;
}

TEST(car_physics_reference, engine_torque_matches_the_model_on_the_grid) {
    const engine_torque_table table = reference_table();
    const auto cases = lines_of("engine_torque.txt");
    ASSERT_GT(cases.size(), 5000u);
    int mismatches = 0;
    for (const std::string& line : cases) {
        std::istringstream in(line);
        int game = 0, step = 0, rpm = 0, load = 0, ignition = 0, starter = 0, expected = 0;
        in >> game >> step >> rpm >> load >> ignition >> starter >> expected;
        ASSERT_TRUE(in) << line;
        // Game 1 is asked through the lookup that takes the ignition and starter flags; the other
        // game's interpolation takes neither.
        const std::int32_t got = game == 1 ? engine_torque_lookup(step, rpm, load, ignition != 0, starter != 0, table)
                                           : interpolate_engine_torque(step, rpm, load, table);
        // Counts each mismatch but prints only the first nine, so a broken table does not bury the
        // log under thousands of lines.
        if (got != expected && ++mismatches < 10) ADD_FAILURE() << line << " gave " << got;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(car_physics_reference, wheel_frames_of_both_games_match_bit_for_bit) {
    const auto cases = lines_of("wheel_frames.txt");
    ASSERT_EQ(cases.size(), 400u);
    for (const std::string& line : cases) {
        std::istringstream in(line);
        int game = 0;
        in >> game;
        orientation_block o;
        for (auto& v : o.fixed) in >> v;
        // The fixed-point entries have 16384 as 1.0, so 8192 becomes 0.5. The float matrix is
        // derived from them and not read, which keeps the two forms of the orientation in
        // agreement.
        for (std::size_t k = 0; k < 9; ++k) o.matrix[k] = static_cast<float>(o.fixed[k] / 16384.0);
        // Only the third column of the surface frame is given; its other entries stay zero for
        // both games.
        surface_record surface{};
        in >> surface.fixed[2] >> surface.fixed[5] >> surface.fixed[8];
        const float steer = read_bits(in);
        vector3 velocity, ang_vel, offset, ground;
        for (float& v : velocity) v = read_bits(in);
        for (float& v : ang_vel) v = read_bits(in);
        for (float& v : offset) v = read_bits(in);
        for (float& v : ground) v = read_bits(in);
        std::array<std::int16_t, 9> expected{};
        for (auto& v : expected) in >> v;
        vector3 expected_velocity;
        for (float& v : expected_velocity) v = read_bits(in);
        ASSERT_TRUE(in) << line;

        orientation_block frame;
        vector3 contact{};
        // Both functions get the same case with their arguments in a different order, and only the
        // second takes the ground velocity.
        if (game == 1)
            compute_wheel_frame(o, surface, frame, contact, velocity, ang_vel, offset, steer);
        else
            vennix_compute_wheel_frame(velocity, ang_vel, offset, o, surface, frame, steer, contact, ground);
        ASSERT_EQ(frame.fixed, expected) << line;
        for (std::size_t k = 0; k < 9; ++k) ASSERT_EQ(frame.matrix[k], static_cast<float>(expected[k] / 16384.0));
        // The frame must match exactly, but the velocity may differ by a tolerance that grows with
        // it: 0.0101 at an expected 100, and 0.0001 at 0.
        for (std::size_t a = 0; a < 3; ++a)
            EXPECT_NEAR(contact[a], expected_velocity[a], 1e-4f * (1.0f + std::fabs(expected_velocity[a]))) << line;
    }
}

TEST(car_physics_reference, tyre_forces_follow_the_double_model) {
    const auto cases = lines_of("tyre.txt");
    ASSERT_GT(cases.size(), 300u);
    std::size_t index = 0;
    for (const std::string& line : cases) {
        std::istringstream in(line);
        float f[17];
        for (float& v : f) v = read_bits(in);
        double fx = 0, fy = 0, spin = 0, deflection = 0;
        int state = 0;
        in >> fx >> fy >> spin >> deflection >> state;
        ASSERT_TRUE(in) << line;

        car_state car{};
        car.mass = f[0];
        car.dt = f[1];
        // The row's order is not the structure's order, and f[4] is used twice: here and as the
        // wheel's inverse inertia below.
        const axle_parameters axle{f[2], f[5], f[6], 0.0f, f[3], f[4]};
        wheel_block w{};
        w.inv_inertia = f[4];
        w.cornering_ratio = f[7];
        w.slide_limit = f[8];
        w.lateral_quadratic = f[9];
        w.lateral_cubic = f[10];
        w.lateral_deflection = f[11];
        w.spin_rate = f[12];
        const vector3 v{f[13], f[14], 0.0f};
        // Starting at -1 and not 0 makes a case that expects no force fail if the function leaves
        // an output unwritten.
        float lateral = -1.0f, longitudinal = -1.0f;
        compute_tire_force(car, v, axle, w, lateral, longitudinal, f[15], f[16]);

        // The fixed part keeps the comparison usable near zero, where a purely relative one would
        // allow nothing: 0 may be off by 0.001, 960 by 0.097.
        const auto near = [](double got, double want) { return std::fabs(got - want) <= 1e-4 * std::fabs(want) + 1e-3; };
        EXPECT_EQ(w.slip_state, state) << "case " << index << ": " << line;
        EXPECT_PRED2(near, longitudinal, fx) << "case " << index;
        EXPECT_PRED2(near, lateral, fy) << "case " << index;
        EXPECT_PRED2(near, w.spin_rate, spin) << "case " << index;
        EXPECT_PRED2(near, w.lateral_deflection, deflection) << "case " << index;
        ++index;
    }
}

TEST(car_physics_reference, named_tyre_cases) {
    // The first lines of tyre.txt: a locked wheel, unloaded spins, fast rolling.
    const auto cases = lines_of("tyre.txt");
    ASSERT_GE(cases.size(), 6u);
    struct result {
        float fx = 0.0f, fy = 0.0f;
        wheel_block w{};
    };
    // Runs one row by its position in the file, so these tests depend on the order in which the
    // reference writes its first rows. Unlike the sweep above, it leaves the lateral deflection at
    // zero.
    const auto run = [&](std::size_t i) {
        std::istringstream in(cases[i]);
        float f[17];
        for (float& v : f) v = read_bits(in);
        car_state car{};
        car.mass = f[0];
        car.dt = f[1];
        const axle_parameters axle{f[2], f[5], f[6], 0.0f, f[3], f[4]};
        result r;
        r.w.inv_inertia = f[4];
        r.w.cornering_ratio = f[7];
        r.w.slide_limit = f[8];
        r.w.lateral_quadratic = f[9];
        r.w.lateral_cubic = f[10];
        r.w.spin_rate = f[12];
        compute_tire_force(car, {f[13], f[14], 0.0f}, axle, r.w, r.fy, r.fx, f[15], f[16]);
        return r;
    };
    const result locked = run(0);
    // With mu 1.2 and a load of 800 the force is -960, against the direction of travel.
    EXPECT_FLOAT_EQ(locked.fx, -1.2f * 800.0f);  // Fx = -mu L
    EXPECT_EQ(locked.fy, 0.0f);
    EXPECT_EQ(locked.w.slip_state, tire_slip::brake_sliding);

    const result unloaded = run(1);
    EXPECT_EQ(unloaded.fx, 0.0f);
    EXPECT_EQ(unloaded.fy, 0.0f);
    EXPECT_GT(unloaded.w.spin_rate, 0.0f);  // spun up by its torque alone
    EXPECT_EQ(unloaded.w.slip_state, tire_slip::unloaded);

    // At 600 ft/s, -3 ft/s sideways leans the tyre like -3 / 400, at
    // -500 ft/s 4 ft/s like 4 / 400: gripping, pushed back the other way.
    const result fast = run(4);
    // The remainder compares only the last two digits of the state; the sweep above checks the
    // full value.
    EXPECT_EQ(fast.w.slip_state % 100, tire_slip::grip_left);
    EXPECT_GT(fast.fy, 0.0f);
    const result reversing = run(5);
    EXPECT_EQ(reversing.w.slip_state % 100, tire_slip::grip_right);
    EXPECT_LT(reversing.fy, 0.0f);
}

TEST(car_physics_reference, tachometer_and_surface_packing_match) {
    const auto cases = lines_of("gauges.txt");
    ASSERT_EQ(cases.size(), 200u);
    for (const std::string& line : cases) {
        std::istringstream in(line);
        const float speed = read_bits(in);
        int tach = 0;
        in >> tach;
        const float entry = read_bits(in);
        int packed = 0;
        in >> packed;
        ASSERT_TRUE(in);
        // The speed is widened to double before it is scaled, and the product is then saturated to
        // 16 bits; doing the scaling in float could round to a different integer.
        EXPECT_EQ(saturate_int16(static_cast<double>(speed) * 9.549296585513721 * 0.9), tach) << line;
        surface_record s{};
        // With the same value in all entries, one packed number from the reference serves for both
        // the middle entry and the separate normal_z.
        s.frame.fill(entry);
        pack_surface_frame(s);
        EXPECT_EQ(s.fixed[4], packed) << line;
        EXPECT_EQ(s.normal_z, packed) << line;
    }
}

}  // namespace
}  // namespace tvl
