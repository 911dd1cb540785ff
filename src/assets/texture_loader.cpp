/*
 * Decodes catalogue textures on demand into slots that hold their texels, level table and GPU
 * format. Records, slots and decoded flags share one index. decode_texture does the work for both
 * single requests and decode_all: it picks a format, fills in the slot, lays out the levels,
 * fetches the stored bytes from the program or the textures file, and converts them. The flag is
 * set last, so a slot counts as decoded only once everything has succeeded.
 */
#include "assets/texture_loader.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>

#include "assets/asset_errors.h"
#include "assets/binary_file.h"
#include "assets/builtin_textures.h"
#include "assets/object_loader.h"
#include "assets/texel_converters.h"
#include "assets/texture_format_choice.h"

namespace tvl {

namespace {

// Also raised for a known format when the texture has no levels or its conversion yields nothing.
[[noreturn]] void throw_unsupported(std::uint8_t format)
{
    throw std::runtime_error(fmt::format("Unsupported texture format: 0x{:02X}", format));
}

// One mipmap level as stored. file_size can exceed the bytes of its texels, so the two are kept
// apart.
struct source_level {
    std::uint64_t file_offset;
    std::uint64_t file_size;  // bytes this level spans in textures.rom
    std::uint64_t texels;
    std::uint16_t width;
    std::uint16_t height;
    std::uint32_t level_number;
};

std::vector<std::uint8_t> convert(const texture_record& record, const texture_format_choice& choice,
                                  std::span<const std::uint8_t> source, std::size_t texels)
{
    using route = texture_format_choice::route;
    if (choice.path == route::ai44_to_rg8)
        return convert_ai44_to_rg8(source, texels);
    if (choice.path == route::native) {
        // On the native route the stored and uploaded texel sizes are equal, so this is a plain
        // copy. The caller must have checked that the source covers all texels.
        std::vector<std::uint8_t> bytes(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(texels * choice.bytes_per_texel));
        if (choice.swap)
            for (std::size_t k = 0; k + 1 < bytes.size(); k += 2)
                std::swap(bytes[k], bytes[k + 1]);
        return bytes;
    }
    switch (record.format) {
    case texel_yiq422: {
        const ncc_table table = unpack_ncc_table(record.ncc);
        // Which key means "none" differs between the games.
        const bool keyed = record.game == 1 ? record.colour_key != 0xFFFFFFFFu : record.colour_key != 0;
        // Key 0 thus still selects the keyed decoder in game 1, and 0xFFFFFFFF does so in the
        // other games.
        return keyed ? decode_yiq_keyed(source, texels, table, record.colour_key)
                     : decode_yiq(source, texels, table);
    }
    case texel_ayiq8422: {
        const ncc_table table = unpack_ncc_table(record.ncc);
        return choice.swap ? decode_ayiq_swapped(source, texels, table) : decode_ayiq(source, texels, table);
    }
    case texel_alpha8: return convert_alpha8(source, texels);
    case texel_intensity8: return convert_intensity8(source, texels);
    case texel_ai44: return convert_ai44(source, texels);
    case texel_rgb565:
        return choice.swap ? convert_rgb565_swapped(source, texels) : convert_rgb565(source, texels);
    case texel_argb1555:
        return choice.swap ? convert_argb1555_swapped(source, texels) : convert_argb1555(source, texels);
    case texel_argb4444: return convert_argb4444(source, texels);
    case texel_ai88: return convert_ai88(source, texels);
    default: throw_unsupported(record.format);
    }
}

}  // namespace

// Keeps the address of folder, not a copy, and decoded slots receive the same pointer. The string
// must outlive both.
texture_loader::texture_loader(const std::string& folder, std::filesystem::path textures_file)
    : folder_(&folder), textures_file_(std::move(textures_file))
{
}

// Slots hold a copy of their record's ref, so both are updated; a later decode copies the stamped
// record. Records with a negative texture number are left alone.
void texture_loader::stamp_index(std::int32_t index)
{
    index_ = index;
    for (auto& record : records_)
        if (record.ref.texture >= 0)
            record.ref.loader = index;
    for (auto& slot : decoded_)
        slot.ref.loader = index;
}

void texture_loader::require_index(std::int32_t index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= records_.size())
        throw std::out_of_range(fmt::format("Texture index {:d} is outside the {} textures of \"{}\"", index,
                                            records_.size(), *folder_));
}

// Answers false for an index out of range, where require_index throws.
bool texture_loader::is_decoded(std::int32_t index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < decoded_flags_.size() &&
           decoded_flags_[static_cast<std::size_t>(index)];
}

std::size_t texture_loader::decoded_count() const
{
    return static_cast<std::size_t>(std::count(decoded_flags_.begin(), decoded_flags_.end(), true));
}

// Returns the loader's own slot, not a copy, so unload_texture later empties the texels seen
// through this pointer.
decoded_texture* texture_loader::get_texture(std::int32_t index)
{
    require_index(index);
    if (is_decoded(index))
        return &decoded_[static_cast<std::size_t>(index)];
    std::optional<binary_file> file;
    return decode_texture(*this, index, file);
}

void texture_loader::decode_all()
{
    // Shared by all the calls, so the textures file is opened at most once. A texture that fails
    // ends the loop with its exception; those before it stay decoded.
    std::optional<binary_file> file;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(records_.size()); ++i)
        decode_texture(*this, i, file);
}

void texture_loader::unload_texture(std::int32_t index)
{
    if (!is_decoded(index))
        return;
    auto& slot = decoded_[static_cast<std::size_t>(index)];
    // Only the texels go; the slot's description stays. With the flag cleared, the next request
    // decodes the texture again.
    slot.texels = {};
    decoded_flags_[static_cast<std::size_t>(index)] = false;
}

decoded_texture* decode_texture(texture_loader& loader, std::int32_t index, std::optional<binary_file>& file)
{
    loader.require_index(index);
    const auto i = static_cast<std::size_t>(index);
    decoded_texture& slot = loader.decoded_[i];
    if (loader.decoded_flags_[i])
        return &slot;
    const texture_record& record = loader.records_[i];
    const texture_format_choice choice = choose_texture_format(record.format, record.game, loader.format_support());

    // The description is filled in before any check, so it is set even when decoding then throws.
    slot.ref = record.ref;
    slot.folder = loader.folder_;
    slot.name = record.name;
    slot.width = record.width;
    slot.height = record.height;
    slot.first_level = record.first_level;
    slot.last_level = record.last_level;
    slot.game = record.game;
    slot.format = record.format;
    slot.aspect = record.aspect;
    slot.extra_byte = record.extra_byte;
    slot.bytes_per_texel = choice.bytes_per_texel;
    slot.extra_word = record.extra_word;
    slot.colour_key = record.colour_key;
    slot.ncc = record.ncc;
    slot.s_scale = record.s_scale;
    slot.t_scale = record.t_scale;
    slot.gpu_format = choice.gpu_format;
    // Clears what an earlier decode left behind; the swizzle and texels are set again only on
    // success.
    slot.swizzle = {};
    slot.levels = {};
    slot.level_count = 0;
    slot.texels = {};

    if (choice.path == texture_format_choice::route::unsupported)
        throw_unsupported(record.format);
    // Both ends count: levels 3 to 8 make 6. A first level above the last gives zero or less.
    const int level_count = record.last_level - record.first_level + 1;
    if (level_count <= 0)
        throw_unsupported(record.format);  // no levels, no texels
    auto fail = [&](std::string_view problem) -> void {
        throw asset_format_error(loader.textures_file_, fmt::format("texture \"{}\" {}", record.name, problem));
    };
    // The level table is written by index further down, so the count is limited before any level
    // is built.
    if (level_count > max_texture_levels)
        fail(fmt::format("has {} levels; at most {} are supported", level_count, max_texture_levels));
    // Guarantees that the chain below has at least its largest level, which levels.front() and
    // levels.size() - 1 rely on.
    if (record.width == 0 || record.height == 0)
        fail("has a zero width or height");

    const unsigned sbpt = source_bytes_per_texel(record.format);
    std::vector<source_level> levels;
    std::vector<std::uint8_t> source;
    std::uint64_t texel_count = 0;

    const std::string& name = record.name;
    std::vector<std::uint8_t> builtin_bytes;
    // These names take their texels from the program, as a single level that replaces the record's
    // chain: 64 x 64 is 4096 texels, or 8192 bytes at two each. The slot's size and level range
    // still come from the record, and so does the format used for conversion.
    if (loader.kind_ == loader_kind_vennix_static && name == "DUST01") {
        builtin_bytes = builtin_dust_texels();
        levels.push_back({0, 8192, 4096, 64, 64, 4});
    } else if (loader.kind_ == loader_kind_vennix_static && name == "WHITE_FBALM") {
        builtin_bytes = builtin_white_fbalm_texels();
        levels.push_back({0, 512, 256, 16, 16, 2});
    } else if (loader.kind_ == loader_kind_kestine_select && name == "BLIPS") {
        const auto& blips = builtin_blips_texels();
        builtin_bytes.assign(blips.begin(), blips.end());
        levels.push_back({0, 256, 256, 16, 16, 4});
    }
    const bool builtin = !levels.empty();

    if (!builtin) {
        // Sizes in 64 bits: a 256 x 256 level of a 16-bit format alone is 128 KiB.
        std::uint64_t offset = record.texel_offset;
        for (int l = 0; l < level_count; ++l) {
            const unsigned w = record.width >> l, h = record.height >> l;
            if (w == 0 || h == 0)
                break;  // levels below one texel carry nothing; the chain ends here
            // The row is halved in bytes, not texels. A 16-bit texture 5 wide has 10 bytes per
            // row, so level 1 spans 5 bytes per row though its 2 texels need 4.
            const std::uint64_t size = static_cast<std::uint64_t>(h) * ((static_cast<std::uint64_t>(record.width) * sbpt) >> l);
            levels.push_back({offset, size, static_cast<std::uint64_t>(w) * h, static_cast<std::uint16_t>(w),
                              static_cast<std::uint16_t>(h), static_cast<std::uint32_t>(record.last_level - l)});
            offset += size;
        }
        // Raises the first level when the chain ended early. At 256 x 64 with last level 8, height
        // reaches zero after 7 levels, so the first level becomes 2.
        slot.first_level = static_cast<std::uint8_t>(record.last_level - (levels.size() - 1));
    }
    for (const auto& level : levels)
        texel_count += level.texels;

    // Level offsets are stored in 32 bits, so the whole output must stay within that range.
    const std::uint64_t output_bytes = texel_count * choice.bytes_per_texel;
    if (output_bytes > std::numeric_limits<std::uint32_t>::max())
        fail("is too large");

    // Level table: levels packed back to back in the output, largest first.
    std::uint64_t position = 0;
    for (std::size_t l = 0; l < levels.size(); ++l) {
        // Offsets count output bytes: in RGBA8, the level after a 64 x 64 one starts at 4096 * 4 =
        // 16384.
        slot.levels[l] = {static_cast<std::uint32_t>(position * choice.bytes_per_texel), levels[l].level_number,
                          levels[l].width, levels[l].height};
        position += levels[l].texels;
    }
    slot.level_count = static_cast<std::uint8_t>(levels.size());

    if (builtin) {
        source = std::move(builtin_bytes);
    } else {
        // Opened only when a texture really needs it, and left open in the caller's optional for
        // the next one.
        if (!file)
            file.emplace(loader.textures_file_);
        const std::uint64_t needed = texel_count * sbpt;
        // Checked before allocating: the file bounds how much a record can ask for.
        file->require(levels.front().file_offset, needed);
        source.resize(needed);
        // When no level has surplus bytes, the whole chain can be read in one go.
        bool back_to_back = std::all_of(levels.begin(), levels.end(),
                                        [&](const source_level& l) { return l.file_size == l.texels * sbpt; });
        if (back_to_back) {
            file->read(levels.front().file_offset, source);
        } else {
            std::uint64_t at = 0;
            // Reads only the texel bytes of each level and packs them together, leaving out the
            // surplus in between.
            for (const auto& level : levels) {
                const std::uint64_t bytes = level.texels * sbpt;
                file->read(level.file_offset, std::span(source).subspan(at, bytes));
                at += bytes;
            }
        }
    }
    // A replacement or record whose bytes cannot cover its texels is refused
    // rather than read past.
    if (source.size() < texel_count * sbpt)
        fail(fmt::format("needs {} bytes of texels but has {}", texel_count * sbpt, source.size()));

    // Levels lie in the source without gaps, so all of them convert as one run of texels, in the
    // order the level table assumes.
    std::vector<std::uint8_t> texels = convert(record, choice, source, texel_count);
    if (texels.empty())
        throw_unsupported(record.format);
    slot.texels = std::move(texels);
    slot.swizzle = choice.swizzle;
    // Reached only when nothing has thrown; after a failure, the next request starts over.
    loader.decoded_flags_[i] = true;
    return &slot;
}

}  // namespace tvl
