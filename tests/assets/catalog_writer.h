/*
 * Lays out a catalogue in memory and writes it to disk. build_catalog reserves a 104-byte header,
 * 140 bytes per object and 80 per texture, then appends the name tables, the attachments and the
 * geometry behind them. Records refer to appended data by byte offset, and the header gets its
 * table offsets and counts last. Texels go to a second buffer, into which the texture records
 * point. The offsets stay in catalog_files, so a test can change chosen bytes and write the files
 * again.
 */
#pragma once

// Builds small objects.rom / textures.rom pairs from a description, so the
// readers are tested on real bytes. Header-only so benchmarks and the fuzz
// target can use it too.

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tvl::test {

// Takes 24 bytes in the first game's layout and 28 in the other. Just one of shade and colour is
// written, depending on the layout.
struct fixture_vertex {
    float x = 0, y = 0, z = 0;
    float s = 0, t = 0;
    std::int16_t reference = 0;
    std::uint8_t shade = 0;     // first game
    std::uint32_t colour = 0;   // second game
};

// The defaults name vertices 0, 1 and 2, so a part using them needs at least three vertices.
struct fixture_face {
    std::uint16_t a = 0, b = 1, c = 2;
    std::uint16_t texture = 0;
};

struct fixture_part {
    float distance = 0;
    std::int32_t flags = 0;
    std::vector<fixture_vertex> vertices;
    std::vector<fixture_face> faces;
    std::vector<std::array<float, 3>> vectors;  // written when not empty
};

// The record has room for four parts; build_catalog writes the data of the first four and the
// count as described.
struct fixture_object {
    std::string name;
    float radius = 1;
    float draw_distance = 100;
    std::uint16_t attachment_count = 0;
    std::int16_t first_attachment = 0;
    std::vector<fixture_part> parts;
};

struct fixture_texture {
    std::string name;
    std::uint16_t width = 8;
    std::uint16_t height = 8;
    std::uint8_t first_level = 0;
    std::uint8_t last_level = 0;
    std::uint8_t format = 10;
    std::uint8_t extra_byte = 0;
    std::int32_t extra_word = 0;
    std::uint32_t colour_key = 0;
    std::array<std::uint8_t, 48> ncc{};
    std::vector<std::uint8_t> texels;          // appended to textures.rom
    std::optional<std::uint32_t> texel_offset; // else where the texels were appended
};

// A game value other than 1 selects the second layout. Attachments are copied as raw 16-byte
// records, without a check of their content.
struct catalog_description {
    int game = 2;  // 1 writes a nonzero layout byte
    std::vector<fixture_object> objects;
    std::vector<fixture_texture> textures;
    std::vector<std::array<std::uint8_t, 16>> attachments;
};

struct catalog_files {
    std::vector<std::uint8_t> objects;
    std::vector<std::uint8_t> textures;
    // Where the tables went, for tests that damage them.
    std::uint32_t object_names_offset = 0;
    std::uint32_t texture_names_offset = 0;
    std::uint32_t attachment_offset = 0;
    // Records follow the header directly: object 2 is at 104 + 280 = 384.
    std::uint32_t object_record(std::size_t i) const { return static_cast<std::uint32_t>(104 + 140 * i); }
    // The texture records come after the object records, so the object count is needed: with 2
    // objects, texture 1 is at 104 + 280 + 80 = 464.
    std::uint32_t texture_record(std::size_t i, std::size_t object_count) const
    {
        return static_cast<std::uint32_t>(104 + 140 * object_count + 80 * i);
    }
};

// Writes the low byte first and drops whatever is above 16 bits: 0x1234 becomes 34 12. Like the
// other put functions it does not grow the buffer, so the caller must have reserved the bytes.
inline void put_u16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put_u32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}
// Copies the bits of the float into an integer, which keeps the byte order the same as for
// put_u32. A cast would convert the value instead.
inline void put_f32(std::vector<std::uint8_t>& b, std::size_t at, float f)
{
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    put_u32(b, at, v);
}
// A shorter name keeps the zeros already in the buffer behind it. One of 16 characters or more
// fills the field and leaves no terminator.
inline void put_name(std::vector<std::uint8_t>& b, std::size_t at, const std::string& name)
{
    std::memcpy(&b[at], name.data(), std::min<std::size_t>(name.size(), 16));
}

// An attachment record with a callback number and a 16-bit word at bytes 2-3.
inline std::array<std::uint8_t, 16> make_attachment(std::uint16_t callback, std::uint16_t word = 0)
{
    // Bytes not set below stay zero. Both numbers are stored low byte first: callback 0x0102 puts
    // 2 in byte 6 and 1 in byte 7.
    std::array<std::uint8_t, 16> a{};
    a[2] = static_cast<std::uint8_t>(word);
    a[3] = static_cast<std::uint8_t>(word >> 8);
    a[6] = static_cast<std::uint8_t>(callback);
    a[7] = static_cast<std::uint8_t>(callback >> 8);
    return a;
}

// A triangle part of `count` vertices (at least 3) and one face per texture.
inline fixture_part make_part(std::vector<std::uint16_t> face_textures, std::size_t count = 3)
{
    fixture_part part;
    // The vertices lie on the x axis at 0, 1, 2 and so on, so they can be told apart by x, but the
    // triangles have no area.
    for (std::size_t k = 0; k < count; ++k)
        part.vertices.push_back({static_cast<float>(k), 0, 0, 0, 0});
    for (auto t : face_textures)
        part.faces.push_back({0, 1, 2, t});
    return part;
}

inline catalog_files build_catalog(const catalog_description& d)
{
    catalog_files f;
    auto& b = f.objects;
    const std::size_t n = d.objects.size(), m = d.textures.size();
    // The fixed records come first and are zeroed. With one object and two textures they end at
    // 104 + 140 + 160 = 404, where the object names begin.
    b.assign(104 + 140 * n + 80 * m, 0);
    b[0] = d.game == 1 ? 1 : 0;

    // Grows the buffer by zeroed bytes and returns where they start. Growing may move the buffer,
    // so the code below keeps offsets and not pointers across calls.
    auto append = [&](std::size_t bytes) {
        std::size_t at = b.size();
        b.resize(at + bytes);
        return at;
    };
    // With no objects this reserves nothing, and the offset is simply the current end.
    f.object_names_offset = static_cast<std::uint32_t>(append(24 * n));
    for (std::size_t i = 0; i < n; ++i) {
        const auto& o = d.objects[i];
        std::size_t e = f.object_names_offset + 24 * i;
        put_name(b, e, o.name);
        put_f32(b, e + 16, o.draw_distance);
        put_u16(b, e + 20, o.attachment_count);
        put_u16(b, e + 22, static_cast<std::uint16_t>(o.first_attachment));
    }
    // Name entries are 20 bytes here against 24 for objects: a 16-byte name followed by width and
    // height.
    f.texture_names_offset = static_cast<std::uint32_t>(append(20 * m));
    for (std::size_t i = 0; i < m; ++i) {
        const auto& t = d.textures[i];
        std::size_t e = f.texture_names_offset + 20 * i;
        put_name(b, e, t.name);
        put_u16(b, e + 16, t.width);
        put_u16(b, e + 18, t.height);
    }
    f.attachment_offset = static_cast<std::uint32_t>(append(16 * d.attachments.size()));
    for (std::size_t i = 0; i < d.attachments.size(); ++i)
        std::memcpy(&b[f.attachment_offset + 16 * i], d.attachments[i].data(), 16);

    // The stride must match the layout byte written at offset 0, or a reader would step through
    // the vertices wrongly.
    const std::size_t vertex_size = d.game == 1 ? 24 : 28;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& o = d.objects[i];
        std::size_t r = f.object_record(i);
        put_f32(b, r, o.radius);
        // The full count is stored even when it is above four, although the loop below stops at
        // four.
        put_u32(b, r + 8, static_cast<std::uint32_t>(o.parts.size()));
        for (std::size_t p = 0; p < o.parts.size() && p < 4; ++p) {
            const auto& part = o.parts[p];
            // Part descriptors start 12 bytes into the record and take 32 each; the fourth covers
            // 108 to 139 and ends exactly with the record.
            std::size_t pd = r + 12 + 32 * p;
            std::size_t vertices = append(vertex_size * part.vertices.size());
            for (std::size_t k = 0; k < part.vertices.size(); ++k) {
                const auto& v = part.vertices[k];
                std::size_t at = vertices + vertex_size * k;
                put_f32(b, at, v.x);
                put_f32(b, at + 4, v.y);
                put_f32(b, at + 8, v.z);
                put_f32(b, at + 12, v.s);
                put_f32(b, at + 16, v.t);
                put_u16(b, at + 20, static_cast<std::uint16_t>(v.reference));
                // The first layout has one byte at 22 and leaves 23 zero. The second has four
                // bytes at 22 to 25 and leaves 26 and 27 zero.
                if (d.game == 1)
                    b[at + 22] = v.shade;
                else
                    put_u32(b, at + 22, v.colour);
            }
            std::size_t faces = append(8 * part.faces.size());
            for (std::size_t k = 0; k < part.faces.size(); ++k) {
                const auto& face = part.faces[k];
                put_u16(b, faces + 8 * k, face.a);
                put_u16(b, faces + 8 * k + 2, face.b);
                put_u16(b, faces + 8 * k + 4, face.c);
                put_u16(b, faces + 8 * k + 6, face.texture);
            }
            // Without vectors both the offset and the count in the descriptor are 0, instead of an
            // offset to an empty block.
            std::size_t vectors = 0;
            if (!part.vectors.empty()) {
                vectors = append(12 * part.vectors.size());
                for (std::size_t k = 0; k < part.vectors.size(); ++k)
                    for (int c = 0; c < 3; ++c)
                        put_f32(b, vectors + 12 * k + 4 * c, part.vectors[k][c]);
            }
            // The descriptor is filled in after the data, because the offsets are known only once
            // the blocks have been appended.
            put_f32(b, pd, part.distance);
            put_u32(b, pd + 4, static_cast<std::uint32_t>(part.flags));
            put_u32(b, pd + 8, static_cast<std::uint32_t>(part.vertices.size()));
            put_u32(b, pd + 12, static_cast<std::uint32_t>(vertices));
            put_u32(b, pd + 16, static_cast<std::uint32_t>(part.faces.size()));
            put_u32(b, pd + 20, static_cast<std::uint32_t>(faces));
            put_u32(b, pd + 24, static_cast<std::uint32_t>(part.vectors.size()));
            put_u32(b, pd + 28, static_cast<std::uint32_t>(vectors));
        }
    }
    for (std::size_t i = 0; i < m; ++i) {
        const auto& t = d.textures[i];
        std::size_t r = f.texture_record(i, n);
        b[r] = t.first_level;
        b[r + 1] = t.last_level;
        b[r + 2] = t.format;
        b[r + 3] = t.extra_byte;
        // Taken before the insert, so it is the start of this texture's texels. A texture without
        // texels gets the same offset as the next one.
        std::uint32_t offset = static_cast<std::uint32_t>(f.textures.size());
        f.textures.insert(f.textures.end(), t.texels.begin(), t.texels.end());
        // An explicit offset replaces the computed one, even beyond the end of the buffer; the
        // texels are appended either way.
        put_u32(b, r + 8, t.texel_offset.value_or(offset));
        put_u32(b, r + 16, static_cast<std::uint32_t>(t.extra_word));
        put_u32(b, r + 24, t.colour_key);
        // These 48 bytes, from 32 to 79, fill the record to its end.
        std::memcpy(&b[r + 32], t.ncc.data(), 48);
    }

    // The header is completed last. The count at 100 takes its final four bytes, so the first
    // object record at 104 is untouched.
    put_u32(b, 76, f.attachment_offset);
    put_u32(b, 80, static_cast<std::uint32_t>(d.attachments.size()));
    put_u32(b, 88, f.object_names_offset);
    put_u32(b, 92, f.texture_names_offset);
    put_u32(b, 96, static_cast<std::uint32_t>(n));
    put_u32(b, 100, static_cast<std::uint32_t>(m));
    return f;
}

inline void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    // Creates the folder and its parents where needed; folders that already exist are no error.
    std::filesystem::create_directories(path.parent_path());
    // Truncates, so a shorter file written again leaves no bytes of the longer one behind.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// Writes both files into data_folder / folder.
inline void write_catalog(const std::filesystem::path& data_folder, const std::string& folder,
                          const catalog_files& files)
{
    write_bytes(data_folder / folder / "objects.rom", files.objects);
    write_bytes(data_folder / folder / "textures.rom", files.textures);
}

// Builds and writes in one step and returns the bytes, so that a test can alter them and use the
// other overload to replace the files.
inline catalog_files write_catalog(const std::filesystem::path& data_folder, const std::string& folder,
                                   const catalog_description& description)
{
    catalog_files files = build_catalog(description);
    write_catalog(data_folder, folder, files);
    return files;
}

// The texels of a texture of this size, format and level count.
inline std::size_t texel_bytes(const fixture_texture& t)
{
    // Formats from 8 up count two bytes per texel, lower ones a single byte.
    std::size_t bytes = 0, s = t.format >= 8 ? 2 : 1;
    // Both sides halve with each level. For 8 x 8 at two bytes, level 0 takes 8 * 16 = 128 and the
    // next 4 * 8 = 32, so two levels need 160.
    for (int l = 0; l <= t.last_level - t.first_level; ++l)
        bytes += static_cast<std::size_t>(t.height >> l) * ((t.width * s) >> l);
    return bytes;
}

}  // namespace tvl::test
