#pragma once

#include "setup/disk_image.h"
#include "setup/extraction_plan.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace tvl {

// A copy that failed: the file being read or written (empty while a reader
// opened its image) and the reason; `standard` is false for an exception
// that was not a std::exception.
class drive_copy_error : public std::runtime_error {
public:
    drive_copy_error(std::string file_name, const std::string& text, bool standard)
        : std::runtime_error(text), file_name_(std::move(file_name)), standard_(standard) {}

    const std::string& file_name() const { return file_name_; }
    bool standard() const { return standard_; }

private:
    std::string file_name_;
    bool standard_;
};

struct drive_copy_hooks {
    // Asked before each chunk; true stops the copy.
    std::function<bool()> cancelled;
    // A reader starts a chunk whose first piece belongs to `file`.
    std::function<void(const extraction_file& file)> chunk_started;
    // Bytes just written to a file, and a file whose bytes are all written.
    std::function<void(std::uint64_t bytes)> bytes_written;
    std::function<void(const extraction_file& file)> file_finished;
};

struct drive_copy_outcome {
    bool cancelled = false;
    std::uint64_t hunks_decompressed = 0;  // by the readers of a CHD
};

// Creates every file of the plan at its full size (reserving the space where
// the file system can, so that a full disk shows before any reading). Throws
// drive_copy_error naming the file.
void create_plan_files(const extraction_plan& plan);

// Copies the plan's pieces into its files on `threads` readers, each with an
// image of its own from `open_image` (called on the reader's thread). Each
// reader takes whole chunks, so every block is read by one reader only, and
// writes a chunk's consecutive bytes of a file with one call. Throws
// drive_copy_error for the first failure; the other readers then stop.
drive_copy_outcome copy_plan(const extraction_plan& plan,
                             const std::function<std::unique_ptr<disk_image>()>& open_image,
                             unsigned threads, const drive_copy_hooks& hooks);

}  // namespace tvl
