#include "setup/staging_folder.h"

#include "setup/setup_failure.h"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace tvl {

namespace {

[[noreturn]] void fail_folder(const std::filesystem::path& folder, const std::error_code& error) {
    throw setup_failure(fmt::format("Failed to create directory: {}\nError: {}", folder.string(), error.message()));
}

// Flushes the file system that holds `folder`: one call covers every file
// the extraction wrote.
void sync_file_system(const std::filesystem::path& folder, const std::filesystem::path& target) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0) {
        const std::error_code error(errno, std::generic_category());
        if (fd >= 0) ::close(fd);
        throw setup_failure(
            fmt::format("Failed to write the data folder: {}\nError: {}", target.string(), error.message()));
    }
    ::close(fd);
}

std::filesystem::path normal_folder(std::filesystem::path path) {
    path = path.lexically_normal();
    if (!path.has_filename() && path.has_parent_path()) {
        path = path.parent_path();
    }
    return path;
}

}  // namespace

staging_folder::staging_folder(std::filesystem::path target) : target_(normal_folder(std::move(target))) {
    const auto parent = target_.parent_path();
    path_ = parent / ("." + target_.filename().string() + ".partial");
}

staging_folder::~staging_folder() {
    if (created_ && !committed_) {
        discard();
    }
}

void staging_folder::discard() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    if (error) {
        spdlog::warn("Assets: Could not remove the unfinished extraction {}: {}", path_.string(), error.message());
    }
}

void staging_folder::prepare() {
    std::error_code error;
    const auto parent = target_.parent_path();
    if (!parent.empty()) {
        std::filesystem::create_directories(parent, error);
        if (error) {
            fail_folder(parent, error);
        }
    }
    const auto status = std::filesystem::status(target_, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
        fail_folder(target_, std::make_error_code(std::errc::file_exists));
    }
    created_ = true;
    std::filesystem::remove_all(path_, error);
    error.clear();
    if (!std::filesystem::create_directory(path_, error) || error) {
        fail_folder(path_, error ? error : std::make_error_code(std::errc::file_exists));
    }
}

void staging_folder::commit(bool sync) {
    if (sync) {
        sync_file_system(path_, target_);
    }
    std::error_code error;
    const auto status = std::filesystem::status(target_, error);
    if (!std::filesystem::exists(status)) {
        // A new data folder appears whole.
        std::filesystem::rename(path_, target_, error);
        if (error) {
            fail_folder(target_, error);
        }
        committed_ = true;
    } else if (!std::filesystem::is_directory(status)) {
        fail_folder(target_, std::make_error_code(std::errc::file_exists));
    } else {
        // Into an existing data folder: look for clashes first, then move.
        std::vector<std::filesystem::path> folders;
        std::vector<std::filesystem::path> files;
        for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            const auto relative = it->path().lexically_relative(path_);
            const auto destination = target_ / relative;
            std::error_code status_error;
            const auto there = std::filesystem::status(destination, status_error);
            if (it->is_directory(status_error)) {
                if (std::filesystem::exists(there) && !std::filesystem::is_directory(there)) {
                    fail_folder(destination, std::make_error_code(std::errc::file_exists));
                }
                folders.push_back(relative);
            } else {
                if (std::filesystem::is_directory(there)) {
                    throw setup_failure(fmt::format("Failed to extract file: {}\nError: {}",
                                                    relative.generic_string(),
                                                    std::make_error_code(std::errc::is_a_directory).message()));
                }
                files.push_back(relative);
            }
        }
        if (error) {
            fail_folder(target_, error);
        }
        for (const auto& folder : folders) {
            std::filesystem::create_directory(target_ / folder, error);
            if (error) {
                fail_folder(target_ / folder, error);
            }
        }
        for (const auto& file : files) {
            std::filesystem::rename(path_ / file, target_ / file, error);
            if (error) {
                throw setup_failure(fmt::format("Failed to extract file: {}\nError: {}", file.generic_string(),
                                                error.message()));
            }
        }
        committed_ = true;
        discard();
    }
    if (sync) {
        // The renames themselves.
        sync_file_system(target_, target_);
    }
}

}  // namespace tvl
