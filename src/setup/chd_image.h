#pragma once

#include "setup/disk_image.h"

#include <memory>
#include <vector>

struct _chd_file;
struct _chd_header;

namespace tvl {

class chd_layout_check;

// A drive held in a CHD file, or in a CHD delta file stacked over the CHD of
// its base drive. Reads decompress whole hunks into one reused buffer.
class chd_image final : public disk_image {
public:
    chd_image(std::filesystem::path path, std::unique_ptr<chd_image> parent);
    ~chd_image() override;

    void open() override;
    void close() override;
    bool read(void* destination, std::size_t destination_size, std::uint64_t offset,
              std::uint64_t length) override;

    std::uint32_t hunk_size() const { return static_cast<std::uint32_t>(hunk_buffer_.size()); }
    // Hunks decompressed since opening; lets callers see that reads stay lean.
    std::uint64_t hunks_decompressed() const { return hunks_decompressed_; }

private:
    _chd_file* handle_ = nullptr;
    const _chd_header* header_ = nullptr;
    // Set on a parent once a delta took it: the delta's handle then owns ours.
    bool handle_closed_by_delta_ = false;
    std::unique_ptr<chd_image> parent_;
    std::unique_ptr<chd_layout_check> layout_;  // what libchdr is not trusted to check
    std::vector<std::uint8_t> hunk_buffer_;
    // The hunk the buffer holds, so that neighbouring small reads (a walk
    // reads one 512-byte header after the other) decompress it once.
    std::uint64_t buffered_hunk_ = no_hunk;
    std::uint64_t hunks_decompressed_ = 0;

    static constexpr std::uint64_t no_hunk = ~std::uint64_t{0};
};

// Opens `path` as a CHD, over `parent` (may be null) when it is a delta file.
// Throws tvl::chd_file_error with the library's error number.
std::unique_ptr<chd_image> open_chd_image(std::filesystem::path path,
                                          std::unique_ptr<chd_image> parent);

}  // namespace tvl
