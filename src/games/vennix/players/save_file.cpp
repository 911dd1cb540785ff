/*
 * Reads and writes save files so that one which exists but cannot be read is never overwritten. A
 * failed read sets a block on the object that both single writes and set replacements respect, and
 * nothing here lifts it again. Sets of files are replaced through a journal in the same folder,
 * which a later run uses to finish an interrupted replacement.
 */
#include "games/vennix/players/save_file.h"

#include "base/atomic_file.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tvl {

namespace {

// The journal of the set being replaced, beside the save files: hidden, and
// no name of a save file.
constexpr std::string_view set_journal_name = ".save-set";

// Closes a descriptor when it goes.
class descriptor {
public:
    // Takes ownership of the descriptor; copying is deleted because two owners would close it
    // twice. A failed open's -1 may be passed in and is not closed.
    explicit descriptor(int fd) : fd_(fd) {}
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    ~descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

save_file::save_file(std::string name, std::filesystem::perms perms) : name_(std::move(name)), perms_(perms) {}

save_file_status save_file::read(const std::filesystem::path& folder, std::size_t max_bytes,
                                 std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    const std::filesystem::path path = folder / name_;
    // Non-blocking, so that a named pipe in its place cannot stall the game.
    descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    int error = 0;
    if (file.get() < 0) {
        error = errno;
        // Only a file that is not there counts as missing and may be created later. Other
        // failures, such as denied permission, fall through to the block below.
        if (error == ENOENT) return save_file_status::missing;
    } else {
        struct stat info {};
        // The type is asked of the open descriptor, not the path, so the file that was checked is
        // the one that is read.
        if (::fstat(file.get(), &info) != 0) {
            error = errno;
        } else if (!S_ISREG(info.st_mode)) {
            error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        } else {
            const auto size = static_cast<std::size_t>(info.st_size < 0 ? 0 : info.st_size);
            // A longer file is cut without an error: with a limit of 4096, a file of 10000 bytes
            // gives its first 4096 and still reports read.
            bytes.resize(std::min(size, max_bytes));
            std::size_t got = 0;
            // One call may return less than asked: if 1000 of 4096 bytes arrive, the next call
            // asks for 3096 at offset 1000. An interrupted call is simply repeated.
            while (got < bytes.size()) {
                const ssize_t n = ::read(file.get(), bytes.data() + got, bytes.size() - got);
                if (n < 0) {
                    if (errno == EINTR) continue;
                    error = errno;
                    break;
                }
                if (n == 0) break;  // the file shrank meanwhile
                got += static_cast<std::size_t>(n);
            }
            bytes.resize(got);
        }
    }
    if (error != 0) {
        bytes.clear();
        // Logged only when the block is first set, so repeated reads do not fill the log.
        if (!write_blocked_) {
            spdlog::error("Save Data: {} exists but cannot be read ({}); it is left as it is and not saved in this run",
                          name_, std::strerror(error));
        }
        write_blocked_ = true;
        return save_file_status::unreadable;
    }
    return save_file_status::read;
}

bool save_file::write(const std::filesystem::path& folder, std::span<const std::uint8_t> bytes) {
    if (write_blocked_) return false;
    try {
        write_file_atomically(folder / name_, std::as_bytes(bytes), perms_);
        return true;
    } catch (const std::exception& e) {
        // Unlike a failed read, a failed write sets no block, so the next save may succeed.
        spdlog::error("Save Data: {} was not saved; the next save tries again ({})", name_, e.what());
        return false;
    }
}

bool save_file::writable(const std::filesystem::path& folder) {
    if (write_blocked_) return false;
    // A folder that is not there holds no file to keep: the write fails by
    // itself, and is tried again later.
    std::error_code error;
    // Without this early return, a plain file in the folder's place would make the open fail with
    // ENOTDIR and block the save file for good.
    if (!std::filesystem::is_directory(folder, error)) return true;
    std::vector<std::uint8_t> nothing;
    // A limit of 0 opens the file and checks its type without reading any content. The probe has
    // the full effect of a read: an unreadable file is blocked from here on, while a missing one
    // counts as writable.
    return read(folder, 0, nothing) != save_file_status::unreadable;
}

void save_file::keep_bad_copy(const std::filesystem::path& folder, std::span<const std::uint8_t> bytes,
                              std::string_view reason) {
    if (bad_copy_kept_) {
        spdlog::error("Save Data: {} {}; the next save replaces it", name_, reason);
        return;
    }
    // Set before the attempt, so one object tries this once even if it fails, and later bad
    // contents do not replace the first copy.
    bad_copy_kept_ = true;
    const std::string bad_name = name_ + ".bad";
    try {
        write_file_atomically(folder / bad_name, std::as_bytes(bytes), perms_);
        spdlog::error("Save Data: {} {}; the next save replaces it, and the old file is kept as {}", name_, reason,
                      bad_name);
    } catch (const std::exception& e) {
        spdlog::error("Save Data: {} {}; the next save replaces it, and keeping the old file as {} failed ({})", name_,
                      reason, bad_name, e.what());
    }
}

void replace_save_files(const std::filesystem::path& folder, std::span<const save_file_update> updates) {
    std::vector<atomic_file_write> files;
    files.reserve(updates.size());
    for (const save_file_update& update : updates) {
        // Every file is checked before the first is written, so a single unreadable one leaves the
        // whole set untouched.
        if (!update.file->writable(folder))
            throw std::runtime_error(fmt::format("{} exists but cannot be read, so it was not replaced",
                                                 update.file->name()));
        // as_bytes makes a view, not a copy, so the bytes of the updates must stay in place until
        // the write below is done.
        files.push_back({folder / update.file->name(), std::as_bytes(update.bytes), update.file->perms()});
    }
    try {
        write_files_atomically(files, folder / set_journal_name);
    } catch (const std::exception& e) {
        spdlog::error("Save Data: the save files were not replaced; the old ones are kept ({})", e.what());
        // Passed on after logging, so the caller also learns that the set was not replaced.
        throw;
    }
}

void finish_replacing_save_files(const std::filesystem::path& folder) {
    // Must use the same journal name as replace_save_files, or an interrupted set would not be
    // found. Failure is only logged, not thrown.
    if (!finish_file_set(folder / set_journal_name))
        spdlog::error("Save Data: the save files of {} that an earlier run was replacing could not all be put in place",
                      folder.filename().string());
}

}  // namespace tvl
