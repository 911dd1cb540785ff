#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <vulkan/vulkan.hpp>

namespace tvl {

class vulkan_device;

// Pipelines compiled in one run are kept for the next in a file below the
// user's cache folder, so a warm start compiles nothing.

// Which driver and device wrote a cache: its header names them, and data of
// another driver or device is of no use (and must never reach the driver).
struct pipeline_cache_owner {
    std::uint32_t vendor_id = 0;
    std::uint32_t device_id = 0;
    std::array<std::uint8_t, VK_UUID_SIZE> uuid{};
};
pipeline_cache_owner pipeline_cache_owner_of(const vk::PhysicalDeviceProperties& properties);

// A larger cache file is taken for damaged and never read.
inline constexpr std::uintmax_t max_pipeline_cache_bytes = 64u << 20;

// Empty when `bytes` are a cache the driver may be handed: at least a whole
// header of version one, within the size limit, written by `owner`;
// otherwise why not.
std::string check_pipeline_cache_data(std::span<const std::byte> bytes, const pipeline_cache_owner& owner);

// The cache file's place: "pipelines.bin" in XDG_CACHE_HOME/Tarvolt, else
// ~/.cache/Tarvolt. Creates nothing.
std::filesystem::path pipeline_cache_path();

// The bytes of the cache file at `path` when it is one of `owner`'s; nothing
// when it is missing (a first start) or, with a warning naming the file,
// when it cannot be read, is too large, or fails the header check.
std::vector<std::byte> read_pipeline_cache_file(const std::filesystem::path& path, const pipeline_cache_owner& owner);

// Gives `device` a pipeline cache seeded from the file at `path` and
// remembers the path, so the cache is written back there when the device is
// released. A file the driver refuses is dropped with a warning and an empty
// cache is used; when not even an empty cache can be made, pipelines are
// built without one.
void open_pipeline_cache(vulkan_device& device, const std::filesystem::path& path);

// Writes the cache's data to `path` through the atomic writer, creating the
// folder. Failures are logged, never thrown: the cache only saves time.
void save_pipeline_cache(vk::Device device, vk::PipelineCache cache, const std::filesystem::path& path) noexcept;

}  // namespace tvl
