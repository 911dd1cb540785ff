/*
 * Controls a wheel's rotation range through the sysfs "range" attribute of its device folder.
 * Construction picks the maker and resolves the joystick's device node to a folder below the sysfs
 * root, leaving the path empty on failure. arrive() must run next: it looks up the product, sets
 * the file flags and records the starting range, and until then set_range() refuses and
 * get_range() returns 0. Stream failures are caught in the private read and write helpers, which
 * turn them into 0 or false and keep the text in last_error.
 */
#include "input/wheel_control.h"

#include <fmt/format.h>
#include <fmt/std.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>

namespace tvl {

namespace {

// Columns are vendor, product, minimum degrees, maximum degrees and access bits. A row whose
// access bits are 0 is recognised as a product, but its range file is neither read nor written.
constexpr std::array<wheel_product, 35> products{{
    {vendor_fanatec, 0x0001, 90, 900, 5},
    {vendor_fanatec, 0x0004, 90, 900, 5},
    {vendor_fanatec, 0x0005, 90, 1080, 2},
    {vendor_fanatec, 0x0006, 90, 2520, 2},
    {vendor_fanatec, 0x0007, 90, 2520, 2},
    {vendor_fanatec, 0x0011, 90, 900, 1},
    {vendor_fanatec, 0x0020, 90, 2520, 2},
    {vendor_fanatec, 0x0197, 90, 0, 0},
    {vendor_fanatec, 0x038E, 90, 0, 0},
    {vendor_fanatec, 0x0E03, 90, 1080, 2},
    {vendor_logitech, 0xC24F, 40, 900, 5},
    {vendor_logitech, 0xC260, 40, 900, 4},
    {vendor_logitech, 0xC262, 40, 900, 4},
    {vendor_logitech, 0xC266, 40, 900, 5},
    {vendor_logitech, 0xC267, 40, 900, 5},
    {vendor_logitech, 0xC268, 40, 1080, 4},
    {vendor_logitech, 0xC269, 40, 1080, 4},
    {vendor_logitech, 0xC26D, 40, 900, 4},
    {vendor_logitech, 0xC26E, 40, 900, 4},
    {vendor_logitech, 0xC272, 40, 1080, 4},
    {vendor_logitech, 0xC298, 40, 900, 6},
    {vendor_logitech, 0xC299, 40, 900, 5},
    {vendor_logitech, 0xC29A, 40, 900, 5},
    {vendor_logitech, 0xC29B, 40, 900, 5},
    {vendor_thrustmaster, 0xB65E, 0, 0, 0},
    {vendor_thrustmaster, 0xB664, 140, 900, 1},
    {vendor_thrustmaster, 0xB669, 140, 900, 1},
    {vendor_thrustmaster, 0xB66D, 40, 1080, 1},
    {vendor_thrustmaster, 0xB66E, 40, 1080, 1},
    {vendor_thrustmaster, 0xB66F, 40, 1080, 1},
    {vendor_thrustmaster, 0xB677, 270, 1080, 2},
    {vendor_thrustmaster, 0xB67F, 270, 900, 2},
    {vendor_thrustmaster, 0xB691, 140, 1080, 1},
    {vendor_thrustmaster, 0xB692, 140, 1080, 1},
    {vendor_thrustmaster, 0xB696, 140, 900, 1},
}};

struct wheel_maker {
    std::uint16_t vendor;
    std::string_view tag;
    // ANDed with a product's range_access; a zero result blocks both reading and writing. With
    // mask 0x3, access 5 gives 1 and passes, while access 4 gives 0 and is refused.
    std::uint8_t access_mask;
};
constexpr std::array<wheel_maker, 3> makers{{
    {vendor_fanatec, "Fanatec", 0x7},
    {vendor_logitech, "Logitech", 0x3},
    {vendor_thrustmaster, "Thrustmaster", 0x3},
}};

const wheel_maker* find_maker(std::uint16_t vendor) {
    for (const auto& m : makers) {
        if (m.vendor == vendor) {
            return &m;
        }
    }
    return nullptr;
}

// Compares whole path components, so /sysother is not within /sys although the text shares a
// prefix. A path equal to root counts as within. Both paths should be canonical, since ".." is not
// resolved here.
bool is_within(const std::filesystem::path& path, const std::filesystem::path& root) {
    auto [root_end, path_it] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return root_end == root.end();
}

} // namespace

std::span<const wheel_product> wheel_products() { return products; }

const wheel_product* find_wheel_product(std::uint16_t vendor, std::uint16_t product) {
    for (const auto& p : products) {
        if (p.vendor_id == vendor && p.product_id == product) {
            return &p;
        }
    }
    return nullptr;
}

wheel_control::wheel_control(std::uint16_t vendor, std::uint16_t product, std::optional<std::string> joystick_path,
                             std::string_view path_error, std::filesystem::path sysfs_root)
    : vendor_id(vendor), product_id(product) {
    const wheel_maker* maker = find_maker(vendor);
    // Set before the first log_step() call, which prints it. The view stays valid because it
    // points at string literals.
    tag = maker != nullptr ? maker->tag : std::string_view("Unknown");
    access_mask_ = maker != nullptr ? maker->access_mask : 0;

    if (!joystick_path) {
        log_step("JoystickPath", true, fmt::format("Error: Failed to get path for device: {}", path_error));
        return;
    }
    constexpr std::string_view dev_prefix = "/dev/";
    std::error_code ec;
    if (joystick_path->starts_with(dev_prefix)) {
        // /dev/input/eventN -> <sysfs>/class/input/eventN/device/device
        const std::filesystem::path candidate =
            sysfs_root / "class" / joystick_path->substr(dev_prefix.size()) / "device" / "device";
        if (std::filesystem::exists(candidate, ec)) {
            const auto canonical = std::filesystem::canonical(candidate, ec);
            // This call resets ec, so a failure of the previous one survives only as an empty
            // path, which the is_directory test below rejects.
            const auto root = std::filesystem::canonical(sysfs_root, ec);
            // A node name that climbs out of sysfs must not lead the writes elsewhere.
            if (!ec && std::filesystem::is_directory(canonical, ec) && is_within(canonical, root)) {
                sysfs_path = canonical;
                return;
            }
        }
    }
    spdlog::error("{} Wheel Control: Failed to determine device's sysfs path for advanced controls", tag);
}

// Call once, before any set_range(): a later call would read back the applied range and record it
// as the original.
void wheel_control::arrive() {
    product_ = find_wheel_product(vendor_id, product_id);
    std::error_code ec;
    if (!sysfs_path.empty()) {
        if (std::filesystem::exists(sysfs_path / "range", ec)) {
            flags |= has_range_file;
        }
        if (vendor_id == vendor_logitech && std::filesystem::is_directory(sysfs_path / "leds", ec)) {
            flags |= has_leds;
        }
    }
    if (product_ != nullptr && (flags & has_range_file)) {
        // A product that the mask blocks is not read and counts as 0. Readings of 0 and 1 are not
        // taken as real ranges, so the product's maximum stands in, for example 900 for a Logitech
        // 0xC260. If that maximum is 0 too, original_range stays 0, meaning unknown.
        const std::uint16_t found = range_accessible() ? read_range() : 0;
        original_range = (found == 0 || found == 1) ? product_->max_degrees : found;
    }
    if (original_range != 0) {
        log_step("Initialize", false, fmt::format("Original range determined to be {}", original_range));
    }
}

bool wheel_control::range_accessible() const {
    return product_ != nullptr && (product_->range_access & access_mask_) != 0;
}

bool wheel_control::set_range(std::uint16_t degrees) {
    if (product_ == nullptr || !(flags & has_range_file)) {
        return false;
    }
    // With limits 40 to 900, a request for 1200 becomes 900 and one for 20 becomes 40.
    std::uint16_t clamped = degrees;
    if (clamped < product_->min_degrees) {
        clamped = product_->min_degrees;
    } else if (clamped > product_->max_degrees) {
        clamped = product_->max_degrees;
    }
    applied_range = clamped;
    if (range_accessible() && write_range(clamped)) {
        return true;
    }
    // A refused or failed write leaves 0 here, so a nonzero applied_range means the last attempt
    // that got past the first check succeeded.
    applied_range = 0;
    return false;
}

std::uint16_t wheel_control::get_range() {
    if (!range_accessible() || !(flags & has_range_file)) {
        return 0;
    }
    return read_range();
}

bool wheel_control::write_range(std::uint16_t degrees) {
    try {
        std::array<char, 8> text{};
        // The longest text, "65535" with newline and terminator, takes 7 of the 8 bytes.
        std::snprintf(text.data(), text.size(), "%hu\n", degrees);
        std::ofstream out;
        // Enabled before open, so that a failed open, write or close throws and ends in the
        // handler below.
        out.exceptions(std::ios::badbit | std::ios::failbit | std::ios::eofbit);
        out.open(sysfs_path / "range", std::ios::binary);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closed explicitly because buffered data may reach the file only now; the destructor
        // would swallow a failure and success would already be logged.
        out.close();
        log_step("SetRange", false, fmt::format("Success: Range set to {} degrees via sysfs.", degrees));
        return true;
    } catch (const std::exception& e) {
        log_step("SetRange", true, fmt::format("Error: Failed to write to device file: {}", e.what()));
        return false;
    }
}

std::uint16_t wheel_control::read_range() {
    try {
        std::ifstream in;
        in.exceptions(std::ios::badbit | std::ios::failbit | std::ios::eofbit);
        in.open(sysfs_path / "range", std::ios::binary);
        // Up to 7 characters, and the newline must be there.
        std::array<char, 8> text{};
        in.getline(text.data(), static_cast<std::streamsize>(text.size()));
        // Text without a leading number makes stoi throw, which gives 0, the same result as an
        // unreadable file.
        return static_cast<std::uint16_t>(std::stoi(text.data()));
    } catch (const std::exception& e) {
        log_step("GetRange", true, fmt::format("Error: Failed to read from device file: {}", e.what()));
        return 0;
    }
}

void wheel_control::log_step(std::string_view function, bool is_error, const std::string& message) {
    if (is_error) {
        // Keeps the latest error only; a later success does not clear it.
        last_error = message;
    }
    spdlog::info("{} Wheel Control: {} - {}", tag, function, message);
}

std::unique_ptr<wheel_control> make_wheel_control(std::uint16_t vendor, std::uint16_t product,
                                                  std::optional<std::string> joystick_path,
                                                  std::string_view path_error,
                                                  const std::filesystem::path& sysfs_root) {
    // Only the maker is checked. An unlisted product of a known maker still gets an object, but
    // its product() stays null after arrive() and set_range() returns false.
    if (find_maker(vendor) == nullptr) {
        return nullptr;
    }
    return std::make_unique<wheel_control>(vendor, product, std::move(joystick_path), path_error, sysfs_root);
}

} // namespace tvl
