#include "setup/zip_writer.h"

#include <fmt/format.h>
#include <zip.h>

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
            zip_dir_add(archive, member.name.substr(0, member.name.size() - 1).c_str(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        // The archive reads the buffer at close time; members outlive it.
        zip_source_t* source = zip_source_buffer(archive, member.data.data(), member.data.size(), 0);
        const zip_int64_t index = zip_file_add(archive, member.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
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
    zip_t* archive = create(path);
    for (std::size_t i = 0; i < count; ++i) {
        zip_source_t* source = zip_source_buffer(archive, nullptr, 0, 0);
        const std::string name = fmt::format("{}", i);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, 0);
        if (index < 0) {
            zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("cannot add entry");
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 1);
    }
    finish(archive);
}

}  // namespace tvl::test
