#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "assets/asset_errors.h"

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

// A row of a table of damaged object fields: what the damage is, the games
// whose readers read the field, the damage itself, and the field's name in
// the error.
struct object_damage {
    const char* what;
    std::vector<int> games;
    void (*damage)(fixtures::fixture_object&);
    const char* says;
};

// For each row and each of its games: `read` (given the row and the game)
// must fail with a format error naming "F/objects.rom" and `whose` with the
// row's field ("... has a <field> that is not a finite number").
inline void expect_damage_refused(std::span<const object_damage> rows, const std::string& whose,
                                  const std::function<void(const object_damage&, int game)>& read)
{
    for (const object_damage& r : rows) {
        for (int game : r.games) {
            SCOPED_TRACE(fmt::format("{}, game {}", r.what, game));
            try {
                read(r, game);
                ADD_FAILURE() << "no error";
            } catch (const asset_format_error& e) {
                const std::string what = e.what();
                EXPECT_NE(what.find("F/objects.rom"), std::string::npos) << what;
                EXPECT_NE(what.find(fmt::format("{} has a {} that is not a finite number", whose, r.says)),
                          std::string::npos)
                    << what;
            }
        }
    }
}

}  // namespace tvl::test
