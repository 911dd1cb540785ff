#pragma once

#include <array>
#include <memory>

#include "games/vennix/flow/front_end_services.h"
#include "games/vennix/flow/program_movies.h"

namespace tvl {

class config;
class overlay_draw_list;
class player_data;
class scene_services;
struct vennix_flow;

// The attract and selection front end on the running program: the asset
// library (scene resets through `scene`, fonts on `overlay`), the settings,
// the station claim, the lamps, the attract steps with their demo races, the
// four movie slots streaming from the movie folders, and the race code's
// set-up calls, built-in names, paint jobs earned and the remembered player's
// grace period.
class program_front_end final : public vennix_front_end_services {
public:
    // Each may be null.
    program_front_end(scene_services* scene, overlay_draw_list* overlay, config* settings);

    // The session's player data (the teams' percentage); may be null.
    player_data* players = nullptr;
    // The flow the attract steps and the movies' clock belong to; may be null
    // (no steps run and movies stand still).
    vennix_flow* flow = nullptr;

    void clear_asset_library() override;
    std::int32_t load_object_loader(std::string_view folder) override;
    void mark_persistent_loaders() override;
    void begin_scene() override;
    std::optional<found_texture> find_texture(std::string_view name) override;
    void rebuild_fonts() override;
    std::size_t screen_element_count() override;
    attract_step_entry change_attract_step(std::int32_t step, bool enter) override;
    bool accept_attract_step(std::int32_t step) override;
    std::int32_t next_attract_track_step(std::int32_t step) override;
    void start_stop_demo_race(std::int32_t start, std::int32_t sound, std::int32_t track) override;
    bool advance_movie(front_movie slot) override;
    void play_movie(front_movie slot, std::int32_t movie, bool loop) override;
    void set_movie_loop(front_movie slot, bool loop) override;
    void set_movie_frame(front_movie slot, std::int32_t frame) override;
    void stop_movie(front_movie slot) override;
    bool has_movie(front_movie slot) override;
    const vennix_movie_player* movie_player(front_movie slot) const override;
    void switch_race_music(float volume, std::int32_t mode) override;
    void bind_car_part_objects(std::int32_t set) override;
    void reset_dob_pools() override;
    void reset_car_tuning() override;
    void load_track_progress(std::int32_t track) override;
    bool station_assigned() override;
    bool other_station_forming_race() override;
    void reset_best_time_plates() override;
    std::string lookup_hashed_text(std::string_view number) override;
    float time_window_factor() override;
    std::int32_t car_level_limit(std::int32_t kind, std::int32_t type) override;
    std::uint32_t team_percentage() override;
    void set_lamps(std::uint64_t bits, std::uint64_t hold) override;
    std::uint8_t text_language() override;
    std::uint8_t edition() override;
    float game_volume() override;
    float attract_volume() override;

private:
    scene_services* scene_;
    overlay_draw_list* overlay_;
    config* settings_;
    program_movie_source movie_source_;
    std::array<std::unique_ptr<vennix_movie_player>, 4> movies_;

    std::unique_ptr<vennix_movie_player>& slot(front_movie m) { return movies_[static_cast<std::size_t>(m)]; }
};

}  // namespace tvl
