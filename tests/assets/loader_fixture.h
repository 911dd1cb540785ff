#pragma once

#include <memory>
#include <string>

#include "assets/object_loader.h"
#include "fixtures/catalog_writer.h"
#include "support/temp_folder.h"

namespace tvl::test {

// A data folder in a temporary folder, with helpers that write a catalogue
// into it and make a loader over it.
class loader_fixture {
public:
    const std::filesystem::path& data_folder() const { return folder_.path(); }
    loader_origin origin(std::uint8_t variant = 0) const { return {folder_.path(), variant}; }

    fixtures::catalog_files write(const std::string& folder, const fixtures::catalog_description& d)
    {
        return fixtures::write_catalog(folder_.path(), folder, d);
    }
    void write(const std::string& folder, const fixtures::catalog_files& files)
    {
        fixtures::write_catalog(folder_.path(), folder, files);
    }

    std::unique_ptr<object_loader> make(const std::string& folder, std::uint8_t variant = 0, std::int32_t index = 0)
    {
        return std::make_unique<object_loader>(index, folder, origin(variant));
    }
    // Writes the catalogue and reads it.
    std::unique_ptr<object_loader> load(const std::string& folder, const fixtures::catalog_description& d,
                                        std::uint8_t variant = 0)
    {
        write(folder, d);
        auto loader = make(folder, variant);
        loader->read_catalog();
        return loader;
    }

private:
    temp_folder folder_;
};

inline fixtures::fixture_texture plain_texture(std::string name, std::uint16_t w = 8, std::uint16_t h = 8)
{
    fixtures::fixture_texture t;
    t.name = std::move(name);
    t.width = w;
    t.height = h;
    t.format = 10;
    t.texels.assign(fixtures::texel_bytes(t), 0x11);
    return t;
}

inline fixtures::fixture_object plain_object(std::string name, std::vector<std::uint16_t> face_textures = {0})
{
    fixtures::fixture_object o;
    o.name = std::move(name);
    o.parts.push_back(fixtures::make_part(std::move(face_textures)));
    return o;
}

}  // namespace tvl::test
