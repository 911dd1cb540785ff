/*
 * Runs the real flow code frame by frame against fakes that a test can set and read back. A test
 * builds the rig, sets the public fields that decide the fakes' answers, then calls frame(), which
 * moves the clock, hands over the inputs and runs one vennix_frame. What the flow asks of its
 * front end lands in call logs, maps and counters, and its sounds in the recording sender. The
 * game mode, timer and selected track live in the global race_globals, so the rig resets them both
 * when it is built and when it is destroyed, to keep one test from affecting the next.
 */
#pragma once

// The second game's frame with its real attract and selection parts: fake
// services with a settable clock and inputs, a recording front-end side
// (asset loads, attract steps, movies, lamps), the cue layer over a
// recording sender, and player data in a folder of the test's own.

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "audio/vennix/cue_rig.h"
#include "audio/vennix/cue_tables.h"
#include "base/vennix_settings.h"
#include "games/vennix/flow/front_end_services.h"
#include "games/vennix/flow/pending_parts.h"
#include "games/vennix/flow/vennix_frame.h"
#include "games/vennix/flow/vennix_flow_rig.h"
#include "games/vennix/player_data_fixture.h"

namespace tvl::test {

// Many calls are logged as text in one list, so a test can check their order across kinds, such as
// a load before "fonts". Demo races and music switches are only counted, and some calls leave no
// trace.
class recording_front_end : public vennix_front_end_services {
public:
    void clear_asset_library() override { calls.push_back("clear"); }
    // The call is logged even when it fails. A folder listed in unloadable gives -1, any other
    // gives 1.
    std::int32_t load_object_loader(std::string_view folder) override {
        calls.push_back("load " + std::string(folder));
        return unloadable.count(std::string(folder)) ? -1 : 1;
    }
    void mark_persistent_loaders() override { calls.push_back("persistent"); }
    void begin_scene() override { calls.push_back("begin_scene"); }
    std::optional<found_texture> find_texture(std::string_view name) override {
        if (auto it = textures.find(std::string(name)); it != textures.end()) return it->second;
        return std::nullopt;
    }
    void rebuild_fonts() override { calls.push_back("fonts"); }
    std::size_t screen_element_count() override { return 0; }
    // Both directions go into calls, but entered receives only the steps entered. The music and
    // clip answer is the same for every step until the test changes own_music or clip.
    attract_step_entry change_attract_step(std::int32_t step, bool enter) override {
        calls.push_back((enter ? "enter " : "leave ") + std::to_string(step));
        if (enter) entered.push_back(step);
        return {own_music, clip};
    }
    bool accept_attract_step(std::int32_t step) override {
        calls.push_back("accept " + std::to_string(step));
        return !refused.count(step);
    }
    std::int32_t next_attract_track_step(std::int32_t step) override { return step + 2; }
    void start_stop_demo_race(std::int32_t, std::int32_t, std::int32_t) override { ++demo_calls; }
    bool advance_movie(front_movie) override { return movie_ended; }
    // A new movie replaces the one in its slot. The slot then counts as occupied until stop_movie,
    // even once movie_ended is set, and that flag answers for all slots at once.
    void play_movie(front_movie slot, std::int32_t movie, bool) override {
        movies[slot] = movie;
        calls.push_back("movie " + std::to_string(movie));
    }
    void set_movie_loop(front_movie, bool) override {}
    void set_movie_frame(front_movie slot, std::int32_t frame) override { frames[slot] = frame; }
    void stop_movie(front_movie slot) override { movies.erase(slot); }
    bool has_movie(front_movie slot) override { return movies.count(slot) != 0; }
    // Independent of movies: playing a movie creates no player, so this stays null until the test
    // puts one into players.
    const vennix_movie_player* movie_player(front_movie slot) const override {
        const auto it = players.find(slot);
        return it != players.end() ? it->second : nullptr;
    }
    void switch_race_music(float, std::int32_t) override { ++music_switches; }
    void bind_car_part_objects(std::int32_t) override { calls.push_back("bind_parts"); }
    void reset_dob_pools() override {}
    void reset_car_tuning() override {}
    void load_track_progress(std::int32_t track) override { calls.push_back("track_progress " + std::to_string(track)); }
    bool station_assigned() override { return assigned; }
    bool other_station_forming_race() override { return forming; }
    void reset_best_time_plates() override {}
    std::string lookup_hashed_text(std::string_view) override { return stored_name; }
    float time_window_factor() override { return 1.0f; }
    // The first argument is ignored. Types outside 0 to 11 give 0, as type 11 itself does through
    // the last entry of paint_limits.
    std::int32_t car_level_limit(std::int32_t, std::int32_t type) override {
        return type >= 0 && type < 12 ? paint_limits[static_cast<std::size_t>(type)] : 0;
    }
    std::uint32_t team_percentage() override { return teams; }
    // Bits are only added and the second argument is ignored, so blinking holds every lamp asked
    // for since the test last cleared it.
    void set_lamps(std::uint64_t bits, std::uint64_t) override { blinking |= bits; }
    std::uint8_t text_language() override { return language; }
    std::uint8_t edition() override { return edition_byte; }
    float game_volume() override { return 1.0f; }
    float attract_volume() override { return 1.0f; }

    // Matches whole entries, so the argument must include the parameter, as in "enter 3".
    std::size_t count(const std::string& call) const { return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call)); }

    std::vector<std::string> calls;
    std::vector<std::int32_t> entered;
    std::set<std::string> unloadable;
    std::map<std::string, found_texture> textures;
    std::set<std::int32_t> refused;
    std::map<front_movie, std::int32_t> movies;
    std::map<front_movie, std::int32_t> frames;
    // The players the screens draw from, when the test made some.
    std::map<front_movie, const vennix_movie_player*> players;
    bool own_music = false;
    std::int32_t clip = -1;
    int demo_calls = 0;
    int music_switches = 0;
    bool movie_ended = false;
    bool assigned = true;
    bool forming = false;
    std::string stored_name;
    std::array<std::int32_t, 12> paint_limits{6, 7, 6, 7, 8, 8, 8, 4, 4, 4, 2, 0};
    std::uint32_t teams = 0;
    std::uint64_t blinking = 0;
    std::uint8_t language = 0;
    std::uint8_t edition_byte = 1;
};

struct front_end_rig {
    // The flow is built from *link, so link must come before it. Members are initialised in the
    // order they are declared, whatever the order written here.
    front_end_rig() : link(std::make_unique<vennix_link>()), flow(services, parts, *link) {
        start_vennix_link_session(*link);
        race_globals.game_mode = game_mode_attract;
        race_globals.timer.set(0, 0);
        race_globals.selected_track = 0;
        race_globals.mirrored_track = 0;
        services.vennix = &settings;
        services.layer = &sound.layer;
        // Has to be set before the player data is opened and loaded, since both happen with these
        // settings.
        settings.remember_last_player_profile = false;
        players = folder.open(&settings);
        players->load_and_verify_player_profiles();
        flow.players = players.get();
        flow.front = &front;
        sync_clock();
    }
    ~front_end_rig() {
        race_globals.game_mode = game_mode_attract;
        race_globals.selected_track = 0;
        race_globals.timer.set(0, 0);
    }

    void sync_clock() { sound.clock.now_ms = services.now; }
    // One frame `ms` after the last, with these controls pressed (and held)
    // in it; the held controls stay held.
    void frame(std::int64_t ms = 16, std::uint64_t pressed = 0) {
        // The clock moves before the frame runs, so the flow sees the new time together with the
        // new inputs. Pressed and released last one frame and are cleared afterwards, while held
        // bits stay until release().
        services.now += ms;
        sync_clock();
        services.inputs.pressed = pressed;
        services.inputs.held |= pressed;
        vennix_frame(flow);
        services.inputs.pressed = 0;
        services.inputs.released = 0;
    }
    void release(std::uint64_t controls) {
        services.inputs.held &= ~controls;
        // Assigned, not added: after two releases without a frame between them, only the second
        // set is reported as released, though both are gone from held.
        services.inputs.released = controls;
    }
    // A new accelerator press in the next frame: the pedal at rest, then down.
    void press_accelerator() {
        // Runs one 16 ms frame with the pedal at 0 and returns with it at 4000, so the press is
        // seen in the caller's next frame. The pedal then stays down.
        services.inputs.accelerator_fixed = 0;
        frame();
        services.inputs.accelerator_fixed = 4000;
    }
    void typed(std::string_view chars) {
        for (char c : chars) flow.state.keypad.queue[flow.state.keypad.queue_write++] = c;
    }
    std::uint16_t state() const { return race_globals.game_mode.load(); }
    front_end_memory& fe() { return flow.state.front; }
    attract_memory& attract() { return flow.state.attract; }
    // The cues played since the last look, as sound-call codes.
    std::vector<std::uint16_t> take_codes() {
        std::vector<std::uint16_t> codes = sound.sender.codes();
        sound.sender.calls.clear();
        return codes;
    }
    // Translates the cue number into its sound code before searching, and finds it anywhere in the
    // list, so it says nothing about order or repeats.
    static bool played(const std::vector<std::uint16_t>& codes, std::uint32_t cue) {
        return std::find(codes.begin(), codes.end(), cue_sound_code(cue)) != codes.end();
    }

    // The order of these members matters. The flow comes last and is destroyed first, while the
    // services, parts and link it was built from still exist, and the players go before the folder
    // and settings they were opened with.
    fake_vennix_services services;
    pending_vennix_parts parts;
    recording_front_end front;
    cue_rig sound;
    vennix_settings settings;
    player_data_folder folder;
    std::unique_ptr<player_data> players;
    std::unique_ptr<vennix_link> link;
    vennix_flow flow;
};

// The shift is done in 64 bits, so control numbers above 31 work too: control(9) is 0x200 and
// control(40) is still a single bit.
inline constexpr std::uint64_t control(std::uint32_t c) { return std::uint64_t{1} << c; }

}  // namespace tvl::test
