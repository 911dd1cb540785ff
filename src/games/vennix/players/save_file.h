#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tvl {

enum class save_file_status {
    missing,
    unreadable,  // exists but could not be read
    read,
};

// One of the second game's save files in its folder. Reads are bounded; a
// file that exists but cannot be read is never overwritten in this run; a file
// the load rules are about to replace is kept once as "<name>.bad"; writes
// are atomic. Failures are logged by file name only, never with contents.
class save_file {
public:
    save_file(std::string name, std::filesystem::perms perms);

    const std::string& name() const { return name_; }
    std::filesystem::perms perms() const { return perms_; }
    bool write_blocked() const { return write_blocked_; }

    // Reads at most `max_bytes` (the most the format can use) of folder/name
    // into `bytes` (emptied unless read).
    save_file_status read(const std::filesystem::path& folder, std::size_t max_bytes, std::vector<std::uint8_t>& bytes);
    // Replaces the file. False when blocked or when the write failed.
    bool write(const std::filesystem::path& folder, std::span<const std::uint8_t> bytes);
    // Whether the file may be replaced: false (and blocked from now on) when
    // it exists but cannot be read. Reads none of it.
    bool writable(const std::filesystem::path& folder);
    // Logs why the file is being replaced and, the first time in this run,
    // keeps its old bytes as "<name>.bad".
    void keep_bad_copy(const std::filesystem::path& folder, std::span<const std::uint8_t> bytes,
                       std::string_view reason);

private:
    std::string name_;
    std::filesystem::perms perms_;
    bool write_blocked_ = false;
    bool bad_copy_kept_ = false;
};

// A save file and the bytes that are to replace it.
struct save_file_update {
    save_file* file;
    std::span<const std::uint8_t> bytes;
};

// Replaces files of `folder` as one set, each with its own mode: all of them
// or, on any failure, none; a crash in the middle leaves the old set or, once
// finish_replacing_save_files has run, the new one. A file that exists but
// cannot be read is never replaced, so the whole set is then refused.
// Failures are logged by file name and thrown as std::runtime_error.
void replace_save_files(const std::filesystem::path& folder, std::span<const save_file_update> updates);

// Completes a set of `folder` that a crash cut off while it was being
// replaced; to be called before any save file of the folder is read or
// written. Failures are logged.
void finish_replacing_save_files(const std::filesystem::path& folder);

}  // namespace tvl
