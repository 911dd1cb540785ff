#include "base/atomic_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <fmt/std.h>
#include <spdlog/spdlog.h>

namespace fs = std::filesystem;

namespace tvl {

namespace {

// Temporaries are named "." + target name + "." + six of these characters.
constexpr std::string_view temporary_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t temporary_suffix_length = 6;
constexpr int temporary_name_attempts = 100;

// A writer creates its temporary and locks it a moment later: an empty,
// unlocked temporary younger than this may still be in that moment.
constexpr std::chrono::seconds unlocked_grace{2};
// Where the file system cannot lock files, only temporaries this old are taken
// for the leftovers of a killed writer.
constexpr std::chrono::minutes unlockable_grace{10};

// The temporaries this process is writing, by device and inode, so that a
// second writer of the same target never removes the first one's file.
std::mutex& open_temporaries_lock() {
    static std::mutex lock;
    return lock;
}
std::set<std::pair<dev_t, ino_t>>& open_temporaries() {
    static std::set<std::pair<dev_t, ino_t>> files;
    return files;
}

bool is_open_temporary(const struct stat& st) {
    std::lock_guard guard(open_temporaries_lock());
    return open_temporaries().contains({st.st_dev, st.st_ino});
}

// Holds the temporary's descriptor, its lock and its entry in the process's
// set; closes it and removes the file unless kept.
class temporary_file {
public:
    temporary_file(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
        // The lock tells other processes the file is in use; it ends with the
        // descriptor, so a killed writer leaves an unlocked file behind.
        // A folder that cannot lock falls back on the age of the file.
        (void)::flock(fd_, LOCK_EX);
        struct stat st {};
        if (::fstat(fd_, &st) == 0) {
            id_ = {st.st_dev, st.st_ino};
            std::lock_guard guard(open_temporaries_lock());
            registered_ = open_temporaries().insert(*id_).second;
        }
    }
    temporary_file(const temporary_file&) = delete;
    temporary_file& operator=(const temporary_file&) = delete;
    ~temporary_file() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
        forget();
    }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // The file was renamed into place: it is no temporary any more. Closes
    // the descriptor (and so ends the lock), returning errno on failure or 0.
    int keep() {
        path_.clear();
        forget();
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    void forget() {
        if (!registered_) return;
        std::lock_guard guard(open_temporaries_lock());
        open_temporaries().erase(*id_);
        registered_ = false;
    }

    int fd_;
    std::string path_;
    std::optional<std::pair<dev_t, ino_t>> id_;
    bool registered_ = false;
};

[[noreturn]] void fail(const fs::path& path, std::string_view what, int error) {
    std::string message = fmt::format("Failed to write {}: {}: {}", path, what, std::strerror(error));
    spdlog::error("{}", message);
    throw std::runtime_error(message);
}

void write_all(const fs::path& path, int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            fail(path, "write", errno);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

std::string random_suffix() {
    unsigned char bytes[temporary_suffix_length];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy yet: O_EXCL still keeps names apart, this only spreads them.
        static std::atomic<unsigned> counter{0};
        const auto seed = static_cast<unsigned long long>(
            std::chrono::steady_clock::now().time_since_epoch().count() ^ (::getpid() * 2654435761ull) ^ counter++);
        for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(seed >> (i * 8));
    }
    std::string suffix(temporary_suffix_length, 'A');
    for (std::size_t i = 0; i < suffix.size(); ++i) suffix[i] = temporary_alphabet[bytes[i] % temporary_alphabet.size()];
    return suffix;
}

// Creates a new temporary beside the target with the wanted mode; the kernel
// applies the umask, so the process's umask is never touched.
temporary_file create_temporary(const fs::path& path, const fs::path& folder, mode_t mode) {
    const std::string prefix = "." + path.filename().string() + ".";
    for (int attempt = 0; attempt < temporary_name_attempts; ++attempt) {
        std::string candidate = (folder / (prefix + random_suffix())).string();
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0) return temporary_file(fd, std::move(candidate));
        if (errno != EEXIST) fail(path, "create temporary file", errno);
    }
    fail(path, "create temporary file", EEXIST);
}

bool is_temporary_name(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + temporary_suffix_length || !name.starts_with(prefix)) return false;
    for (char c : name.substr(prefix.size()))
        if (temporary_alphabet.find(c) == std::string_view::npos) return false;
    return true;
}

std::chrono::nanoseconds age_of(const struct stat& st) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return std::chrono::seconds(now.tv_sec - st.st_mtim.tv_sec) +
           std::chrono::nanoseconds(now.tv_nsec - st.st_mtim.tv_nsec);
}

// Removes the temporary at `path` when no writer can still be using it: it is
// not one of this process's, nobody holds its lock, and it is old enough or
// already holds data (a writer locks before it writes).
void remove_if_abandoned(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return;
    struct stat st {};
    bool abandoned = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && !is_open_temporary(st)) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            abandoned = st.st_size > 0 || age_of(st) >= unlocked_grace;
        } else if (errno != EWOULDBLOCK) {
            abandoned = age_of(st) >= unlockable_grace;
        }
    }
    // Removed while still locked, so no writer can take it up in between.
    if (abandoned) {
        if (::unlink(path.c_str()) == 0)
            spdlog::info("Removed the abandoned temporary file {}", path);
        else if (errno != ENOENT)
            spdlog::warn("Failed to remove the abandoned temporary file {}: {}", path, std::strerror(errno));
    }
    ::close(fd);
}

// Leftovers of earlier writes of the same target that were cut short (a
// killed process, a power cut) would otherwise pile up beside it.
void remove_stale_temporaries(const fs::path& path, const fs::path& folder) {
    const std::string prefix = "." + path.filename().string() + ".";
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (is_temporary_name(it->path().filename().native(), prefix)) remove_if_abandoned(it->path());
    }
}

fs::path folder_of(const fs::path& path) { return path.parent_path().empty() ? fs::path(".") : path.parent_path(); }

// A symbolic link is written through to the file it names, as an in-place
// write would, rather than replaced by a plain file: a save file linked into
// a folder kept elsewhere stays linked. A link to a file not there yet makes
// that file.
fs::path through_links(const fs::path& path) {
    constexpr int most_links = 40;  // as the kernel allows in one path
    fs::path target = path;
    for (int hop = 0; hop < most_links; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(target, error))) return target;
        const fs::path next = fs::read_symlink(target, error);
        if (error) return path;
        target = next.is_absolute() ? next : folder_of(target) / next;
    }
    return path;  // a loop: the write fails or replaces the link, as without links
}

// A synced temporary beside `path` holding `bytes`, ready to be renamed over it.
std::unique_ptr<temporary_file> stage(const fs::path& path, std::span<const std::byte> bytes, fs::perms perms) {
    if (path.filename().empty()) fail(path, "no file name", EINVAL);
    const fs::path folder = folder_of(path);
    remove_stale_temporaries(path, folder);
    std::unique_ptr<temporary_file> temp(
        new temporary_file(create_temporary(path, folder, static_cast<mode_t>(perms) & 0777)));
    write_all(path, temp->fd(), reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (::fsync(temp->fd()) != 0) fail(path, "sync", errno);
    return temp;
}

// Renames a staged temporary over `path`. Renamed while still open and
// locked, so another process's clean-up never takes the finished temporary
// for an abandoned one.
void put_in_place(temporary_file& temp, const fs::path& path) {
    if (::rename(temp.path().c_str(), path.c_str()) != 0) fail(path, "rename", errno);
    // The data was synced already; a late close error changes nothing on disk.
    if (int error = temp.keep(); error != 0)
        spdlog::warn("Failed to close {} after writing it: {}", path, std::strerror(error));
}

// A rename is durable only once the folder itself is synced; the new contents
// are already in place, so a failure here is only logged.
void sync_folder(const fs::path& folder) {
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        if (::fsync(dir) != 0)
            spdlog::warn("Failed to sync folder {}: {}", folder, std::strerror(errno));
        ::close(dir);
    }
}

// The file at `path` under a temporary name beside it, so that it can be put
// back, or null when nothing is there. A second name for the same file where
// the file system allows it, else a synced copy with the same mode.
std::unique_ptr<temporary_file> keep_old_file(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return nullptr;
        fail(path, "keep the old file", errno);
    }
    const fs::path folder = folder_of(path);
    const std::string prefix = "." + path.filename().string() + ".";
    for (int attempt = 0; attempt < temporary_name_attempts; ++attempt) {
        const std::string candidate = (folder / (prefix + random_suffix())).string();
        if (::link(path.c_str(), candidate.c_str()) == 0) {
            // Held open and locked like any temporary, so that no clean-up
            // removes it meanwhile (a link to a symbolic link cannot be opened
            // and is left alone by the clean-up anyway).
            const int fd = ::open(candidate.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
            return std::unique_ptr<temporary_file>(new temporary_file(fd, candidate));
        }
        if (errno == EEXIST) continue;
        if (!S_ISREG(st.st_mode)) fail(path, "keep the old file", errno);
        break;
    }
    // No second name here (a file system without links): copy it.
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (in < 0) fail(path, "keep the old file", errno);
    std::unique_ptr<temporary_file> copy;
    try {
        copy.reset(new temporary_file(create_temporary(path, folder, st.st_mode & 0777)));
        if (::fchmod(copy->fd(), st.st_mode & 07777) != 0) fail(path, "keep the old file", errno);
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR) continue;
                fail(path, "keep the old file", errno);
            }
            if (n == 0) break;
            write_all(path, copy->fd(), buffer, static_cast<std::size_t>(n));
        }
        if (::fsync(copy->fd()) != 0) fail(path, "sync", errno);
    } catch (...) {
        ::close(in);
        throw;
    }
    ::close(in);
    return copy;
}

// A set's journal: this first line, then a line per file, its name and the
// name of its new contents beside it, apart by a tab.
constexpr std::string_view journal_header = "tarvolt file set 1\n";
// Far more than any set of this program's files needs.
constexpr std::size_t journal_max_bytes = 64 * 1024;

struct journal_entry {
    std::string name;    // the file's name in the journal's folder
    std::string staged;  // its new contents' name, beside the file (links followed)
};

bool is_plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\t\n") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::optional<std::vector<journal_entry>> parse_journal(std::string_view text) {
    if (!text.starts_with(journal_header)) return std::nullopt;
    text.remove_prefix(journal_header.size());
    std::vector<journal_entry> entries;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) return std::nullopt;
        journal_entry entry{std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))};
        if (!is_plain_name(entry.name) || !is_plain_name(entry.staged)) return std::nullopt;
        entries.push_back(std::move(entry));
    }
    return entries;
}

enum class journal_read { missing, read, unusable };

// Reads the journal (bounded, not through a link, never blocking on a pipe).
journal_read read_journal(const fs::path& journal, std::string& text) {
    const int fd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return journal_read::missing;
        spdlog::error("Failed to read {}: {}", journal, std::strerror(errno));
        return journal_read::unusable;
    }
    struct stat st {};
    journal_read result = journal_read::read;
    text.clear();
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        spdlog::error("Failed to read {}: it is no file", journal);
        result = journal_read::unusable;
    } else if (st.st_size >= 0 && static_cast<std::uint64_t>(st.st_size) <= journal_max_bytes) {
        text.assign(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        text.resize(got);
    }
    ::close(fd);
    return result;
}

void remove_journal(const fs::path& journal) {
    if (::unlink(journal.c_str()) != 0 && errno != ENOENT)
        spdlog::error("Failed to remove {}: {}", journal, std::strerror(errno));
    sync_folder(folder_of(journal));
}

}  // namespace

bool finish_file_set(const fs::path& journal) {
    std::string text;
    const journal_read state = read_journal(journal, text);
    if (state == journal_read::missing) return true;
    if (state == journal_read::unusable) return false;
    const auto entries = parse_journal(text);
    if (!entries) {
        spdlog::error("{} is no journal of a set of files; it is removed and no file is touched", journal);
        remove_journal(journal);
        return true;
    }

    const fs::path folder = folder_of(journal);
    bool finished = true;
    std::size_t moved = 0;
    std::vector<fs::path> folders{folder};
    for (const journal_entry& entry : *entries) {
        const fs::path target = through_links(folder / entry.name);
        const fs::path target_folder = folder_of(target);
        if (!is_temporary_name(entry.staged, "." + target.filename().string() + ".")) {
            spdlog::error("{} names {} for {}, which is not its new contents; left alone", journal, entry.staged,
                          entry.name);
            continue;
        }
        const fs::path staged = target_folder / entry.staged;
        const int fd = ::open(staged.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) {
            if (errno == ENOENT) continue;  // already in place
            spdlog::error("Failed to finish the set {}: {}: {}", journal, staged, std::strerror(errno));
            finished = false;
            continue;
        }
        struct stat st {};
        bool in_use = false;
        bool usable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
        // A writer still holds it: that writer puts it in place itself.
        if (usable && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) in_use = true;
        if (!usable || in_use) {
            ::close(fd);
            if (!usable) spdlog::error("Failed to finish the set {}: {} is no file of this user", journal, staged);
            finished = false;
            continue;
        }
        // Renamed while locked, so that no clean-up takes it for abandoned.
        if (::rename(staged.c_str(), target.c_str()) != 0) {
            spdlog::error("Failed to finish the set {}: rename {}: {}", journal, target, std::strerror(errno));
            finished = false;
        } else {
            ++moved;
            if (std::find(folders.begin(), folders.end(), target_folder) == folders.end())
                folders.push_back(target_folder);
        }
        ::close(fd);
    }
    for (const fs::path& f : folders) sync_folder(f);
    if (!finished) return false;
    if (moved != 0)
        spdlog::warn("Completed the set of files {} names, which was cut off while it was being saved ({} of {} files "
                     "put in place now)",
                     journal, moved, entries->size());
    remove_journal(journal);
    return true;
}

void write_file_atomically(const fs::path& path, std::span<const std::byte> bytes, fs::perms perms) {
    const fs::path target = through_links(path);
    const std::unique_ptr<temporary_file> temp = stage(target, bytes, perms);
    put_in_place(*temp, target);
    sync_folder(folder_of(target));
}

void write_files_atomically(std::span<const atomic_file_write> files, const fs::path& journal) {
    if (!journal.empty()) {
        for (const atomic_file_write& file : files) {
            if (folder_of(file.path) != folder_of(journal) || !is_plain_name(file.path.filename().native()) ||
                file.path.filename() == journal.filename())
                throw std::invalid_argument(fmt::format("{} is not a file of the set {}", file.path, journal));
        }
        finish_file_set(journal);
    }
    std::vector<fs::path> targets;
    targets.reserve(files.size());
    for (const atomic_file_write& file : files) targets.push_back(through_links(file.path));
    std::vector<fs::path> folders;
    for (const fs::path& target : targets) {
        fs::path folder = folder_of(target);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
    }
    // Every new file is written and synced before any old one is touched.
    std::vector<std::unique_ptr<temporary_file>> staged;
    staged.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) staged.push_back(stage(targets[i], files[i].bytes, files[i].perms));
    if (!journal.empty()) {
        // The commit: from here on the new set is what a crash leaves, once
        // finished. The new files' names are lasting before the journal is.
        for (const fs::path& folder : folders) sync_folder(folder);
        std::string text(journal_header);
        for (std::size_t i = 0; i < files.size(); ++i)
            text += files[i].path.filename().string() + '\t' + fs::path(staged[i]->path()).filename().string() + '\n';
        write_file_atomically(journal, text, owner_only_perms);
    }

    struct replaced {
        const fs::path* path;
        std::unique_ptr<temporary_file> old_file;  // null: there was none
    };
    std::vector<replaced> done;
    done.reserve(files.size());
    try {
        for (std::size_t i = 0; i < files.size(); ++i) {
            std::unique_ptr<temporary_file> old_file = keep_old_file(targets[i]);
            put_in_place(*staged[i], targets[i]);
            done.push_back({&targets[i], std::move(old_file)});
        }
    } catch (...) {
        // No crash may finish what is undone now.
        if (!journal.empty()) remove_journal(journal);
        // Back to the old set, newest first.
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            const fs::path& path = *it->path;
            if (!it->old_file) {
                if (::unlink(path.c_str()) != 0 && errno != ENOENT)
                    spdlog::error("Failed to remove {} again: {}", path, std::strerror(errno));
            } else if (::rename(it->old_file->path().c_str(), path.c_str()) == 0) {
                (void)it->old_file->keep();
            } else {
                spdlog::error("Failed to put the old {} back: {}", path, std::strerror(errno));
            }
        }
        for (const fs::path& folder : folders) sync_folder(folder);
        throw;
    }
    for (const fs::path& folder : folders) sync_folder(folder);
    if (!journal.empty()) remove_journal(journal);
}

void write_file_atomically(const fs::path& path, std::string_view bytes, fs::perms perms) {
    write_file_atomically(path, std::as_bytes(std::span(bytes.data(), bytes.size())), perms);
}

}  // namespace tvl
