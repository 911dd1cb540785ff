/*
 * Keeps the driver's compiled pipelines in a file between runs. On opening, the file's bytes pass
 * size and header checks against the current device's properties before the driver receives them
 * as initial data, and each rejected step falls back to an empty cache instead of an error. On
 * saving, the driver's data is fetched again and replaces the file. Rejections travel as text: an
 * empty reason means the data passed, and anything else goes into the log.
 */
#include "render/pipeline_cache.h"

#include <cstring>
#include <fstream>
#include <system_error>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/atomic_file.h"
#include "base/user_folders.h"
#include "render/vulkan_device.h"

namespace fs = std::filesystem;

namespace tvl {

namespace {

// The header every driver writes first (version one): header length,
// version, vendor, device, cache UUID.
constexpr std::size_t cache_header_bytes = 16 + VK_UUID_SIZE;

// Does no bounds check, so the caller must first make sure that offset + 4 bytes exist. Copying,
// unlike a pointer cast, works at any alignment.
std::uint32_t word_at(std::span<const std::byte> bytes, std::size_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);  // the host's order, as the driver wrote it
    return value;
}

}  // namespace

pipeline_cache_owner pipeline_cache_owner_of(const vk::PhysicalDeviceProperties& properties) {
    pipeline_cache_owner owner;
    owner.vendor_id = properties.vendorID;
    owner.device_id = properties.deviceID;
    std::memcpy(owner.uuid.data(), properties.pipelineCacheUUID.data(), owner.uuid.size());
    return owner;
}

// The order matters: the first size test guarantees 32 bytes, which makes the fixed reads at
// offsets 0, 4, 8 and 12 and the UUID at 16 to 31 stay inside the data.
std::string check_pipeline_cache_data(std::span<const std::byte> bytes, const pipeline_cache_owner& owner) {
    if (bytes.size() < cache_header_bytes) return fmt::format("it is too short ({} bytes)", bytes.size());
    if (bytes.size() > max_pipeline_cache_bytes) return fmt::format("it is too large ({} bytes)", bytes.size());
    const std::uint32_t header_length = word_at(bytes, 0);
    // The stored length may exceed the 32 bytes known here but not the data itself: in a 5000-byte
    // file 32 passes, while 31 and 5001 are rejected.
    if (header_length < cache_header_bytes || header_length > bytes.size())
        return fmt::format("its header length {} does not fit", header_length);
    if (word_at(bytes, 4) != static_cast<std::uint32_t>(vk::PipelineCacheHeaderVersion::eOne))
        return fmt::format("its header version {} is unknown", word_at(bytes, 4));
    if (word_at(bytes, 8) != owner.vendor_id || word_at(bytes, 12) != owner.device_id)
        return "it was written for another graphics device";
    if (std::memcmp(bytes.data() + 16, owner.uuid.data(), owner.uuid.size()) != 0)
        return "it was written by another driver version";
    return {};
}

fs::path pipeline_cache_path() {
    return resolve_user_folder("XDG_CACHE_HOME", cache_folder_fallback) / "pipelines.bin";
}

std::vector<std::byte> read_pipeline_cache_file(const fs::path& path, const pipeline_cache_owner& owner) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) return {};
    // Gives the rejections below one exit: log the reason, then return the same empty vector a
    // missing file gives, so callers need only test for empty.
    auto ignore = [&](const std::string& reason) {
        spdlog::warn("Vulkan: Ignoring the pipeline cache file {}: {}", path.string(), reason);
        return std::vector<std::byte>{};
    };
    if (!fs::is_regular_file(status)) return ignore("it is not a file");
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return ignore(ec.message());
    // Checked before reading, so a huge file costs no memory.
    if (size > max_pipeline_cache_bytes) return ignore(fmt::format("it is too large ({} bytes)", size));

    std::vector<std::byte> bytes(static_cast<std::size_t>(size));
    std::ifstream in(path, std::ios::binary);
    // A file that shrank after its size was taken makes the read fall short and fail here. An
    // empty file reads successfully and is then rejected by the header check as too short.
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return ignore("it cannot be read");
    if (std::string reason = check_pipeline_cache_data(bytes, owner); !reason.empty()) return ignore(reason);
    return bytes;
}

void open_pipeline_cache(vulkan_device& device, const fs::path& path) {
    const std::vector<std::byte> seed = read_pipeline_cache_file(path, pipeline_cache_owner_of(device.properties));
    vk::PipelineCache cache;
    if (!seed.empty()) {
        try {
            cache = device.device.createPipelineCache(vk::PipelineCacheCreateInfo({}, seed.size(), seed.data()));
            spdlog::info("Vulkan: Pipeline cache loaded from {} ({} bytes)", path.string(), seed.size());
        } catch (const vk::SystemError& e) {
            spdlog::warn("Vulkan: The driver refused the pipeline cache file {}: {}", path.string(), e.what());
        }
    }
    // Reached with a null handle both when there was no usable file and when the driver threw,
    // because the assignment above never happened then. If this attempt throws too, the null
    // handle is stored and save_pipeline_cache later returns at once.
    if (!cache) {
        try {
            cache = device.device.createPipelineCache(vk::PipelineCacheCreateInfo());
        } catch (const vk::SystemError& e) {
            spdlog::warn("Vulkan: Pipelines are built without a cache: {}", e.what());
        }
    }
    device.pipeline_cache = cache;
    device.pipeline_cache_file = path;
}

// Both handles must still be alive; the cache is only read, not destroyed. Driver, folder and
// write errors all derive from std::exception, so the handler below keeps them from leaving this
// noexcept function, which would end the program.
void save_pipeline_cache(vk::Device device, vk::PipelineCache cache, const fs::path& path) noexcept {
    if (!device || !cache) return;
    try {
        const std::vector<std::uint8_t> data = device.getPipelineCacheData(cache);
        fs::create_directories(path.parent_path());
        write_file_atomically(path, std::span(reinterpret_cast<const std::byte*>(data.data()), data.size()));
    } catch (const std::exception& e) {
        spdlog::warn("Vulkan: The pipeline cache could not be saved to {}: {}", path.string(), e.what());
    }
}

}  // namespace tvl
