/*
 * Builds new content in a sibling of the data folder and swaps it in by rename. Callers run
 * prepare(), write under path(), then commit(), which links in the old files, flushes on request
 * and renames. The flags created_ and committed_ tell the destructor whether a staging folder is
 * left to remove. Failures surface as setup_failure, except in discard() and the last removal of
 * the old folder, which only log.
 */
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
        // Taken before close(), which may overwrite errno.
        const std::error_code error(errno, std::generic_category());
        if (fd >= 0) ::close(fd);
        throw setup_failure(
            fmt::format("Failed to write the data folder: {}\nError: {}", target.string(), error.message()));
    }
    ::close(fd);
}

std::filesystem::path normal_folder(std::filesystem::path path) {
    path = path.lexically_normal();
    // A trailing slash leaves an empty file name: "/games/data/" becomes "/games/data". Otherwise
    // the constructor would put the staging folder inside the data folder and not beside it.
    if (!path.has_filename() && path.has_parent_path()) {
        path = path.parent_path();
    }
    return path;
}

// Errors after which a copy can stand in for a hard link: the file system
// has none, or the file has too many.
bool link_unsupported(const std::error_code& error) {
    switch (error.value()) {
    case EXDEV:
    case EPERM:
    case EMLINK:
    case ENOSYS:
    case ENOTSUP:
#if EOPNOTSUPP != ENOTSUP
    // Where both names share one value, as on Linux, a second label would be a duplicate case and
    // not compile.
    case EOPNOTSUPP:
#endif
        return true;
    default:
        return false;
    }
}

folder_operations& real_operations() {
    static folder_operations operations;
    return operations;
}

}  // namespace

void folder_operations::rename(const std::filesystem::path& from, const std::filesystem::path& to,
                               std::error_code& error) {
    std::filesystem::rename(from, to, error);
}

void folder_operations::link_or_copy(const std::filesystem::path& from, const std::filesystem::path& to,
                                     std::error_code& error) {
    std::filesystem::create_hard_link(from, to, error);
    // Other errors, such as an existing `to` or a full disk, go back to the caller, since a copy
    // is no answer to them.
    if (!error || !link_unsupported(error)) {
        return;
    }
    error.clear();
    // Looks at the link itself, so a symbolic link stays one even when it points nowhere. If the
    // look-up fails, neither copy runs and its error is returned.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(from, error))) {
        std::filesystem::copy_symlink(from, to, error);
    } else if (!error) {
        std::filesystem::copy_file(from, to, error);
    }
}

staging_folder::staging_folder(std::filesystem::path target, folder_operations* operations)
    : operations_(operations != nullptr ? *operations : real_operations()),
      target_(normal_folder(std::move(target))) {
    // For "/games/data" the names are "/games/.data.partial" and "/games/.data.old". Sharing the
    // parent lets plain renames do the swap.
    const auto parent = target_.parent_path();
    path_ = parent / ("." + target_.filename().string() + ".partial");
    aside_ = parent / ("." + target_.filename().string() + ".old");
}

staging_folder::~staging_folder() {
    if (created_ && !committed_) {
        discard();
    }
}

// Runs from the destructor, so it logs a failure and does not throw. Old files that were
// hard-linked in survive, because removing a link drops only that name.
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
    // A bare relative name such as "data" has no parent to create.
    if (!parent.empty()) {
        std::filesystem::create_directories(parent, error);
        if (error) {
            fail_folder(parent, error);
        }
    }
    // A commit that was cut off between its renames left the old data
    // folder aside: put it back, or drop it when the new one is in place.
    if (std::filesystem::exists(std::filesystem::symlink_status(aside_, error))) {
        if (!std::filesystem::exists(std::filesystem::symlink_status(target_, error))) {
            operations_.rename(aside_, target_, error);
            if (error) {
                fail_folder(target_, error);
            }
            spdlog::warn("Assets: Put back the data folder {} left aside by an unfinished extraction",
                         target_.string());
        } else {
            std::filesystem::remove_all(aside_, error);
            if (error) {
                fail_folder(aside_, error);
            }
        }
    }
    error.clear();
    // Follows symbolic links, so a link to a folder passes as a data folder.
    const auto status = std::filesystem::status(target_, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
        fail_folder(target_, std::make_error_code(std::errc::file_exists));
    }
    // Set before the folder is made, so that the destructor also cleans up when the steps below
    // fail halfway.
    created_ = true;
    std::filesystem::remove_all(path_, error);
    error.clear();
    // For a folder that already exists, create_directory() returns false without an error. That is
    // how a leftover that could not be removed is noticed, and file_exists then supplies the
    // missing reason.
    if (!std::filesystem::create_directory(path_, error) || error) {
        fail_folder(path_, error ? error : std::make_error_code(std::errc::file_exists));
    }
}

void staging_folder::keep_old_files() {
    // Walk the old folder (not through its symbolic links): every entry the
    // extraction did not write is linked into the staging folder, every
    // clash ends the commit before the data folder changes.
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(target_, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // With target "/games/data", the old file "/games/data/a/b.bin" gives "a/b.bin", staged as
        // "/games/.data.partial/a/b.bin".
        const auto relative = it->path().lexically_relative(target_);
        const auto staged = path_ / relative;
        std::error_code status_error;
        // A symbolic link to a folder counts as a file here: it is kept as a link and its content
        // is not walked.
        const auto old_status = it->symlink_status(status_error);
        const bool old_folder = std::filesystem::is_directory(old_status);
        const auto staged_status = std::filesystem::symlink_status(staged, status_error);
        if (std::filesystem::exists(staged_status)) {
            const bool staged_folder = std::filesystem::is_directory(staged_status);
            if (staged_folder && !old_folder) {
                fail_folder(it->path(), std::make_error_code(std::errc::file_exists));
            }
            if (!staged_folder && old_folder) {
                throw setup_failure(fmt::format("Failed to extract file: {}\nError: {}", relative.generic_string(),
                                                std::make_error_code(std::errc::is_a_directory).message()));
            }
            continue;  // a folder of both, or a file the extraction wrote anew
        }
        std::error_code step;
        if (old_folder) {
            // The walk reaches a folder before its entries, so their staged parent exists by the
            // time they are linked. Passing the old folder copies its attributes.
            std::filesystem::create_directory(staged, it->path(), step);
        } else {
            operations_.link_or_copy(it->path(), staged, step);
        }
        if (step) {
            throw setup_failure(fmt::format("Failed to keep file: {}\nError: {}", it->path().string(), step.message()));
        }
    }
    // A read error also ends the loop. Going on would lose the old files not yet visited, as
    // replace_target() deletes the old folder.
    if (error) {
        fail_folder(target_, error);
    }
}

void staging_folder::replace_target() {
    std::error_code error;
    // A leftover here would block the next step, since a folder cannot be renamed over one that
    // has content.
    std::filesystem::remove_all(aside_, error);
    if (error) {
        fail_folder(aside_, error);
    }
    operations_.rename(target_, aside_, error);
    if (error) {
        fail_folder(target_, error);
    }
    operations_.rename(path_, target_, error);
    if (error) {
        // A separate code for the way back keeps `error`, the cause that is thrown below.
        std::error_code back;
        operations_.rename(aside_, target_, back);
        if (back) {
            // The next extraction's prepare() puts it back.
            spdlog::error("Assets: Could not put the data folder {} back from {}: {}", target_.string(),
                          aside_.string(), back.message());
        }
        fail_folder(target_, error);
    }
    // From here the new folder is in place, so failing to remove the old one is only a warning;
    // the next prepare() removes it.
    committed_ = true;
    std::filesystem::remove_all(aside_, error);
    if (error) {
        spdlog::warn("Assets: Could not remove the replaced data folder {}: {}", aside_.string(), error.message());
    }
}

void staging_folder::commit(bool sync) {
    std::error_code error;
    // Checked again because the target may have changed since prepare() while the files were
    // extracted.
    const auto status = std::filesystem::status(target_, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
        fail_folder(target_, std::make_error_code(std::errc::file_exists));
    }
    const bool replacing = std::filesystem::exists(status);
    if (replacing) {
        keep_old_files();
    }
    // Flushed before the renames, so that a crash cannot leave the target's name on files whose
    // content never reached the disk.
    if (sync) {
        sync_file_system(path_, target_);
    }
    if (replacing) {
        replace_target();
    } else {
        // A new data folder appears whole.
        operations_.rename(path_, target_, error);
        if (error) {
            fail_folder(target_, error);
        }
        committed_ = true;
    }
    // The staging path is gone by now, so the target is opened instead. A failure here still
    // throws, but the new folder stays.
    if (sync) {
        // The renames themselves.
        sync_file_system(target_, target_);
    }
}

}  // namespace tvl
