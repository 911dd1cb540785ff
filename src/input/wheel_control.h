#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tvl {

inline constexpr std::uint16_t vendor_fanatec = 0x0EB7;
inline constexpr std::uint16_t vendor_logitech = 0x046D;
inline constexpr std::uint16_t vendor_thrustmaster = 0x044F;

struct wheel_product {
    std::uint16_t vendor_id;
    std::uint16_t product_id;
    std::uint16_t min_degrees;
    std::uint16_t max_degrees;
    std::uint8_t range_access; // tested against the maker's mask before "range" is touched
};

// Known wheels and the rotation range their driver accepts.
std::span<const wheel_product> wheel_products();
const wheel_product* find_wheel_product(std::uint16_t vendor, std::uint16_t product);

// Rotation range of one wheel through its sysfs "range" attribute: records
// the range found, sets the one a profile asks for, and puts the first back.
class wheel_control {
public:
    static constexpr std::uint8_t has_range_file = 1;
    static constexpr std::uint8_t has_leds = 2;

    // joystick_path is what SDL reports for the device node (nullopt when SDL
    // has none, with path_error its error text). The device folder is only
    // used when it resolves to a folder under sysfs_root.
    wheel_control(std::uint16_t vendor, std::uint16_t product, std::optional<std::string> joystick_path,
                  std::string_view path_error, std::filesystem::path sysfs_root = "/sys");
    virtual ~wheel_control() = default;

    // Looks the product up, notes the "range" and "leds" files and records
    // the wheel's current range.
    void arrive();
    // Clamps to the product's limits and writes; false when the wheel's range
    // cannot be controlled or the write failed.
    bool set_range(std::uint16_t degrees);
    // The wheel's range now, 0 when unknown.
    std::uint16_t get_range();
    const wheel_product* product() const { return product_; }

    std::uint16_t vendor_id;
    std::uint16_t product_id;
    std::uint8_t flags = 0;
    std::uint16_t original_range = 0;
    std::uint16_t applied_range = 0;
    std::string_view tag;
    std::filesystem::path sysfs_path; // empty when the device folder was not found
    std::string last_error;

private:
    bool range_accessible() const;
    bool write_range(std::uint16_t degrees);
    std::uint16_t read_range();
    void log_step(std::string_view function, bool is_error, const std::string& message);

    std::uint8_t access_mask_;
    const wheel_product* product_ = nullptr;
};

// A wheel control for a known wheel maker, else null.
std::unique_ptr<wheel_control> make_wheel_control(std::uint16_t vendor, std::uint16_t product,
                                                  std::optional<std::string> joystick_path,
                                                  std::string_view path_error,
                                                  const std::filesystem::path& sysfs_root = "/sys");

} // namespace tvl
