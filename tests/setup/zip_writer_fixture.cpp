/*
 * Produces ZIP files for tests in two ways. Ordinary archives go through libzip, which collects
 * the members and writes them at close, so errors can surface as late as finish. Archives with
 * very many entries are assembled as bytes in memory and written in one go.
 */
#include "setup/zip_writer.h"

#include <fmt/format.h>
#include <zip.h>

#include <fstream>
#include <stdexcept>

namespace tvl::test {

namespace {

zip_t* create(const std::filesystem::path& path) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        throw std::runtime_error(fmt::format("cannot create {}: libzip error {}", path.string(), error));
    }
    return archive;
}

void finish(zip_t* archive) {
    if (zip_close(archive) != 0) {
        // A failed close leaves the archive open, so the message is copied out before the discard
        // frees it.
        const std::string message = zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error("cannot write archive: " + message);
    }
}

}  // namespace

void write_zip(const std::filesystem::path& path, const std::vector<zip_member>& members, bool compress) {
    zip_t* archive = create(path);
    for (const auto& member : members) {
        if (!member.name.empty() && member.name.back() == '/') {
            // libzip appends the slash of a folder entry itself, so "ROMS/" is passed as "ROMS".
            // Any data given for such a member is ignored.
            zip_dir_add(archive, member.name.substr(0, member.name.size() - 1).c_str(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        // The archive reads the buffer at close time; members outlive it.
        zip_source_t* source = zip_source_buffer(archive, member.data.data(), member.data.size(), 0);
        const zip_int64_t index = zip_file_add(archive, member.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // A successful add hands the source to the archive; after a failed one it still
            // belongs to the caller and must be freed here.
            zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("cannot add " + member.name);
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 1);
    }
    finish(archive);
}

void write_zip_of_empty_entries(const std::filesystem::path& path, std::size_t count) {
    // Written by hand: libzip takes long to write this many entries, and the
    // layout of empty stored entries is simple. Past 65535 entries the count
    // lives in the ZIP64 end records.
    std::string local, central;
    // ZIP fields are little-endian, so the low byte goes first: 0x4b50 becomes 50 4b, the letters
    // "PK".
    auto put16 = [](std::string& out, std::uint32_t v) {
        out.push_back(static_cast<char>(v & 0xff));
        out.push_back(static_cast<char>((v >> 8) & 0xff));
    };
    auto put32 = [&](std::string& out, std::uint32_t v) {
        put16(out, v & 0xffff);
        put16(out, v >> 16);
    };
    auto put64 = [&](std::string& out, std::uint64_t v) {
        put32(out, static_cast<std::uint32_t>(v));
        put32(out, static_cast<std::uint32_t>(v >> 32));
    };
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = fmt::format("{}", i);
        // Taken before the header is appended, because the central record must point at the
        // header's first byte. Entry 0 takes 30 bytes plus a one-byte name, so entry 1 starts at
        // 31.
        const auto offset = static_cast<std::uint32_t>(local.size());
        put32(local, 0x04034b50);
        put16(local, 20);  // version needed
        put16(local, 0);   // flags
        put16(local, 0);   // stored
        put16(local, 0);   // time
        put16(local, 0x21);  // 1980-01-01
        // Zero is the true CRC-32 of no data, so the entry passes a checksum test.
        put32(local, 0);   // crc
        put32(local, 0);   // compressed size
        put32(local, 0);   // size
        put16(local, static_cast<std::uint32_t>(name.size()));
        put16(local, 0);
        local += name;
        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, 0);
        put32(central, 0);
        put32(central, 0);
        put16(central, static_cast<std::uint32_t>(name.size()));
        put16(central, 0);  // extra
        put16(central, 0);  // comment
        put16(central, 0);  // disk
        put16(central, 0);  // internal attributes
        put32(central, 0);  // external attributes
        put32(central, offset);
        central += name;
    }
    std::string end;
    // Both offsets assume the final write order: local headers, central directory, end records.
    const std::uint64_t central_offset = local.size();
    const std::uint64_t zip64_offset = central_offset + central.size();
    put32(end, 0x06064b50);
    // The size of the rest of this record, without its signature and this field: 2 + 2 + 4 + 4 + 4
    // × 8 = 44.
    put64(end, 44);
    put16(end, 45);
    put16(end, 45);
    put32(end, 0);
    put32(end, 0);
    put64(end, count);
    put64(end, count);
    put64(end, central.size());
    put64(end, central_offset);
    // The locator tells a reader, which searches from the file's end, where the ZIP64 record
    // starts.
    put32(end, 0x07064b50);
    put32(end, 0);
    put64(end, zip64_offset);
    put32(end, 1);
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    // All-ones values in the classic end record send the reader to the ZIP64 record. They are
    // written for small counts too.
    put16(end, 0xffff);
    put16(end, 0xffff);
    put32(end, 0xffffffffu);
    put32(end, 0xffffffffu);
    put16(end, 0);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // If the open failed, setting the mask throws right here.
    out.exceptions(std::ios::badbit | std::ios::failbit);
    out << local << central << end;
}

}  // namespace tvl::test
