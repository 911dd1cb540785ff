#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/catalog_names.h"
#include "assets/catalog_records.h"
#include "assets/decoded_texture.h"
#include "assets/texture_formats.h"

namespace tvl {

class binary_file;
class object_loader;

// The texture half of a loader: the texture catalogue of objects.rom and the
// textures decoded from textures.rom, each on first use.
class texture_loader {
public:
    texture_loader(const std::string& folder, std::filesystem::path textures_file);
    texture_loader(const texture_loader&) = delete;
    texture_loader& operator=(const texture_loader&) = delete;

    std::int32_t index() const { return index_; }
    std::uint8_t game() const { return game_; }
    std::uint8_t kind() const { return kind_; }
    std::int32_t texture_count() const { return texture_count_; }
    const std::string& folder() const { return *folder_; }
    const std::filesystem::path& textures_file() const { return textures_file_; }

    const std::vector<texture_record>& records() const { return records_; }
    const catalog_name_map& names() const { return names_; }
    // Index of the first texture of that (cut) name, or -1.
    std::int32_t find_texture_index(std::string_view name) const { return find_catalog_name(names_, name); }

    // The decoded texture, decoding it from textures.rom on first use.
    // Throws std::out_of_range for an index outside the catalogue.
    decoded_texture* get_texture(std::int32_t index);
    void decode_all();
    void unload_texture(std::int32_t index);
    bool is_decoded(std::int32_t index) const;
    std::size_t decoded_count() const;
    // The slot as it stands, decoded or not.
    const decoded_texture& slot(std::int32_t index) const { return decoded_.at(static_cast<std::size_t>(index)); }

    // The device capabilities decoding chooses formats by: those of the chosen
    // device (texture_format_support) unless others are given here.
    void use_format_support(const texture_format_flags& support) { support_override_ = support; }
    texture_format_flags format_support() const
    {
        return support_override_ ? *support_override_ : device_texture_formats();
    }

private:
    friend class object_loader;
    friend decoded_texture* decode_texture(texture_loader&, std::int32_t, std::optional<binary_file>&);

    void stamp_index(std::int32_t index);
    void require_index(std::int32_t index) const;

    std::int32_t index_ = -1;
    std::uint8_t game_ = 0;
    std::uint8_t kind_ = 0;
    std::int32_t texture_count_ = 0;
    const std::string* folder_;
    std::filesystem::path textures_file_;
    std::vector<texture_record> records_;
    catalog_name_map names_;
    std::vector<decoded_texture> decoded_;
    std::vector<bool> decoded_flags_;
    std::optional<texture_format_flags> support_override_;
};

// Decodes one texture into its slot. `file` is textures.rom, opened here on
// first need (built-in textures never open it).
decoded_texture* decode_texture(texture_loader& loader, std::int32_t index, std::optional<binary_file>& file);

}  // namespace tvl
