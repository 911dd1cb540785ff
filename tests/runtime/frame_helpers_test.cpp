/*
 * Runs the frame helpers on known values of the globals they read and compares what they return or
 * write back. The lamp tests build a lamp_rig, which points lamp_input_manager at its own manager
 * with one counting LED device, sets the blink phase through the race timer, calls set_lamps and
 * then looks at cabinet_lamps and the device's record. A lamp's state carries over from one
 * set_lamps call to the next, so the order of the steps matters. The globals outlive a test, so
 * screen_size, the road markers and the lamp state are cleared afterwards.
 */
#include <cmath>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "input/input_device.h"
#include "input/input_manager.h"
#include "runtime/camera_state.h"
#include "runtime/frame_helpers.h"
#include "runtime/game_clock.h"
#include "runtime/overlay_quads.h"
#include "runtime/race_globals.h"
#include "runtime/screen_size.h"

namespace tvl {
namespace {

TEST(frame_helpers, race_times_read_minutes_seconds_and_thousandths)
{
    struct row {
        std::int64_t ms;
        std::string text;
    };
    // 83456 ms is 60000 + 23456, hence 1'23"456. Minutes are not padded, seconds and thousandths
    // are. Times past 99'59"999 stay at that text and negative ones read as zero.
    for (const row& r : {row{83456, "1'23\"456"}, row{654321, "10'54\"321"}, row{600000, "10'00\"000"},
                         row{59999, "0'59\"999"}, row{0, "0'00\"000"}, row{5999999, "99'59\"999"},
                         row{9999999, "99'59\"999"}, row{-5, "0'00\"000"}}) {
        EXPECT_EQ(std::string(format_race_time(r.ms).data()), r.text) << r.ms;
    }
}

TEST(frame_helpers, the_camera_projection_widens_only_the_horizontal_field)
{
    struct row {
        float width, height;
    };
    for (const row& r : {row{640, 480}, row{1920, 1080}, row{2560, 1080}}) {
        screen_size = {r.width, r.height};
        projection_state p;
        // Set to values the call must replace in each round; otherwise a light left over from the
        // round before would pass the checks.
        light.direction = {1, 0, 0};
        light.in_view_space = false;
        setup_camera_projection(p);
        // 640 x 480 gives 4/3 x 0.75 = 1, so 2 x atan(1) is 90 degrees; 1920 x 1080 gives 1.3333
        // and about 106.3 degrees. The vertical field stays 2 x atan(0.75) for all three sizes.
        const double horizontal = 2.0 * std::atan(static_cast<double>(r.width) / r.height * 0.7499999908297853);
        EXPECT_FLOAT_EQ(p.field_of_view, 1.5707964f);
        EXPECT_FLOAT_EQ(p.horizontal_fov, static_cast<float>(horizontal));
        EXPECT_FLOAT_EQ(p.vertical_fov, 1.2870022f);
        EXPECT_FLOAT_EQ(p.tan_half_vertical, 0.75f);
        EXPECT_FLOAT_EQ(p.inv_tan_half_vertical, 1.0f / 0.75f);
        EXPECT_FLOAT_EQ(p.tan_half_horizontal, static_cast<float>(std::tan(horizontal / 2.0)));
        EXPECT_FLOAT_EQ(p.cos_half_horizontal, static_cast<float>(std::cos(horizontal / 2.0)));
        EXPECT_FLOAT_EQ(p.focal_x, p.inv_tan_half_horizontal * r.width / 2.0f);
        // 1080 / 2 / 0.75 = 720 pixels at both 1080-line sizes: the width plays no part here.
        EXPECT_FLOAT_EQ(p.focal_y, r.height / 2.0f / 0.75f);
        EXPECT_FLOAT_EQ(p.near_plane, 0.3f);
        EXPECT_FLOAT_EQ(p.half_width, r.width / 2.0f);
        EXPECT_EQ(light.direction, (std::array<float, 3>{0.57735026f, -0.57735026f, 0.57735026f}));
        EXPECT_TRUE(light.in_view_space);
        EXPECT_EQ(overlay_window.width, r.width);
        EXPECT_EQ(overlay_window.height, r.height);
    }
    // On 4:3 the horizontal field is the 90 degrees of the setting and the
    // vertical one 2 x atan(0.75): pixels come out square.
    screen_size = {800, 600};
    projection_state p;
    setup_camera_projection(p);
    EXPECT_FLOAT_EQ(p.horizontal_fov, 1.5707964f);
    EXPECT_FLOAT_EQ(p.focal_x, p.focal_y);
    screen_size = {};
}

TEST(frame_helpers, the_largest_road_marker)
{
    road_markers.fill(-7);
    road_markers[13] = 412;
    // The smaller candidate comes first in the array, so stopping at the first marker above the
    // fill value would give 411.
    road_markers[2] = 411;
    EXPECT_EQ(max_road_marker(), 412);
    // With every marker negative, a search that started its maximum at 0 would return 0 instead of
    // -3.
    road_markers.fill(-3);
    EXPECT_EQ(max_road_marker(), -3);
    road_markers.fill(0);
}

// A device that counts its LED changes.
class led_device final : public input_device {
public:
    explicit led_device(device_profile_store profiles) : input_device(profiles, "LED", 7, device_type::gamecontroller_unknown, 0) {}
    void open() override {}
    void close(bool) override {}
    void identify() override {}
    void apply_profile() override {}
    void set_led(std::uint8_t r, std::uint8_t g, std::uint8_t b) override
    {
        // The count tells a repeated call with the same colour from no call at all, which `last`
        // alone could not.
        ++calls;
        last = {r, g, b};
    }
    int calls = 0;
    std::array<std::uint8_t, 3> last{};
};

struct lamp_rig {
    lamp_rig()
    {
        auto owned = std::make_unique<led_device>(device_profile_store{joysticks, gamepads, keyboard});
        // Taken before the move below, which leaves `owned` null. The manager owns the device from
        // then on.
        device = owned.get();
        manager.add_device(std::move(owned));
        lamp_input_manager = &manager;
        cabinet_lamps = 0;
        // A timer in its unlit half: 8000 + start - skip - now has bit 8 clear.
        race_globals.timer.duration_ms = 8000;
        race_globals.timer.skip_ms = 0;
        set_phase(0);
    }
    // Runs before the members are destroyed, so the global pointer never refers to a dead manager.
    ~lamp_rig() { lamp_input_manager = nullptr; cabinet_lamps = 0; }
    // The blink phase value 8000 + start - skip - now becomes `phase`.
    void set_phase(std::int64_t phase)
    {
        // Solves the phase formula for the start, relying on the duration of 8000 and the skip of
        // 0 set in the constructor. With now at 65536, phase 256 gives a start of 57792, and 8000
        // + 57792 - 0 - 65536 is 256 again.
        race_globals.timer.start_ms = phase - 8000 + game_time().now_ms.load();
    }

    joystick_profile_map joysticks;
    gamepad_profile_map gamepads;
    keyboard_profile keyboard = init_keyboard_profile();
    std::mutex game_mutex;
    // Declared after the profiles and the mutex because members are built in declaration order and
    // destroyed in reverse.
    input_manager manager{{joysticks, gamepads, keyboard}, game_mutex};
    led_device* device = nullptr;
};

TEST(frame_helpers, lamps_follow_held_controls_and_the_timer_blink)
{
    lamp_rig rig;
    constexpr std::uint64_t start_lamp = 0x10;
    // Unlit half, nothing held: stays out.
    set_lamps(start_lamp, 1u << 10);
    EXPECT_EQ(cabinet_lamps, 0u);
    // Lit half of the blink (bit 8 of the phase).
    rig.set_phase(256);
    set_lamps(start_lamp, 1u << 10);
    EXPECT_EQ(cabinet_lamps, start_lamp);
    // Back in the unlit half but the control held: stays lit.
    rig.set_phase(512);
    rig.manager.game_inputs.held = 1u << 10;
    set_lamps(start_lamp, 1u << 10);
    EXPECT_EQ(cabinet_lamps, start_lamp);
    // The phase is left alone: letting go of the control is what puts the lamp out.
    rig.manager.game_inputs.held = 0;
    set_lamps(start_lamp, 1u << 10);
    EXPECT_EQ(cabinet_lamps, 0u);
    EXPECT_EQ(rig.device->calls, 0);  // no LED bit
}

TEST(frame_helpers, the_led_lamp_lights_gamepads_once_per_change)
{
    lamp_rig rig;
    rig.set_phase(256);
    // A control mask of 0 matches no held control, which leaves the blink alone to drive the LED.
    set_lamps(lamp_gamepad_led, 0);
    EXPECT_EQ(rig.device->calls, 1);
    EXPECT_EQ(rig.device->last, (std::array<std::uint8_t, 3>{32, 16, 0}));
    set_lamps(lamp_gamepad_led, 0);  // already lit: no second call
    EXPECT_EQ(rig.device->calls, 1);
    // Going dark is a change too: it sends black once, and the repeat below sends nothing.
    rig.set_phase(0);
    set_lamps(lamp_gamepad_led, 0);
    EXPECT_EQ(rig.device->calls, 2);
    EXPECT_EQ(rig.device->last, (std::array<std::uint8_t, 3>{0, 0, 0}));
    set_lamps(lamp_gamepad_led, 0);
    EXPECT_EQ(rig.device->calls, 2);
}

}  // namespace
}  // namespace tvl
