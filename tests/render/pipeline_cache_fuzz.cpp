// Reads arbitrary bytes as the pipeline cache file: no crash, and only a
// whole version-one header of this device's driver within the size limit may
// come back to be handed to the driver, unchanged.
//
// The device the fuzzer plays is vendor 0x10005, device 0, cache UUID bytes
// 0xa0..0xaf; the seeds are caches it wrote (header length, version 1,
// vendor, device, UUID, then data).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

#include <spdlog/spdlog.h>

#include "render/pipeline_cache.h"

namespace {

namespace fs = std::filesystem;

tvl::pipeline_cache_owner fuzz_owner() {
    tvl::pipeline_cache_owner owner;
    owner.vendor_id = 0x10005;
    owner.device_id = 0;
    for (std::size_t i = 0; i < owner.uuid.size(); ++i) owner.uuid[i] = static_cast<std::uint8_t>(0xa0 + i);
    return owner;
}

std::uint32_t word_of(std::span<const std::byte> bytes, std::size_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// The file goes to memory-backed storage where there is some; removed when
// the fuzzer leaves through exit.
struct scratch_cache_file {
    scratch_cache_file() {
        spdlog::set_level(spdlog::level::off);
        const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        path = base / ("tvl_pipeline_cache_fuzz_" + std::to_string(::getpid()) + ".bin");
    }
    ~scratch_cache_file() {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
    scratch_cache_file(const scratch_cache_file&) = delete;
    scratch_cache_file& operator=(const scratch_cache_file&) = delete;
    fs::path path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const scratch_cache_file scratch;
    static const tvl::pipeline_cache_owner owner = fuzz_owner();
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);

    const std::string reason = tvl::check_pipeline_cache_data(bytes, owner);
    if (reason.empty()) {
        constexpr std::size_t header = 16 + VK_UUID_SIZE;
        if (size < header || size > tvl::max_pipeline_cache_bytes) __builtin_trap();
        const std::uint32_t header_length = word_of(bytes, 0);
        if (header_length < header || header_length > size || word_of(bytes, 4) != 1) __builtin_trap();
        if (word_of(bytes, 8) != owner.vendor_id || word_of(bytes, 12) != owner.device_id) __builtin_trap();
        if (std::memcmp(data + 16, owner.uuid.data(), owner.uuid.size()) != 0) __builtin_trap();
    }

    {
        std::ofstream out(scratch.path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) return 0;
    }
    const std::vector<std::byte> read = tvl::read_pipeline_cache_file(scratch.path, owner);
    // What reaches the driver is the file as it stands, and only when the
    // header check passed.
    if (reason.empty() != !read.empty()) __builtin_trap();
    if (!read.empty() && (read.size() != size || std::memcmp(read.data(), data, size) != 0)) __builtin_trap();
    return 0;
}
