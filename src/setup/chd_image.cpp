/*
 * Serves byte-range reads from a CHD file by decompressing the hunks the range touches, one at a
 * time, into a single buffer. Opening checks the layout first, then hands any parent's handle to
 * the library, so a delta and its parent must be closed in a fixed order. An image has to be
 * opened before it can be read.
 */
#include "setup/chd_image.h"

#include "setup/chd_file_error.h"
#include "setup/chd_layout_check.h"

#include <libchdr/chd.h>

#include <algorithm>
#include <cstring>

namespace tvl {

chd_image::chd_image(std::filesystem::path path, std::unique_ptr<chd_image> parent)
    : disk_image(std::move(path)), parent_(std::move(parent)) {}

// Our handle goes first, since closing a delta also closes the parent's handle. The parent object
// is destroyed afterwards and, being flagged, does not close it again.
chd_image::~chd_image() {
    close();
    hunk_buffer_.clear();
    hunk_buffer_.shrink_to_fit();
    parent_.reset();
}

void chd_image::open() {
    const std::string name = path_.string();
    // Before the parent is handed to the library: a refusal here leaves it
    // whole.
    layout_ = std::make_unique<chd_layout_check>(path_);
    chd_file* parent_handle = nullptr;
    if (parent_) {
        // From here on the library owns the parent's handle, also when this
        // open fails: it closes the parent on its own failure paths.
        parent_->handle_closed_by_delta_ = true;
        parent_handle = parent_->handle_;
    }
    chd_file* handle = nullptr;
    const chd_error result = chd_open(name.c_str(), CHD_OPEN_READ, parent_handle, &handle);
    if (result != CHDERR_NONE) {
        throw chd_file_error(static_cast<std::int32_t>(result));
    }
    const chd_header* header = chd_get_header(handle);
    if (header == nullptr || header->hunkbytes == 0) {
        chd_close(handle);
        throw chd_file_error(CHDERR_INVALID_FILE);
    }
    handle_ = handle;
    header_ = header;
    // Widened before multiplying, as the product can pass 32 bits. The size is counted in whole
    // hunks.
    size_ = static_cast<std::uint64_t>(header->hunkbytes) * header->totalhunks;
    hunk_buffer_.resize(header->hunkbytes);
}

void chd_image::close() {
    if (handle_ != nullptr) {
        if (!handle_closed_by_delta_) {
            chd_close(handle_);
        }
        handle_ = nullptr;
        header_ = nullptr;
        buffered_hunk_ = no_hunk;
    }
}

bool chd_image::read(void* destination, std::size_t destination_size, std::uint64_t offset,
                     std::uint64_t length) {
    if (!check_read_range(destination_size, offset, length)) {
        return false;
    }
    // An empty read at offset 0 would make `end - 1` below wrap around.
    if (length == 0) {
        return true;
    }
    // Closing leaves the size in place, so a read after close passes the range check and is
    // stopped here.
    if (handle_ == nullptr) {
        throw chd_file_error(CHDERR_INVALID_PARAMETER);
    }
    const std::uint64_t hunk_bytes = hunk_buffer_.size();
    const std::uint64_t end = offset + length;
    auto* out = static_cast<std::uint8_t*>(destination);
    const std::uint64_t first = offset / hunk_bytes;
    const std::uint64_t last = (end - 1) / hunk_bytes;
    for (std::uint64_t hunk = first; hunk <= last; ++hunk) {
        if (hunk != buffered_hunk_) {
            // Forgotten before the buffer is overwritten: if the check or the read throws, no
            // later read takes half-written data for the old hunk.
            buffered_hunk_ = no_hunk;
            layout_->check_hunk(*header_, static_cast<std::uint32_t>(hunk));
            const chd_error result =
                chd_read(handle_, static_cast<std::uint32_t>(hunk), hunk_buffer_.data());
            ++hunks_decompressed_;
            if (result != CHDERR_NONE) {
                throw chd_file_error(static_cast<std::int32_t>(result));
            }
            buffered_hunk_ = hunk;
        }
        // With 4096-byte hunks, 200 bytes at offset 4000 come as 96 bytes from the end of hunk 0
        // and 104 from the start of hunk 1.
        const std::uint64_t hunk_start = hunk * hunk_bytes;
        const std::uint64_t from = std::max(offset, hunk_start) - hunk_start;
        const std::uint64_t to = std::min(end, hunk_start + hunk_bytes) - hunk_start;
        std::memcpy(out, hunk_buffer_.data() + from, to - from);
        out += to - from;
    }
    return true;
}

std::unique_ptr<chd_image> open_chd_image(std::filesystem::path path,
                                          std::unique_ptr<chd_image> parent) {
    auto image = std::make_unique<chd_image>(std::move(path), std::move(parent));
    image->open();
    return image;
}

}  // namespace tvl
