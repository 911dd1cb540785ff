/*
 * Opens a ZIP archive through libzip, lists its entries once in the constructor, and reads single
 * entries whole on request. The libzip handle belongs to the object from opening until
 * destruction. The listing holds each entry's archive index, which reading uses to find the data
 * again, so an entry should be passed back to the object that listed it.
 */
#include "setup/zip_file.h"

#include <fmt/format.h>
#include <zip.h>

#include <memory>
#include <stdexcept>

namespace tvl {

zip_file::zip_file(std::filesystem::path path) : path_(std::move(path)) {
    int error = 0;
    const std::string name = path_.string();
    archive_ = zip_open(name.c_str(), ZIP_RDONLY, &error);
    // The handle stays null, which is_open reports and read_entry answers with empty data.
    if (archive_ == nullptr) {
        return;
    }
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    if (count < 0) {
        return;
    }
    if (static_cast<std::uint64_t>(count) > max_entries) {
        // The destructor does not run when a constructor throws, so the handle has to be released
        // here.
        zip_discard(archive_);
        archive_ = nullptr;
        throw std::runtime_error("ZIP file had more entries than expected");
    }
    entries_.reserve(static_cast<std::size_t>(count));
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        // A skipped entry makes entries_ shorter than the archive, so a position in the list need
        // not equal entry.index.
        if (zip_stat_index(archive_, index, 0, &stat) != 0) {
            continue;
        }
        zip_entry entry;
        // libzip sets a bit in `valid` for each field it filled in; the others fall back to an
        // empty name or zero.
        entry.name = (stat.valid & ZIP_STAT_NAME) && stat.name ? stat.name : "";
        entry.index = index;
        entry.modification_time = (stat.valid & ZIP_STAT_MTIME) ? stat.mtime : 0;
        entry.compression_method = (stat.valid & ZIP_STAT_COMP_METHOD) ? stat.comp_method : 0;
        entry.encryption_method = (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) ? stat.encryption_method : 0;
        entry.size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
        entry.compressed_size = (stat.valid & ZIP_STAT_COMP_SIZE) ? stat.comp_size : 0;
        entry.crc = (stat.valid & ZIP_STAT_CRC) ? stat.crc : 0;
        entries_.push_back(std::move(entry));
    }
}

zip_file::~zip_file() {
    if (archive_ != nullptr) {
        // Read-only and unchanged: discarding writes nothing.
        zip_discard(archive_);
    }
}

std::vector<std::uint8_t> zip_file::read_entry(const zip_entry& entry) const {
    if (archive_ == nullptr) {
        return {};
    }
    // Checked before the buffer is allocated; exactly 64 MiB still passes.
    if (entry.size > max_entry_bytes) {
        throw std::runtime_error(
            fmt::format("ZIP entry \"{}\" is too large ({} bytes)", entry.name, entry.size));
    }
    // The owner closes the entry on every return path, including a failed read.
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(
        zip_fopen_index(archive_, entry.index, 0), &zip_fclose);
    if (!file) {
        return {};
    }
    std::vector<std::uint8_t> data(static_cast<std::size_t>(entry.size));
    std::uint64_t done = 0;
    while (done < data.size()) {
        const zip_int64_t got = zip_fread(file.get(), data.data() + done, data.size() - done);
        // Zero is an early end and a negative value an error; both discard what was read so far.
        // An entry of size zero never enters the loop and also returns empty data.
        if (got <= 0) {
            return {};
        }
        done += static_cast<std::uint64_t>(got);
    }
    return data;
}

}  // namespace tvl
