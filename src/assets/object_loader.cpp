/*
 * Reads the catalogue of one data folder and keeps it in tables of objects, textures and
 * attachments. read_catalog reads the header first, because its counts, offsets and game number
 * steer the readers that follow. Each reader builds its table in local variables and moves it into
 * the members at the end, so an exception leaves the old state. The texture table goes straight
 * into the private members of textures_, which must hold the same index, game, kind and count as
 * the loader.
 */
#include "assets/object_loader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "assets/asset_errors.h"

namespace tvl {

namespace {

constexpr std::uint64_t header_size = 104;
constexpr std::uint64_t object_record_size = 140;
constexpr std::uint64_t texture_record_size = 80;
constexpr std::uint64_t object_name_size = 24;
constexpr std::uint64_t texture_name_size = 20;
constexpr std::uint64_t attachment_size = 16;
constexpr std::uint64_t part_descriptor_size = 32;

// File position of the first game's "CARS/CAR4/COL7" textures to their slot;
// position 14 is dropped.
constexpr std::int32_t col7_dropped_position = 14;
// Gives each remaining position its own slot: 2 to 13 move up to 3 to 14, 20 drops into the free
// slot 2, and 21 to 26 move down to 20 to 25. The caller must skip position 14 first; it would
// come back as 14, which position 13 has taken. A change here needs the same change in
// col7_face_texture.
std::int32_t col7_texture_slot(std::int32_t position)
{
    if (position >= 2 && position <= 13)
        return position + 1;
    if (position == 20)
        return 2;
    if (position >= 21 && position <= 26)
        return position - 1;
    return position;
}

// The long side spans 256 units and the short one 256 / quotient, so a quotient of 4 gives 1/64.
float scale_of_side(unsigned quotient) { return 1.0f / static_cast<float>(256 / quotient); }

}  // namespace

// Codes run from 0 for 8:1 wide over 3 for square to 6 for 1:8 tall. A 128 by 32 texture has
// quotient 4 and gets code 1 with scales 1/256 and 1/64.
texture_aspect aspect_of(unsigned width, unsigned height)
{
    constexpr float base = 1.0f / 256;
    // Also keeps a zero side away from the divisions below.
    if (width == 0 || height == 0 || width == height)
        return {3, base, base};
    // The quotient is rounded down, so 100 by 40 counts as 2:1, while 3:1 or 3:2 match no case and
    // are treated as square.
    if (width > height) {
        switch (width / height) {
        case 2: return {2, base, scale_of_side(2)};
        case 4: return {1, base, scale_of_side(4)};
        case 8: return {0, base, scale_of_side(8)};
        default: return {3, base, base};
        }
    }
    switch (height / width) {
    case 2: return {4, scale_of_side(2), base};
    case 4: return {5, scale_of_side(4), base};
    case 8: return {6, scale_of_side(8), base};
    default: return {3, base, base};
    }
}

std::int32_t finish_line_object_index = -1;

void publish_finish_line_object(const object_loader& loader)
{
    // A loader without a finish-line copy leaves the published index alone, so loading an ordinary
    // folder after a track does not clear it.
    if (loader.finish_line_object() >= 0)
        finish_line_object_index = loader.finish_line_object();
}

// Members are initialised in the order of their declaration. textures_ is built from folder_ and
// origin_ and therefore has to stay declared after them.
object_loader::object_loader(std::int32_t index, std::string folder, loader_origin origin, bool load_now)
    : index_(index),
      folder_(std::move(folder)),
      origin_(std::move(origin)),
      objects_path_(std::filesystem::path(folder_) / "objects.rom"),
      textures_(folder_, origin_.data_folder / folder_ / "textures.rom")
{
    textures_.index_ = index;
    // The order matters: models need the object records and the texture count from the catalogue,
    // and decoding needs the texture records.
    if (load_now) {
        read_catalog();
        load_all_models();
        textures_.decode_all();
    }
}

void object_loader::set_index(std::int32_t index)
{
    index_ = index;
    for (auto& object : objects_)
        object.ref.loader = index;
    // Slots that have not been read keep their ref of {-1, -1}; read_model later copies the ref
    // from the object record, which already carries the new index.
    for (std::size_t i = 0; i < models_.size(); ++i)
        if (loaded_models_[i])
            models_[i].ref.loader = index;
    textures_.stamp_index(index);
}

void object_loader::fail(std::string_view problem) const { throw asset_format_error(objects_file(), problem); }

const object_record* object_loader::find_object_record(std::string_view name) const
{
    // The pointer leads into objects_ and is only good while that table stands.
    std::int32_t i = find_object_index(name);
    return i < 0 ? nullptr : &objects_[static_cast<std::size_t>(i)];
}

std::span<const attachment_record> object_loader::attachments_of(const object_record& object) const
{
    // Returns before the range check, so the first index of an object without attachments may be
    // anything, even negative.
    if (object.attachment_count == 0)
        return {};
    // Computed in 64 bits as a half-open range: first 5 with count 3 needs a table of at least 8
    // records, and the message then names 5 to 7.
    std::int64_t first = object.first_attachment;
    std::int64_t end = first + object.attachment_count;
    if (first < 0 || end > static_cast<std::int64_t>(attachments_.size()))
        fail(fmt::format("object \"{}\" names attachments {} to {}, outside the table of {}", object.name, first,
                         end - 1, attachments_.size()));
    return std::span(attachments_).subspan(static_cast<std::size_t>(first), object.attachment_count);
}

void object_loader::read_catalog()
{
    binary_file file(objects_file());
    // Each step is skipped once its table is there, so a repeated call reads only what is still
    // missing, for example after a failure.
    if (!header_read_)
        read_header(file);
    // Tested against 0 and not for being positive, so that a negative count reaches the reader and
    // is reported there.
    if (object_count_ != 0 && objects_.empty())
        read_object_catalog(file);
    if (texture_count_ != 0 && textures_.records_.empty())
        read_texture_catalog(file);
    if (attachment_count_ != 0 && attachments_.empty())
        read_attachments(file);
}

void object_loader::read_header(binary_file& file)
{
    std::array<std::uint8_t, header_size> header;
    file.read(0, header);
    // Any value but 0 in the first byte means the first game. The folder kinds below depend on
    // this.
    game_ = header[0] != 0 ? 1 : 2;
    if (game_ == 1 && folder_ == "CARS/CAR4/COL7")
        kind_ = loader_kind_ostrel_col7;
    else if (folder_ == "SELECT" && game_ == 2 && origin_.running_variant == kestine_variant)
        kind_ = loader_kind_kestine_select;
    else if (folder_ == "STATIC" && game_ == 2)
        kind_ = loader_kind_vennix_static;
    else
        kind_ = loader_kind_none;
    // Must be set before the texture catalogue is read and before anything is decoded.
    textures_.game_ = game_;
    textures_.kind_ = kind_;
    attachment_offset_ = load_u32(&header[76]);
    attachment_count_ = load_i32(&header[80]);
    object_names_offset_ = load_u32(&header[88]);
    texture_names_offset_ = load_u32(&header[92]);
    // Both counts are the file's own here. The texture count is later replaced by the number of
    // slots, and the object count grows by one with the finish-line copy.
    object_count_ = load_i32(&header[96]);
    texture_count_ = load_i32(&header[100]);
    textures_.texture_count_ = texture_count_;
    header_read_ = true;
}

namespace {

// A name field of 16 bytes must end in a NUL.
std::optional<std::string> read_name(const std::uint8_t* field)
{
    // The last index is included, so a name of the greatest length passes if its NUL comes right
    // after it. Bytes behind the first NUL are ignored.
    for (int k = 0; k <= max_catalog_name_length; ++k)
        if (field[k] == 0)
            return std::string(reinterpret_cast<const char*>(field), static_cast<std::size_t>(k));
    return std::nullopt;
}

}  // namespace

bool object_loader::has_spare_model_slot() const
{
    // Depends on game_, so the header must have been read. Sizing the slots and adding the copy
    // both ask this and have to get the same answer.
    return game_ == 1 && folder_.starts_with("TRACKS");
}

void object_loader::read_object_catalog(binary_file& file)
{
    const std::int32_t count = object_count_;
    if (count < 0)
        throw_negative_count(objects_file(), "object count", count);
    // Bounds the two buffers below before they are allocated.
    if (count > max_catalog_entries)
        fail(fmt::format("{} objects, more than the {} a folder may hold", count, max_catalog_entries));
    const auto ucount = static_cast<std::size_t>(count);

    std::vector<std::uint8_t> names(ucount * object_name_size);
    file.read(object_names_offset_, names);
    std::vector<std::uint8_t> records(ucount * object_record_size);
    file.read(header_size, records);

    std::vector<object_record> objects;
    // Room for one more record lets the finish-line copy be appended without moving the others in
    // memory.
    objects.reserve(ucount + 1);
    catalog_name_map name_map;
    name_map.reserve(ucount + 1);
    for (std::size_t i = 0; i < ucount; ++i) {
        const std::uint8_t* entry = &names[i * object_name_size];
        const std::uint8_t* record = &records[i * object_record_size];
        auto name = read_name(entry);
        if (!name)
            fail(fmt::format("object {} has a name of more than {} characters", i, max_catalog_name_length));
        // Checked before the loop, since it decides how far the loop reads into the record: 12 + 4
        // * 32 = 140 bytes, so four descriptors fill a record exactly.
        std::int32_t part_count = load_i32(record + 8);
        if (part_count < 0 || part_count > max_parts_per_object)
            fail(fmt::format("object \"{}\" has {} parts; 0 to {} are allowed", *name, part_count,
                             max_parts_per_object));
        // Distances and radii steer culling and the choice of detail level.
        auto finite = [&](const std::uint8_t* field, std::string_view what) {
            const float v = load_f32(field);
            if (!std::isfinite(v))
                fail(fmt::format("object \"{}\" has a {} that is not a finite number", *name, what));
            return v;
        };
        object_record object;
        object.ref = {index_, static_cast<std::int32_t>(i)};
        object.draw_distance = finite(entry + 16, "draw distance");
        object.attachment_count = load_u16(entry + 20);
        object.first_attachment = load_i16(entry + 22);
        // The second game puts its last part's reach in place of a radius
        // that is not above 0 (a NaN included) when the object has parts.
        object.radius = load_f32(record);
        // A value that will be used must be finite. This also catches infinity, which is above 0;
        // only a second-game radius that read_model replaces gets past.
        if (game_ == 1 || object.radius > 0 || part_count == 0)
            object.radius = finite(record, "bounding radius");
        for (std::int32_t p = 0; p < part_count; ++p) {
            const std::uint8_t* d = record + 12 + p * part_descriptor_size;
            // The values are matched to the descriptor's fields by position, so their order must
            // follow its declaration.
            object.parts.push_back({finite(d, fmt::format("part {} distance", p)), load_i32(d + 4), load_i32(d + 8),
                                    load_i32(d + 12), load_i32(d + 16), load_i32(d + 20), load_i32(d + 24),
                                    load_i32(d + 28)});
        }
        // The name is moved out here, so the check above, which quotes it, cannot be used beyond
        // this point.
        object.name = std::move(*name);
        // Of several objects with one name the first keeps the entry; the others can be reached by
        // index only.
        name_map.try_emplace(object.name, static_cast<std::int32_t>(i));
        objects.push_back(std::move(object));
    }

    // Committed whole, so a failed read leaves nothing half-built behind.
    const std::size_t slots = ucount + (has_spare_model_slot() ? 1 : 0);
    objects_ = std::move(objects);
    object_names_ = std::move(name_map);
    // 40 objects in a track folder of the first game get 41 slots, the last one left blank for the
    // finish-line copy. The flags must keep the same length as the models.
    models_.assign(slots, model_record{});
    loaded_models_.assign(slots, false);
}

void object_loader::read_texture_catalog(binary_file& file)
{
    const std::int32_t count = texture_count_;
    if (count < 0)
        throw_negative_count(objects_file(), "texture count", count);
    if (count > max_catalog_entries)
        fail(fmt::format("{} textures, more than the {} a folder may hold", count, max_catalog_entries));
    const auto ucount = static_cast<std::size_t>(count);

    std::vector<std::uint8_t> names(ucount * texture_name_size);
    file.read(texture_names_offset_, names);
    // The texture records follow the object records of the file's own count.
    const std::uint64_t records_offset =
        header_size + object_record_size * static_cast<std::uint64_t>(std::max(object_count_, 0));
    // With 10 objects the records begin at 104 + 10 * 140 = 1504.
    std::vector<std::uint8_t> records(ucount * texture_record_size);
    file.read(records_offset, records);

    // The count of the file and the size of the table differ for two folders: 27 textures become
    // 26 slots in one, 5 become 7 in the other.
    std::int32_t slots = count;
    if (kind_ == loader_kind_ostrel_col7)
        slots -= 1;
    else if (kind_ == loader_kind_vennix_static)
        slots += 2;
    const auto uslots = static_cast<std::size_t>(slots);

    std::vector<texture_record> table(uslots);
    catalog_name_map name_map;
    name_map.reserve(uslots);
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t m = i;
        if (kind_ == loader_kind_ostrel_col7) {
            // Skipped before its name is read, so the dropped entry is not checked at all.
            if (i == col7_dropped_position)
                continue;
            m = col7_texture_slot(i);
            // Catches a file whose count does not suit the renumbering: 20 textures give 19 slots,
            // but position 19 stays 19 and would land behind the table.
            if (m >= slots)
                fail(fmt::format("texture {} of {} does not fit the layout of this folder", i, count));
        }
        const std::uint8_t* entry = &names[static_cast<std::size_t>(i) * texture_name_size];
        const std::uint8_t* record = &records[static_cast<std::size_t>(i) * texture_record_size];
        auto name = read_name(entry);
        if (!name)
            fail(fmt::format("texture {} has a name of more than {} characters", i, max_catalog_name_length));
        texture_record& t = table[static_cast<std::size_t>(m)];
        // The ref holds the slot, not the position in the file, as the rest of the program looks
        // textures up by slot.
        t.ref = {index_, m};
        t.name = std::move(*name);
        t.width = load_u16(entry + 16);
        t.height = load_u16(entry + 18);
        t.first_level = record[0];
        t.last_level = record[1];
        t.format = record[2];
        t.extra_byte = record[3];
        t.texel_offset = load_u32(record + 8);
        t.extra_word = load_i32(record + 16);
        t.colour_key = load_u32(record + 24);
        std::copy_n(record + 32, 48, t.ncc.begin());
        t.game = game_;
        auto aspect = aspect_of(t.width, t.height);
        t.aspect = aspect.code;
        t.s_scale = aspect.s_scale;
        t.t_scale = aspect.t_scale;
        // Very long and thin textures list levels below one texel; drop the last.
        if (game_ == 2 && (t.aspect == 0 || t.aspect == 6)) {
            unsigned longer = std::max(t.width, t.height);
            int levels = t.last_level - t.first_level + 1;
            // A 256 by 32 texture halves to 8 by 1 at its sixth level, so a seventh would have a
            // side of half a texel. In the same way 128 by 16 has five real levels and 64 by 8 has
            // four.
            if ((longer == 256 && levels == 7) || (longer == 128 && levels == 6) || (longer == 64 && levels == 5))
                t.last_level = static_cast<std::uint8_t>(t.last_level - 1);
        }
        name_map.try_emplace(t.name, m);
    }

    if (kind_ == loader_kind_kestine_select) {
        for (auto& t : table)
            if (t.name == "BLIPS") {
                // Shape code and scales were derived from the file's size above, so they have to
                // be replaced along with it.
                t.width = 16;
                t.height = 16;
                t.aspect = 3;
                t.s_scale = t.t_scale = 1.0f / 256;
            }
    }
    if (kind_ == loader_kind_vennix_static) {
        struct builtin {
            const char* name;
            std::uint16_t side;
            std::uint8_t level;
            std::uint8_t extra_byte;
        };
        // These two have no record in the file and take the last slots: after 5 textures from the
        // file they are numbers 5 and 6.
        const builtin builtins[2] = {{"DUST01", 64, 4, 1}, {"WHITE_FBALM", 16, 2, 0}};
        for (int k = 0; k < 2; ++k) {
            const std::int32_t m = slots - 2 + k;
            texture_record& t = table[static_cast<std::size_t>(m)];
            t = texture_record{};
            t.ref = {index_, m};
            t.name = builtins[k].name;
            t.width = t.height = builtins[k].side;
            // Equal first and last levels mean a single level.
            t.first_level = t.last_level = builtins[k].level;
            t.format = texel_argb4444;
            t.extra_byte = builtins[k].extra_byte;
            t.extra_word = 198;
            t.game = 2;
            t.aspect = 3;
            t.s_scale = t.t_scale = 1.0f / 256;
            // A texture of the same name in the file came first and keeps the entry.
            name_map.try_emplace(t.name, m);
        }
    }

    // From here on the count means slots. read_catalog does not come back once the table is
    // filled, so the adjustment is not applied twice.
    texture_count_ = slots;
    textures_.texture_count_ = slots;
    textures_.records_ = std::move(table);
    textures_.names_ = std::move(name_map);
    // One entry per slot, in step with the table, and nothing decoded yet.
    textures_.decoded_.assign(uslots, decoded_texture{});
    textures_.decoded_flags_.assign(uslots, false);
}

void object_loader::read_attachments(binary_file& file)
{
    if (attachment_count_ < 0)
        throw_negative_count(objects_file(), "attachment count", attachment_count_);
    // The cast comes after the sign check; a negative count would otherwise become an enormous
    // size.
    const auto count = static_cast<std::size_t>(attachment_count_);
    file.require(attachment_offset_, count * attachment_size);
    std::vector<std::uint8_t> bytes(count * attachment_size);
    file.read(attachment_offset_, bytes);
    std::vector<attachment_record> table(count);
    for (std::size_t i = 0; i < count; ++i)
        std::copy_n(&bytes[i * attachment_size], attachment_size, table[i].bytes.begin());
    attachments_ = std::move(table);
}

}  // namespace tvl
