#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>

namespace tvl {

// Default permissions of a newly written file: rw-r--r--, less the umask.
inline constexpr std::filesystem::perms default_file_perms =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
    std::filesystem::perms::group_read | std::filesystem::perms::others_read;

// Owner-only read and write, for files that may hold something private.
inline constexpr std::filesystem::perms owner_only_perms =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

// Replaces the file at `path` with `bytes` so that a crash or a full disk never
// leaves it half written: the bytes go to a temporary file in the same folder
// (".<name>.XXXXXX"), which is synced and renamed over `path`; the folder is
// then synced. The new file gets `perms` (less the process umask, which is
// left alone). On any failure the temporary is removed, the old file is kept,
// an error is logged and a std::runtime_error naming the path and the reason
// is thrown.
//
// A `path` that is a symbolic link is written through to the file it names
// (the link stays). Temporaries of the same target left by a writer that was
// killed are removed first; those still being written, by this process or
// another, are kept. Safe to call from several threads, also for the same
// target.
void write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                           std::filesystem::perms perms = default_file_perms);
void write_file_atomically(const std::filesystem::path& path, std::span<const std::byte> bytes,
                           std::filesystem::perms perms = default_file_perms);

// One file of a set replaced by write_files_atomically.
struct atomic_file_write {
    std::filesystem::path path;
    std::span<const std::byte> bytes;
    std::filesystem::perms perms = default_file_perms;
};

// Replaces several files (distinct paths, links written through as above) as
// one set: every new file is first written and synced beside its target as
// above, and only then are they renamed into place one after another, each
// old file kept under a temporary name meanwhile. Should any step fail, the files already replaced get their
// old contents back (a file that did not exist is removed again), an error is
// logged and a std::runtime_error naming the file and the reason is thrown:
// a failure leaves the whole old set.
//
// Without `journal`, a crash in the middle of the renames can still leave
// some files new and others old. With it (a file name in the folder that
// holds every file of the set, std::invalid_argument otherwise), the set is
// committed before the first rename by writing the journal, which names each
// file and its synced new contents, and the journal is removed once all are
// in place; finish_file_set then completes a set that a crash cut off. A
// crash anywhere therefore leaves the old set or, once finished, the new one.
// An earlier set of the same journal is finished first.
void write_files_atomically(std::span<const atomic_file_write> files, const std::filesystem::path& journal = {});

// Completes the set that write_files_atomically committed to `journal`
// before a crash stopped it: the new files it names that are not in place
// yet are renamed into place, and the journal is removed. Nothing to do
// without a journal. Call it before reading any file of the set. A journal
// that is not one this program wrote is removed without touching a file.
// Failures are logged; false when the set could not be completed.
bool finish_file_set(const std::filesystem::path& journal);

}  // namespace tvl
