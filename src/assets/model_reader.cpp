/*
 * Turns the part descriptors of the object catalogue into models with checked vertices, normals
 * and faces. read_model does the work: it checks the ranges of an object's parts against the file,
 * decodes them one by one and fills the model's slot only after the last part succeeds. get_model
 * opens the file for a single object, while load_all_models shares one open file and then adds a
 * retextured copy of the object that carries the finish-line marks. The catalogue has to be read
 * first, because objects, slots and the texture count come from it.
 */
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "assets/asset_errors.h"
#include "assets/object_loader.h"

namespace tvl {

namespace {

constexpr std::uint64_t game1_vertex_size = 24;
constexpr std::uint64_t game2_vertex_size = 28;
constexpr std::uint64_t face_size = 8;
constexpr std::uint64_t vector_size = 12;

// Face texture numbers of the first game's "CARS/CAR4/COL7", renumbered like
// its texture catalogue; the dropped texture 14 shows the file's texture 8.
std::uint16_t col7_face_texture(std::uint16_t t)
{
    // Must agree with col7_texture_slot, which moves the textures themselves: face number 8
    // becomes 9, just as the texture at position 8 lands in slot 9.
    if (t >= 2 && t <= 13)
        return static_cast<std::uint16_t>(t + 1);
    // Position 14 has no slot of its own, and 14 is now the slot of the file's texture 13, so
    // passing the number through would show the wrong picture.
    if (t == 14)
        return 9;
    if (t == 20)
        return 2;
    if (t >= 21 && t <= 26)
        return static_cast<std::uint16_t>(t - 1);
    return t;
}

}  // namespace

bool object_loader::model_loaded(std::int32_t index) const
{
    // The sign is tested before the cast; a negative index would otherwise turn into a huge
    // unsigned one.
    return index >= 0 && static_cast<std::size_t>(index) < loaded_models_.size() &&
           loaded_models_[static_cast<std::size_t>(index)];
}

// Opens the file only when the model is not loaded yet. The returned reference points into
// models_, so it lasts until that vector is rebuilt.
model_record& object_loader::get_model(std::int32_t index)
{
    if (model_loaded(index))
        return models_[static_cast<std::size_t>(index)];
    binary_file file = open_objects_file();
    return read_model(index, file);
}

model_record& object_loader::read_model(std::int32_t index, binary_file& file)
{
    if (model_loaded(index))
        return models_[static_cast<std::size_t>(index)];
    // models_ may hold one slot more than objects_, the spare for the finish-line copy. Testing
    // against both sizes keeps that slot from being read as if the file described it.
    if (index < 0 || static_cast<std::size_t>(index) >= objects_.size() ||
        static_cast<std::size_t>(index) >= models_.size())
        throw std::out_of_range(fmt::format("Object index {:d} is outside the {} objects of \"{}\"", index,
                                            objects_.size(), folder_));
    const object_record& object = objects_[static_cast<std::size_t>(index)];
    const std::uint64_t vertex_size = game_ == 1 ? game1_vertex_size : game2_vertex_size;
    const std::int32_t textures = textures_.texture_count();

    // Counts and ranges are checked against the file before anything is allocated.
    std::uint64_t largest_vertices = 0, largest_faces = 0;
    for (const auto& d : object.parts) {
        // The vector count matters for the first game only; the second game decides by the vector
        // offset and takes the vertex count instead.
        if (d.vertex_count < 0 || d.face_count < 0 || (game_ == 1 && d.vector_count < 0))
            throw_negative_count(objects_file(), fmt::format("vertex, face or vector count of \"{}\"", object.name),
                                 std::min({d.vertex_count, d.face_count, d.vector_count}));
        if (d.vertex_offset < 0 || d.face_offset < 0)
            fail(fmt::format("a part of \"{}\" lies at a negative offset", object.name));
        // The products are formed in 64 bits: a count below 2^31 times 28 cannot overflow.
        file.require(static_cast<std::uint64_t>(d.vertex_offset), static_cast<std::uint64_t>(d.vertex_count) * vertex_size);
        file.require(static_cast<std::uint64_t>(d.face_offset), static_cast<std::uint64_t>(d.face_count) * face_size);
        largest_vertices = std::max<std::uint64_t>(largest_vertices, static_cast<std::uint64_t>(d.vertex_count));
        largest_faces = std::max<std::uint64_t>(largest_faces, static_cast<std::uint64_t>(d.face_count));
    }
    // The buffers are shared by all parts and reserved for the largest one, so the resizing in
    // read_array does not reallocate the vertex and face buffers.
    std::vector<std::uint8_t> vertex_bytes, face_bytes, vector_bytes;
    vertex_bytes.reserve(largest_vertices * vertex_size);
    face_bytes.reserve(largest_faces * face_size);

    std::vector<model_part> parts;
    parts.reserve(object.parts.size());
    for (const auto& d : object.parts) {
        // Vector ranges are not covered by the loop above, so for them the offset and range checks
        // in here are the first.
        auto read_array = [&](std::vector<std::uint8_t>& bytes, std::int32_t offset, std::uint64_t count,
                              std::uint64_t size, const char* what) {
            if (offset < 0)
                fail(fmt::format("{} of \"{}\" at negative offset {}", what, object.name, offset));
            // Checked before allocating, so a wild count cannot ask for gigabytes.
            file.require(static_cast<std::uint64_t>(offset), count * size);
            bytes.resize(count * size);
            file.read(static_cast<std::uint64_t>(offset), bytes);
        };
        const auto vertex_count = static_cast<std::uint64_t>(d.vertex_count);
        const auto face_count = static_cast<std::uint64_t>(d.face_count);
        read_array(vertex_bytes, d.vertex_offset, vertex_count, vertex_size, "vertices");
        read_array(face_bytes, d.face_offset, face_count, face_size, "faces");

        model_part part;
        part.game = game_;
        part.flags = static_cast<std::uint16_t>(d.flags & 0xFFFF);
        // The first game stores a plain distance, so 30 becomes 900. The second game's value is
        // kept as it stands and is treated as a square when a radius is derived from it below.
        part.distance = game_ == 1 ? d.distance * d.distance : d.distance;

        std::uint64_t vectors = 0;
        if (game_ == 1 && d.vector_count > 0) {
            // Vectors serve as vertex normals: one per vertex.
            if (d.vector_count != d.vertex_count)
                fail(fmt::format("a part of \"{}\" has {} vectors for {} vertices", object.name, d.vector_count,
                                 d.vertex_count));
            // Equal counts are what allows the loops below to index vertices and vectors with the
            // same j.
            vectors = vertex_count;
        } else if (game_ == 2 && d.vector_offset > 0) {
            // The second game has no count to compare; an offset of 0 or less means that the part
            // has no normals.
            vectors = vertex_count;
        }
        // Geometry that is not a finite number would draw the object wrong. A
        // first-game vertex that refers to an earlier one is drawn as a copy of
        // it, so its position and normal are never used and stay unchecked; the
        // second game also measures dob boxes over every vertex's position.
        const std::size_t part_number = parts.size();
        // Passes a good value through, so that a field can be checked and assigned in one step.
        // The part number in the message counts from 0, because the part is not in the list yet.
        auto finite = [&](const std::uint8_t* field, std::size_t vertex, const char* what) {
            const float value = load_f32(field);
            if (!std::isfinite(value))
                fail(fmt::format("vertex {} of part {} of \"{}\" has a {} that is not a finite number", vertex,
                                 part_number, object.name, what));
            return value;
        };
        part.vertices.resize(vertex_count);
        for (std::size_t j = 0; j < vertex_count; ++j) {
            const std::uint8_t* p = &vertex_bytes[j * vertex_size];
            model_vertex& v = part.vertices[j];
            // Read before the position, since it decides whether the position has to be finite.
            v.reference = load_i16(p + 20);
            if (v.reference == 0 || game_ == 2) {
                v.x = finite(p, j, "position");
                v.y = finite(p + 4, j, "position");
                v.z = finite(p + 8, j, "position");
            } else {
                v.x = load_f32(p);
                v.y = load_f32(p + 4);
                v.z = load_f32(p + 8);
            }
            v.s = finite(p + 12, j, "texture coordinate");
            v.t = finite(p + 16, j, "texture coordinate");
            // The first game keeps one inverted brightness byte: 0 gives white, 255 black, and 64
            // gives 255 - 64 = 191, or 0xFFBFBFBF. Multiplying by 0x010101 copies the byte into
            // red, green and blue without a carry. The second game stores all four channels.
            v.colour = game_ == 1 ? 0xFF000000u + (255u - p[22]) * 0x010101u : load_u32(p + 22);
        }

        if (vectors > 0) {
            read_array(vector_bytes, d.vector_offset, vectors, vector_size, "vectors");
            part.vectors.resize(vectors);
            for (std::size_t j = 0; j < vectors; ++j) {
                const std::uint8_t* p = &vector_bytes[j * vector_size];
                if (game_ == 1 && part.vertices[j].reference != 0)
                    part.vectors[j] = {load_f32(p), load_f32(p + 4), load_f32(p + 8)};
                else
                    part.vectors[j] = {finite(p, j, "normal"), finite(p + 4, j, "normal"), finite(p + 8, j, "normal")};
            }
        }

        part.faces.resize(face_count);
        for (std::size_t j = 0; j < face_count; ++j) {
            const std::uint8_t* p = &face_bytes[j * face_size];
            model_face& f = part.faces[j];
            f.a = load_u16(p);
            f.b = load_u16(p + 2);
            f.c = load_u16(p + 4);
            f.texture = load_u16(p + 6);
            // Renumbered before the range check, because the texture count already leaves out the
            // dropped texture: with 27 textures in the file there are 26 slots, and face number 26
            // passes only as 25.
            if (kind_ == loader_kind_ostrel_col7)
                f.texture = col7_face_texture(f.texture);
            if (f.a >= vertex_count || f.b >= vertex_count || f.c >= vertex_count)
                fail(fmt::format("face {} of \"{}\" names a vertex outside its {} vertices", j, object.name,
                                 vertex_count));
            if (f.texture >= textures)
                fail(fmt::format("face {} of \"{}\" names texture {}, outside the {} textures", j, object.name,
                                 f.texture, textures));
        }
        parts.push_back(std::move(part));
    }

    // Nothing in the slot has been touched up to here, so a part that fails leaves the model
    // unread and a later call can try again.
    model_record& model = models_[static_cast<std::size_t>(index)];
    model.ref = object.ref;
    // Points at this loader's own string, so a model record, copied or not, must not outlive the
    // loader.
    model.folder = &folder_;
    model.name = object.name;
    model.draw_distance = object.draw_distance;
    model.game = game_;
    model.has_flagged_part = std::any_of(parts.begin(), parts.end(), [](const model_part& p) {
        return (p.flags & 1) != 0;
    }) ? 1 : 0;
    model.attachment_count = object.attachment_count;
    model.first_attachment = object.first_attachment;
    model.radius = object.radius;
    // Written as a negation so that a NaN radius is replaced too. A last part with distance 900
    // gives radius 30; the lower bound of 0 keeps the root from becoming NaN.
    if (game_ == 2 && !(object.radius > 0) && !parts.empty())
        model.radius = std::sqrt(std::max(parts.back().distance, 0.0f));
    model.parts = std::move(parts);
    loaded_models_[static_cast<std::size_t>(index)] = true;
    return model;
}

void object_loader::load_all_models()
{
    if (objects_.empty())
        return;
    binary_file file = open_objects_file();
    // The smaller size leaves out the spare slot: 40 objects with 41 slots give 40 reads.
    const auto count = static_cast<std::int32_t>(std::min(objects_.size(), models_.size()));
    for (std::int32_t i = 0; i < count; ++i)
        read_model(i, file);
    // Has to follow the loop, as the copy is made from a model that is already loaded. A second
    // call changes nothing.
    append_finish_line_copy();
}

void object_loader::append_finish_line_copy()
{
    if (finish_line_added_ || !has_spare_model_slot() || attachments_.empty())
        return;
    const std::size_t n = objects_.size();
    // The copy goes into slot n, so exactly one free slot behind the file's objects is required.
    if (models_.size() != n + 1)
        return;

    struct marked_face {
        std::int64_t record;
        std::uint16_t face;
    };
    std::vector<marked_face> marked;
    // At most ten marks are taken, in table order; each names a face by number.
    for (std::size_t r = 0; r < attachments_.size() && marked.size() < 10; ++r)
        if (attachments_[r].callback() == finish_line_callback)
            marked.push_back({static_cast<std::int64_t>(r), attachments_[r].word_at(2)});
    if (marked.empty())
        return;

    // The first object whose attachment range holds a mark is copied. Ranges are half open: first
    // 5 with count 3 covers records 5 to 7, and a count of 0 covers none.
    const object_record* owner = nullptr;
    for (const auto& object : objects_) {
        const std::int64_t first = object.first_attachment;
        const std::int64_t end = first + object.attachment_count;
        if (std::any_of(marked.begin(), marked.end(),
                        [&](const marked_face& m) { return m.record >= first && m.record < end; })) {
            owner = &object;
            break;
        }
    }
    if (!owner)
        return;

    const auto d = static_cast<std::size_t>(owner->ref.object);
    object_record copy = *owner;
    copy.name += "FL";
    copy.ref = {index_, static_cast<std::int32_t>(n)};
    // A full copy with its own faces, so the new texture does not show on the original object.
    model_record model = models_[d];
    model.ref = copy.ref;
    model.name = copy.name;

    const std::int32_t finish = textures_.find_texture_index("FINISH");
    const auto finish_texture = static_cast<std::uint16_t>(finish);  // -1 becomes 0xFFFF
    // The marks apply to the first part alone; further parts keep their textures.
    if (!model.parts.empty()) {
        auto& faces = model.parts.front().faces;
        // Marked faces are given per track; those beyond this part's faces are skipped.
        for (const auto& m : marked)
            if (m.face < faces.size())
                faces[m.face].texture = finish_texture;
    }

    // An object of that name in the file keeps its entry. The name is used here before the record
    // is moved away on the next line.
    object_names_.try_emplace(copy.name, static_cast<std::int32_t>(n));
    objects_.push_back(std::move(copy));
    models_[n] = std::move(model);
    loaded_models_[n] = true;
    // The count now goes beyond the file's own. The position of the texture records is derived
    // from it, so the texture catalogue must have been read before this.
    object_count_ = static_cast<std::int32_t>(n + 1);
    finish_line_added_ = true;
    finish_line_object_ = static_cast<std::int32_t>(n);
}

}  // namespace tvl
