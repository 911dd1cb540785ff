#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/binary_file.h"
#include "assets/catalog_names.h"
#include "assets/catalog_records.h"
#include "assets/model_record.h"
#include "assets/texture_loader.h"

namespace tvl {

// Folder-specific treatment of a loader.
enum loader_kind : std::uint8_t {
    loader_kind_none = 0,
    loader_kind_ostrel_col7 = 1,       // first game's "CARS/CAR4/COL7"
    loader_kind_kestine_select = 2,    // second game's "SELECT", Kestine edition
    loader_kind_vennix_static = 3,     // second game's "STATIC"
};

// The second game's variant number of the Kestine edition.
inline constexpr std::uint8_t kestine_variant = 5;

// Where a loader's folder lies and what it needs to know of the running game.
struct loader_origin {
    std::filesystem::path data_folder;  // the game's data folder; the loader's folder is below it
    std::uint8_t running_variant = 0;
};

// One extracted data folder: its objects.rom catalogue of objects and
// textures, the models read from it and the textures decoded from textures.rom.
class object_loader {
public:
    // With load_now the catalogue, every model and every texture are read at once.
    object_loader(std::int32_t index, std::string folder, loader_origin origin, bool load_now = false);
    object_loader(const object_loader&) = delete;
    object_loader& operator=(const object_loader&) = delete;

    std::int32_t index() const { return index_; }
    // Stamps a new index into the loader and every record it holds.
    void set_index(std::int32_t index);

    const std::string& folder() const { return folder_; }
    const loader_origin& origin() const { return origin_; }
    std::filesystem::path objects_file() const { return origin_.data_folder / objects_path_; }
    std::uint8_t game() const { return game_; }
    bool header_read() const { return header_read_; }
    std::uint8_t kind() const { return kind_; }
    std::uint32_t attachment_offset() const { return attachment_offset_; }
    std::int32_t attachment_count() const { return attachment_count_; }
    std::uint32_t object_names_offset() const { return object_names_offset_; }
    std::uint32_t texture_names_offset() const { return texture_names_offset_; }
    std::int32_t object_count() const { return object_count_; }
    std::int32_t texture_count() const { return texture_count_; }

    const std::vector<object_record>& objects() const { return objects_; }
    const catalog_name_map& object_names() const { return object_names_; }
    const std::vector<attachment_record>& attachments() const { return attachments_; }
    // The attachment records of one object; throws when its range leaves the table.
    std::span<const attachment_record> attachments_of(const object_record& object) const;

    const object_record* find_object_record(std::string_view name) const;
    std::int32_t find_object_index(std::string_view name) const { return find_catalog_name(object_names_, name); }

    void read_catalog();
    binary_file open_objects_file() const { return binary_file(objects_file()); }

    model_record& get_model(std::int32_t index);
    model_record& read_model(std::int32_t index, binary_file& file);
    void load_all_models();
    bool model_loaded(std::int32_t index) const;
    const std::vector<model_record>& models() const { return models_; }

    // Object index of the finish-line copy load_all_models appended, or -1.
    std::int32_t finish_line_object() const { return finish_line_object_; }

    texture_loader& textures() { return textures_; }
    const texture_loader& textures() const { return textures_; }

private:
    void read_header(binary_file& file);
    void read_object_catalog(binary_file& file);
    void read_texture_catalog(binary_file& file);
    void read_attachments(binary_file& file);
    bool has_spare_model_slot() const;
    void append_finish_line_copy();
    [[noreturn]] void fail(std::string_view problem) const;

    std::int32_t index_;
    std::uint8_t game_ = 0;
    bool header_read_ = false;
    std::uint8_t kind_ = loader_kind_none;
    std::uint32_t attachment_offset_ = 0;
    std::int32_t attachment_count_ = 0;
    std::uint32_t object_names_offset_ = 0;
    std::int32_t object_count_ = 0;
    std::uint32_t texture_names_offset_ = 0;
    std::int32_t texture_count_ = 0;
    std::string folder_;
    loader_origin origin_;
    std::filesystem::path objects_path_;
    std::vector<object_record> objects_;
    catalog_name_map object_names_;
    std::vector<model_record> models_;
    std::vector<bool> loaded_models_;
    bool finish_line_added_ = false;
    std::int32_t finish_line_object_ = -1;
    std::vector<attachment_record> attachments_;
    texture_loader textures_;
};

// Object index of the finish-line copy of the last completed track load, or
// -1. Main thread: the loads publish their loader's finish_line_object() here
// once they complete, never while a loader is read (which may happen on the
// upload worker).
extern std::int32_t finish_line_object_index;
void publish_finish_line_object(const object_loader& loader);

}  // namespace tvl
