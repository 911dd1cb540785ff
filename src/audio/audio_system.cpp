/*
 * Owns the playback device, the volume settings and one engine thread for each of two games, and
 * takes them through start, device change and shutdown. An engine needs a body from
 * set_engine_body first; starting it blocks until its thread reports ready or failed, and stopping
 * it clears the running flag and joins. Settings are kept in atomics and turned into integer
 * levels, which depend on whether the program has focus. The constructor publishes the command
 * buffers and sound rings process-wide, and shutdown withdraws them.
 */
#include "audio/audio_system.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <thread>

#include <spdlog/spdlog.h>

#include "runtime/time_source.h"

namespace tvl {

namespace {

// Runs an engine body so that nothing it throws can end the process.
void run_engine(audio_engine_handle& handle, const audio_engine_body& body) {
    name_this_thread("tvl-sound");
    std::string error;
    try {
        body(handle);
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "unknown error";
    }
    // Before `ready`, an error goes to the waiting starter through the handle, and a body that
    // simply returns counts as failed too. Afterwards nobody waits, so an error is only logged.
    if (!handle.ready.load()) {
        handle.failure = error.empty() ? "the engine ended before it was ready" : error;
        handle.failed.store(true);
    } else if (!error.empty()) {
        spdlog::error("Audio: engine thread ended with an error: {}", error);
    }
}

void join_handle(audio_engine_handle& handle) {
    if (handle.thread.joinable()) handle.thread.join();
}

}  // namespace

// Halves round away from zero: 0.5 * 185 = 92.5 becomes 93.
std::int32_t round_level(double value) { return static_cast<std::int32_t>(std::round(value)); }

std::int32_t focus_level(float volume, float background_volume, bool has_focus, double scale) {
    std::int32_t level = round_level(volume * scale);
    // Without focus the quieter of the two levels applies: at scale 120, volume 0.8 and background
    // 0.25 give 96 and 30, so 30. A louder background volume does not raise the level.
    if (!has_focus) level = std::min(level, round_level(background_volume * scale));
    return level;
}


audio_settings live_audio_settings::load() const {
    // Each value is read on its own, so a load during apply_settings can mix old and new values.
    return {game_volume.load(), attract_volume.load(), background_volume.load(), reverb.load(),
            stereo_compressor.load()};
}

audio_system::audio_system(const audio_settings& settings) {
    // The result is not needed here: without a device the object still works, and
    // open_arrived_device can open one later.
    device_.open();
    apply_settings(settings);
    sound_command_registry.store(&command_buffers_);
    set_active_sound_rings(&rings_);
    set_active_bank_loader(&banks_);
}

bool audio_system::open_device(SDL_AudioDeviceID which) {
    // The engines' streams belong to the old device: they stop first and
    // start again over the new one (or silent, when none opened).
    std::array<bool, 2> running{};
    for (std::uint8_t game : {std::uint8_t{1}, std::uint8_t{2}}) {
        // Noted before stopping, because stopping empties the slot that engine_running looks at.
        running[game - 1] = engine_running(game);
        stop_audio_engine(game);
    }
    const bool opened = device_.open(which);
    for (std::uint8_t game : {std::uint8_t{1}, std::uint8_t{2}}) {
        if (running[game - 1]) start_audio_engine(game);
    }
    levels_changed_.store(true);  // the restarted engines take the levels again
    // Tells only whether the device opened, not whether the engines came back.
    return opened;
}

bool audio_system::open_arrived_device() {
    // take_arrival clears the flag, so it is asked only while no device is open.
    if (device_.is_open() || !device_.take_arrival()) return false;
    spdlog::info("SDL: A playback device appeared.");
    return open_device(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK);
}

sound_call_worker_setup audio_system::second_game_worker_setup() {
    sound_call_worker_setup worker;
    // These point at members of this object, so a worker using them must end before it is
    // destroyed.
    worker.device = &device_;
    worker.mixer = &mixer_;
    worker.rings = &rings_;
    worker.compressor_switch = &settings_.stereo_compressor;
    return worker;
}

audio_system::~audio_system() { shutdown_audio(); }

void audio_system::apply_settings(const audio_settings& settings) {
    settings_.game_volume.store(settings.game_volume);
    settings_.attract_volume.store(settings.attract_volume);
    settings_.background_volume.store(settings.background_volume);
    settings_.reverb.store(settings.reverb);
    settings_.stereo_compressor.store(settings.stereo_compressor);
    ostrel_levels_.reverb_switch.store(settings.reverb ? 1 : 0);
    volume_.reverb_switch.store(settings.reverb);
    volume_.background_factor.store(settings.background_volume);
    levels_changed_.store(true);
    // Levels are computed as if focused; the background limit takes effect at the next
    // update_levels call without focus.
    update_levels(true);
}

void audio_system::refresh_second_game_levels(bool has_focus) {
    const audio_settings s = settings_.load();
    volume_.background_factor.store(s.background_volume);
    volume_.background_enabled.store(!has_focus);
    volume_.set_level(static_cast<std::uint16_t>(std::clamp(round_level(s.game_volume * 185.0), 0, 255)));
    // The attract level is scaled by the background factor inside, as the
    // level call does.
    volume_.set_attract_level(static_cast<std::uint16_t>(std::clamp(round_level(s.attract_volume * 185.0), 0, 255)));
}

void audio_system::update_levels(bool has_focus) {
    const audio_settings s = settings_.load();
    const auto level = [&](float volume) {
        const std::int32_t l = focus_level(volume, s.background_volume, has_focus, 120.0);
        // Clamped before the cast, as a negative level would become a huge unsigned number.
        return static_cast<std::uint32_t>(std::clamp(l, 0, 255));
    };
    ostrel_levels_.level_a.store(level(s.game_volume));
    ostrel_levels_.level_b.store(level(s.attract_volume));
    ostrel_levels_.reverb_switch.store(s.reverb ? 1 : 0);
}

void audio_system::set_engine_body(std::uint8_t game, audio_engine_body body) {
    // An engine already running keeps its own copy of the old body, so the new one applies from
    // the next start.
    if (game == 1 || game == 2) bodies_[game - 1] = std::move(body);
}

bool audio_system::start_audio_engine(std::uint8_t game) {
    // Cleared first so that the text belongs to this call. A false result with no text means an
    // unknown game or a missing body.
    last_start_failure_.clear();
    if (game != 1 && game != 2) return false;
    auto& slot = engines_[game - 1];
    if (slot) return true;
    const audio_engine_body& body = bodies_[game - 1];
    if (!body) return false;

    auto handle = std::make_unique<audio_engine_handle>();
    handle->device = &device_;
    handle->running.exchange(true);
    audio_engine_handle& h = *handle;
    // The thread refers to the handle by address, which stays valid because moving the unique_ptr
    // into the slot does not move the handle itself.
    h.thread = std::thread([&h, body] { run_engine(h, body); });
    while (!h.ready.load() && !h.failed.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));

    if (h.failed.load()) {
        h.running.exchange(false);
        // The thread must be joined before the handle goes away, since destroying a joinable
        // std::thread ends the process.
        join_handle(h);
        spdlog::error("Audio: the sound engine of game {:d} failed to start: {}", game, h.failure);
        last_start_failure_ = h.failure;
        return false;
    }
    slot = std::move(handle);
    return true;
}

void audio_system::start_session_audio_engine(std::uint8_t game) {
    // Only an engine that fails while a device is open raises an error; without a device, or
    // without a body, the session goes on without sound.
    if (start_audio_engine(game) || last_start_failure_.empty() || !device_.is_open()) return;
    throw std::runtime_error(last_start_failure_);
}

void audio_system::stop_audio_engine(std::uint8_t game) {
    if (game != 1 && game != 2) return;
    auto& slot = engines_[game - 1];
    if (!slot) return;
    slot->running.exchange(false);
    join_handle(*slot);
    slot.reset();
}

void audio_system::clear_running_flags() {
    // Telling both engines to stop before joining either lets them wind down at the same time.
    for (auto& engine : engines_) {
        if (engine) engine->running.exchange(false);
    }
}

void audio_system::join_audio_engines() {
    for (auto& engine : engines_) {
        if (!engine) continue;
        // Clear first: joining an engine that was never told to stop would hang.
        engine->running.exchange(false);
        join_handle(*engine);
        engine.reset();
    }
}

void audio_system::shutdown_audio() {
    if (shut_down_) return;
    shut_down_ = true;
    // The threads must be gone before the banks, buffers and device they may use are torn down.
    clear_running_flags();
    join_audio_engines();
    command_buffer_registry* mine = &command_buffers_;
    // Withdraws the registry only if it is still this object's, so one published later by another
    // audio_system stays. A failed exchange overwrites `mine`, hence the local copy.
    sound_command_registry.compare_exchange_strong(mine, nullptr);
    if (active_sound_rings() == &rings_) set_active_sound_rings(nullptr);
    rings_.set_status_callback({});
    banks_.destroy();
    command_buffers_.destroy();
    device_.close();
}

bool audio_system::engine_running(std::uint8_t game) const {
    // A filled slot is what counts, so an engine whose thread ended by itself is still reported
    // until it is stopped.
    return (game == 1 || game == 2) && engines_[game - 1] != nullptr;
}

}  // namespace tvl
