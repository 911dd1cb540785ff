/*
 * Replaces a file's contents by writing a hidden temporary beside the target and renaming it over,
 * so a reader finds either the old file or the new one. The order matters: write, sync, close,
 * rename, then sync the folder. A failure up to and including the rename throws through fail, and
 * temporary_file's destructor removes the leftover, leaving the target as it was.
 */
#include "app/base/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <fmt/std.h>
#include <spdlog/spdlog.h>

namespace fs = std::filesystem;

namespace tvl {

namespace {

// Closes the descriptor and removes the temporary unless released.
class temporary_file {
public:
    temporary_file(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    temporary_file(const temporary_file&) = delete;
    temporary_file& operator=(const temporary_file&) = delete;
    ~temporary_file() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // Closes the descriptor, returning errno on failure or 0.
    int close() {
        int fd = fd_;
        // Cleared before the call so the destructor cannot close the same number again, even when
        // this close fails.
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }
    // An empty path tells the destructor there is nothing to unlink; after the rename the
    // temporary's name no longer exists.
    void keep() { path_.clear(); }

private:
    int fd_;
    std::string path_;
};

[[noreturn]] void fail(const fs::path& path, std::string_view what, int error) {
    std::string message = fmt::format("Failed to write {}: {}: {}", path, what, std::strerror(error));
    spdlog::error("{}", message);
    throw std::runtime_error(message);
}

void write_all(const fs::path& path, int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // A write may take fewer bytes than asked: if 60 of 100 go out, the next turn starts at
        // offset 60 with 40 left.
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            fail(path, "write", errno);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

}  // namespace

void write_file_atomically(const fs::path& path, std::span<const std::byte> bytes, fs::perms perms) {
    if (path.filename().empty()) fail(path, "no file name", EINVAL);
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();

    // In the target's own folder, because rename cannot cross file systems; "a.cfg" gives
    // ".a.cfg.XXXXXX", whose X's mkostemp replaces in place.
    std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) fail(path, "create temporary file", errno);
    temporary_file temp(fd, pattern);

    // mkstemp makes the file 0600; widen it to what was asked, less the umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // fchmod ignores the umask, so it is applied by hand: 0666 under a umask of 022 gives 0644.
    const mode_t mode = static_cast<mode_t>(perms) & 0777 & ~mask;
    if (::fchmod(temp.fd(), mode) != 0) fail(path, "set permissions", errno);

    write_all(path, temp.fd(), reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Synced before the rename, or a power cut could leave the target's name on contents that
    // never reached the disk.
    if (::fsync(temp.fd()) != 0) fail(path, "sync", errno);
    if (int error = temp.close(); error != 0) fail(path, "close", error);

    if (::rename(temp.path().c_str(), path.c_str()) != 0) fail(path, "rename", errno);
    temp.keep();

    // The rename is durable only once the folder itself is synced; the new
    // contents are already in place, so a failure here is only logged.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        if (::fsync(dir) != 0)
            spdlog::warn("Failed to sync folder {}: {}", folder, std::strerror(errno));
        ::close(dir);
    }
}

void write_file_atomically(const fs::path& path, std::string_view bytes, fs::perms perms) {
    write_file_atomically(path, std::as_bytes(std::span(bytes.data(), bytes.size())), perms);
}

}  // namespace tvl
