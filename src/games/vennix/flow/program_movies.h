#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "games/vennix/race/movie_player.h"
#include "render/display_records.h"

namespace tvl {

class overlay_draw_list;
class texture_registry;
struct vennix_flow;

// Movie frames from the live asset library, streamed into the texture
// registry of the running renderer (`render_refs`); without a renderer the
// players count frames and stream nothing. Main thread.
class program_movie_source final : public movie_frame_source {
public:
    std::int32_t load_folder(const std::string& folder) override;
    std::int32_t texture_count(std::int32_t loader) override;
    void free_frame(std::int32_t loader, std::int32_t index) override;
    std::shared_ptr<movie_stream> open_stream() override;
};

// A movie stream on a texture registry: its streamed texture is added to the
// registry's list while the stream lives. A frame of another size or format
// than the shown ones (a new movie in the same slot) starts a new streamed
// texture.
std::shared_ptr<movie_stream> open_registry_stream(texture_registry& registry);

// A movie whose frames are not streamed (the stills) is shown from its
// folder's own GPU textures: they are uploaded once, when the running
// renderer does not hold them yet. Load failures throw.
void upload_still_frames(const vennix_movie_player& player);

// A movie frame over its rectangle (x, y, width, height in 640 x 480 units):
// a centred 2-D item showing the whole texture.
overlay_item movie_frame_item(texture_ref texture, const std::array<float, 4>& rectangle, std::uint32_t colour);

// The frames of the attract and loading movies that have a screen rectangle,
// as overlay quads over it (the selection screens place their own); a still
// shows the frame its owner chose.
void draw_movie_frames(vennix_flow& flow, overlay_draw_list& overlay);

}  // namespace tvl
