#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "assets/asset_refs.h"
#include "games/vennix/flow/front_end_state.h"

namespace tvl {

class vennix_movie_player;

// A texture the asset library found: its reference and size in pixels.
struct found_texture {
    texture_ref ref;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

// What change_attract_step reports of the step it entered.
struct attract_step_entry {
    // The step started music of its own.
    bool own_music = false;
    // The clip the step chose (even steps), -1 none.
    std::int32_t clip = -1;
};

// What the attract sequence and the selection front end need of the program
// beyond the frame's services: the asset library, the attract steps, demo
// races and movies, the race set-up, and a few values of the settings. The
// program's implementation does what exists today; tests record the calls.
// Main thread.
class vennix_front_end_services {
public:
    virtual ~vennix_front_end_services() = default;

    // --- Asset library ---
    virtual void clear_asset_library() = 0;
    // A data folder with its models and textures; its loader index, negative
    // when it could not be loaded.
    virtual std::int32_t load_object_loader(std::string_view folder) = 0;
    // The loaders registered so far survive every later scene change.
    virtual void mark_persistent_loaders() = 0;
    // Drops the scene and every loader that is not persistent.
    virtual void begin_scene() = 0;
    virtual std::optional<found_texture> find_texture(std::string_view name) = 0;
    virtual void rebuild_fonts() = 0;
    virtual std::size_t screen_element_count() = 0;

    // --- Attract steps, demo races and movies ---
    virtual attract_step_entry change_attract_step(std::int32_t step, bool enter) = 0;
    virtual bool accept_attract_step(std::int32_t step) = 0;
    virtual std::int32_t next_attract_track_step(std::int32_t step) = 0;
    virtual void start_stop_demo_race(std::int32_t start, std::int32_t sound, std::int32_t track) = 0;
    // Advances a movie slot's player; true when its movie has ended (or there
    // is none).
    virtual bool advance_movie(front_movie slot) = 0;
    virtual void play_movie(front_movie slot, std::int32_t movie, bool loop) = 0;
    virtual void set_movie_loop(front_movie slot, bool loop) = 0;
    virtual void set_movie_frame(front_movie slot, std::int32_t frame) = 0;
    // Stops and destroys the slot's player.
    virtual void stop_movie(front_movie slot) = 0;
    virtual bool has_movie(front_movie slot) = 0;
    // The slot's player, for drawing its frame; null when there is none.
    virtual const vennix_movie_player* movie_player(front_movie) const { return nullptr; }

    // --- Race set-up and music ---
    virtual void switch_race_music(float volume, std::int32_t mode) = 0;
    virtual void bind_car_part_objects(std::int32_t set) = 0;
    virtual void reset_dob_pools() = 0;
    // The per-car tuning blocks of the track screen's first frame.
    virtual void reset_car_tuning() = 0;
    virtual void load_track_progress(std::int32_t track) = 0;
    // The link layer has given this cabinet a station number.
    virtual bool station_assigned() = 0;
    // A linked cabinet is forming a race this one can join.
    virtual bool other_station_forming_race() = 0;
    // The loaded best-time plates of the race start and the new-best flags.
    virtual void reset_best_time_plates() = 0;

    // --- Values of other parts ---
    // A name stored for a number, empty when none.
    virtual std::string lookup_hashed_text(std::string_view number) = 0;
    // Above 0 while the last player may still continue.
    virtual float time_window_factor() = 0;
    // The paint jobs of a car type (0: none).
    virtual std::int32_t car_level_limit(std::int32_t kind, std::int32_t type) = 0;
    // The teams' percentage (0: teams off).
    virtual std::uint32_t team_percentage() = 0;
    // Lamps blinking: `bits` within `hold`.
    virtual void set_lamps(std::uint64_t bits, std::uint64_t hold) = 0;

    // --- Settings ---
    virtual std::uint8_t text_language() = 0;
    // 5 is the Kestine edition.
    virtual std::uint8_t edition() = 0;
    virtual float game_volume() = 0;
    virtual float attract_volume() = 0;
};

}  // namespace tvl
