/*
 * Serialises an ImGui frame into plain bytes, so that two frames can be compared with a single
 * vector comparison. `take` fills the candidate buffer through `byte_writer`, with a count ahead
 * of each variable-length list, and compares it with the kept buffer. `keep` then turns the
 * candidate into the kept copy, so it belongs after the `take` of the same frame.
 */
#include "ui/draw_data_record.h"

#include <cstring>
#include <type_traits>

#include <imgui.h>

namespace tvl {

namespace {

class byte_writer {
public:
    // Clearing leaves the vector's capacity in place, so frames of similar size reuse the
    // allocation.
    explicit byte_writer(std::vector<std::byte>& out) : out_(out) { out_.clear(); }

    template <typename value_t>
    void value(const value_t& v) {
        static_assert(std::is_trivially_copyable_v<value_t>);
        bytes(&v, sizeof v);
    }
    void bytes(const void* data, std::size_t size) {
        // An empty ImVector has a null data pointer, which memcpy must not receive even for zero
        // bytes.
        if (size == 0) return;
        const std::size_t at = out_.size();
        out_.resize(at + size);
        std::memcpy(out_.data() + at, data, size);
    }

private:
    std::vector<std::byte>& out_;
};

// Field by field: padding bytes would make equal frames differ.
void write_vertices(byte_writer& out, const ImVector<ImDrawVert>& vertices) {
    out.value(vertices.Size);
    for (const ImDrawVert& v : vertices) {
        out.value(v.pos.x);
        out.value(v.pos.y);
        out.value(v.uv.x);
        out.value(v.uv.y);
        out.value(v.col);
    }
}

void write_commands(byte_writer& out, const ImVector<ImDrawCmd>& commands) {
    out.value(commands.Size);
    for (const ImDrawCmd& c : commands) {
        out.value(c.ClipRect.x);
        out.value(c.ClipRect.y);
        out.value(c.ClipRect.z);
        out.value(c.ClipRect.w);
        out.value(c.TextureId);
        out.value(c.VtxOffset);
        out.value(c.IdxOffset);
        out.value(c.ElemCount);
        out.value(c.UserCallback);
        out.value(c.UserCallbackData);
    }
}

}  // namespace

bool draw_data_record::take(const ImDrawData& data, const std::array<float, 4>& extra) {
    byte_writer out(candidate_);
    for (float value : extra) out.value(value);
    out.value(data.Valid);
    out.value(data.DisplayPos.x);
    out.value(data.DisplayPos.y);
    out.value(data.DisplaySize.x);
    out.value(data.DisplaySize.y);
    out.value(data.FramebufferScale.x);
    out.value(data.FramebufferScale.y);
    out.value(data.CmdListsCount);
    for (int i = 0; i < data.CmdListsCount; ++i) {
        const ImDrawList& list = *data.CmdLists[i];
        write_vertices(out, list.VtxBuffer);
        out.value(list.IdxBuffer.Size);
        out.bytes(list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
        write_commands(out, list.CmdBuffer);
    }
    has_candidate_ = true;
    return !has_kept_ || candidate_ != kept_;
}

void draw_data_record::keep() {
    // Without a new `take`, a second call would swap the older frame back in.
    if (!has_candidate_) return;
    // Swapping copies nothing and hands the old kept buffer to the next `take` for reuse.
    kept_.swap(candidate_);
    has_candidate_ = false;
    has_kept_ = true;
}

}  // namespace tvl
