/*
 * Runs wheel_control against a throwaway sysfs tree instead of the machine's own. Constructing a
 * control turns the /dev/input path into a folder below the given root, arrive() then looks at
 * what that folder holds and takes the original range, and set_range() comes after that and writes
 * back. The tests pin down which products may touch the range file, how a value is clamped and
 * laid out in bytes, and which paths are refused.
 */
#include "input/wheel_control.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tvl {
namespace {

namespace fs = std::filesystem;

// A sysfs tree with class/input/<node>/device/device linked to a device folder.
struct fake_sysfs {
    test::temp_folder root;
    fs::path device;

    // Makes no range file: a test that wants one calls set_range_text before arrive() reads it.
    explicit fake_sysfs(const char* node = "event7") {
        device = root / "devices" / "usb1" / "wheel";
        fs::create_directories(device);
        const fs::path link_folder = root / "class" / "input" / node / "device";
        fs::create_directories(link_folder);
        fs::create_directory_symlink(device, link_folder / "device");
    }
    void set_range_text(std::string_view text) const { test::write_text_file(device / "range", text); }
    // Reads in binary up to the end of the file, so NUL bytes stay in the string and the padding
    // can be compared.
    std::string range_bytes() const {
        std::ifstream in(device / "range", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST(wheel_control, finds_device_folder_and_original_range) {
    fake_sysfs sys;
    sys.set_range_text("540\n");
    fs::create_directory(sys.device / "leds");
    wheel_control w(vendor_logitech, 0xC24F, "/dev/input/event7", "", sys.root.path());
    // The control gets here through the symlink, so its path is compared with the resolved folder.
    EXPECT_EQ(w.sysfs_path, fs::canonical(sys.device));
    EXPECT_EQ(w.tag, "Logitech");
    w.arrive();
    // Compared as a whole, so a flag too many fails as well. The empty leds folder is enough for
    // has_leds.
    EXPECT_EQ(w.flags, wheel_control::has_range_file | wheel_control::has_leds);
    EXPECT_EQ(w.original_range, 540);
    EXPECT_EQ(w.get_range(), 540);
    EXPECT_TRUE(w.last_error.empty());
}

TEST(wheel_control, set_range_clamps_and_writes_eight_bytes) {
    fake_sysfs sys;
    sys.set_range_text("900\n");
    wheel_control w(vendor_logitech, 0xC24F, "/dev/input/event7", "", sys.root.path());
    w.arrive();
    struct range_case {
        std::uint16_t asked;
        std::uint16_t written;
    };
    // 1080 comes down to 900, 20 goes up to 40, and 720 passes unchanged.
    for (auto c : {range_case{1080, 900}, range_case{20, 40}, range_case{720, 720}}) {
        ASSERT_TRUE(w.set_range(c.asked));
        EXPECT_EQ(w.applied_range, c.written);
        const std::string text = std::to_string(c.written) + "\n";
        // The digits and newline sit at the front of eight zero bytes: 900 gives four bytes of
        // text and four NULs, 40 gives three and five.
        std::string expected(8, '\0');
        expected.replace(0, text.size(), text);
        EXPECT_EQ(sys.range_bytes(), expected);
    }
}

TEST(wheel_control, unreadable_ranges_fall_back_to_the_product_maximum) {
    // No newline, the numbers 1 and 0, no digits at all, and a text of nine bytes. None is taken
    // as a range, so each ends at 1080.
    for (const char* text : {"900", "1\n", "0\n", "abc\n", "12345678\n"}) {
        fake_sysfs sys;
        sys.set_range_text(text);
        wheel_control w(vendor_thrustmaster, 0xB677, "/dev/input/event7", "", sys.root.path());
        w.arrive();
        EXPECT_EQ(w.original_range, 1080) << text;
    }
    fake_sysfs sys;
    sys.set_range_text("900");
    wheel_control w(vendor_thrustmaster, 0xB677, "/dev/input/event7", "", sys.root.path());
    w.arrive();
    // A missing newline counts as a failed read, which last_error reports although a range was
    // still filled in.
    EXPECT_NE(w.last_error.find("Failed to read from device file"), std::string::npos) << w.last_error;
}

TEST(wheel_control, products_whose_access_bits_fail_the_mask_are_left_alone) {
    fake_sysfs sys;
    sys.set_range_text("900\n");
    // Logitech access 4 fails the mask 0x3.
    wheel_control w(vendor_logitech, 0xC260, "/dev/input/event7", "", sys.root.path());
    w.arrive();
    EXPECT_EQ(w.original_range, 900); // the maximum, not read
    EXPECT_FALSE(w.set_range(500));
    EXPECT_EQ(w.applied_range, 0);
    // Still the four bytes put there at the start; a write would have left eight.
    EXPECT_EQ(sys.range_bytes(), "900\n");
    // Fanatec's mask 0x7 lets access 4 through.
    fake_sysfs fan;
    fan.set_range_text("900\n");
    // 4 & 0x7 is 4, where 4 & 0x3 was 0, so this product may be written and 1000 is clamped to
    // 900.
    wheel_control f(vendor_fanatec, 0x0001, "/dev/input/event7", "", fan.root.path());
    f.arrive();
    EXPECT_TRUE(f.set_range(1000));
    EXPECT_EQ(f.applied_range, 900);
}

TEST(wheel_control, unknown_products_never_touch_range) {
    fake_sysfs sys;
    sys.set_range_text("900\n");
    // A known vendor is enough to get a control. An unlisted product leaves product() null and the
    // range 0, while an unknown vendor, tested last, gets no control at all.
    auto w = make_wheel_control(vendor_logitech, 0x1234, "/dev/input/event7", "", sys.root.path());
    ASSERT_NE(w, nullptr);
    w->arrive();
    EXPECT_EQ(w->product(), nullptr);
    EXPECT_EQ(w->original_range, 0);
    EXPECT_FALSE(w->set_range(500));
    EXPECT_EQ(sys.range_bytes(), "900\n");
    EXPECT_EQ(make_wheel_control(0x1234, 0xC24F, "/dev/input/event7", "", sys.root.path()), nullptr);
}

TEST(wheel_control, paths_outside_the_sysfs_root_are_not_used) {
    fake_sysfs sys;
    // A node that climbs out of the tree through "..".
    test::temp_folder elsewhere;
    // Has the same device/device ending as a real node, so a path that did climb out would find a
    // range file here.
    fs::create_directories(elsewhere / "device" / "device");
    test::write_text_file(elsewhere / "device" / "device" / "range", "900\n");
    const std::string climbing = "/dev/../../../../../../../../.." + elsewhere.path().string();
    struct path_case {
        std::optional<std::string> path;
    };
    // A path that climbs out, one not below /dev, a node the tree does not have, and no path at
    // all. Each must leave sysfs_path empty, after which arrive() and set_range() find nothing to
    // work on.
    for (const auto& c : {path_case{climbing}, path_case{"/tmp/not-a-dev-node"}, path_case{"/dev/input/event99"},
                          path_case{std::nullopt}}) {
        wheel_control w(vendor_logitech, 0xC24F, c.path, "no path", sys.root.path());
        EXPECT_TRUE(w.sysfs_path.empty()) << c.path.value_or("null");
        w.arrive();
        EXPECT_EQ(w.flags, 0);
        EXPECT_FALSE(w.set_range(500));
    }
    EXPECT_EQ(test::read_text_file(elsewhere / "device" / "device" / "range"), "900\n");
    wheel_control missing(vendor_logitech, 0xC24F, std::nullopt, "no path", sys.root.path());
    // The fourth constructor argument supplies the reason at the end of the message.
    EXPECT_EQ(missing.last_error, "Error: Failed to get path for device: no path");
}

TEST(wheel_control, product_table_rows) {
    const wheel_product* p = find_wheel_product(vendor_fanatec, 0x0006);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->max_degrees, 2520);
    EXPECT_EQ(wheel_products().size(), 35u);
    // 0xC24F is listed for Logitech, so this shows that the lookup needs vendor and product to
    // match together.
    EXPECT_EQ(find_wheel_product(vendor_thrustmaster, 0xC24F), nullptr);
}

} // namespace
} // namespace tvl
