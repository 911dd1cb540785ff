#pragma once

// Helpers of the setup's fuzz targets: a private temporary folder for readers
// that want a path, and a quiet log.

#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace tvl::test {

// One folder per fuzzing process, removed when the process ends normally.
class fuzz_folder {
public:
    static fuzz_folder& instance() {
        static fuzz_folder folder;
        return folder;
    }

    const std::filesystem::path& path() const { return path_; }

    // Writes the input into the folder under `name` and returns its path.
    std::filesystem::path write(const std::string& name, const std::uint8_t* data, std::size_t size) {
        const auto file = path_ / name;
        // A new file each time: truncating one that has data makes some
        // file systems write it out on close, which costs milliseconds.
        std::error_code error;
        std::filesystem::remove(file, error);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        out.close();
        if (!out) {
            throw std::runtime_error("cannot write fuzz input " + file.string());
        }
        return file;
    }

    ~fuzz_folder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }

private:
    // Shared memory where there is some: thousands of small files a run.
    static std::filesystem::path base_folder() {
        std::error_code error;
        if (std::filesystem::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0) {
            return "/dev/shm";
        }
        return std::filesystem::temp_directory_path();
    }

    fuzz_folder() {
        std::string pattern = (base_folder() / "tarvolt-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a folder for fuzz inputs");
        }
        path_ = pattern;
    }

    std::filesystem::path path_;
};

// The readers log damage at error level; a fuzz run would drown in it.
inline void quiet_fuzz_log() {
    static const bool quiet = [] {
        spdlog::set_level(spdlog::level::off);
        return true;
    }();
    (void)quiet;
}

}  // namespace tvl::test
