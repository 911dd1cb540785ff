/*
 * Settles the type and colour of the cars in a race and turns the distinct pairs into loaded model
 * sets. choose_car_model_sets goes through the eight cars and then the loaded phantoms, asking one
 * shared model_set_list for an index each time, so a phantom reuses a set that a car already has.
 * The types and colours it settles are written back to vennix_race_setup, where a later call finds
 * them instead of drawing again.
 */
#include "games/vennix/flow/car_model_sets.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/vennix_settings.h"
#include "games/vennix/cars/car_levels.h"
#include "games/vennix/flow/front_end_helpers.h"
#include "games/vennix/flow/vennix_flow.h"
#include "games/vennix/players/player_record.h"
#include "games/vennix/race/phantom_cars.h"
#include "games/vennix/race/race_lock.h"
#include "games/vennix/race/race_setup_state.h"
#include "games/vennix/vennix_random.h"
#include "runtime/car_state.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

constexpr std::int16_t player_car_kind = 2;
constexpr std::int32_t last_type = 11;
// The ranges stop short of a whole number because the draw is cut down to an integer: the highest
// draw, 32767, gives 5.9 and so type 5, where a range of 6.0 would give 6.
constexpr double plain_type_range = 5.9;
constexpr double livery_type_range = 9.9;
constexpr double livery_mileage_type_range = 10.9;
constexpr std::int32_t livery_mileage = 99;

// The sets listed so far, and the turn of the next borrowed one.
class model_set_list {
public:
    explicit model_set_list(const std::function<std::int32_t(const std::string&)>& add) : add_(add) {}

    // The set of a pair; nullopt when loading a new one failed.
    std::optional<std::int32_t> set_for(std::int32_t type, std::int32_t colour, std::size_t limit) {
        for (std::size_t k = 0; k < pairs_.size(); ++k)
            if (pairs_[k] == std::pair{type, colour}) return indices_[k];
        // The limit counts what cars and phantoms have listed together. With three pairs from the
        // cars, phantoms may add two more before their limit of 5; with six, a phantom with a new
        // pair can only borrow.
        if (pairs_.size() < limit) {
            const std::int32_t index = add_(car_model_set_name(type, colour));
            if (index < 0) return std::nullopt;
            // Recorded only after a successful load, and in both vectors, since pairs_[k] and
            // indices_[k] belong together.
            pairs_.emplace_back(type, colour);
            indices_.push_back(index);
            return index;
        }
        if (indices_.empty()) return -1;
        // A borrowed pair is not listed, so asking for it again moves on to the next set. Eight
        // cars cannot fill their limit of 9, so only phantoms borrow.
        return indices_[borrowed_++ % indices_.size()];
    }

private:
    // Held by reference, so the function passed in must outlive the list.
    const std::function<std::int32_t(const std::string&)>& add_;
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs_;
    std::vector<std::int32_t> indices_;
    std::size_t borrowed_ = 0;
};

// The slot whose own cabinet drives car `car` when that is another cabinet.
std::optional<std::size_t> other_cabinet_of(std::size_t car) {
    // Sources from car_source_own_cabinet up to 7 above it stand for slots 0 to 7; slot 0 is this
    // cabinet itself.
    const std::uint8_t source = vennix_race_setup.link_grid_table[car].car_source;
    if (source < car_source_own_cabinet || source >= car_source_own_cabinet + 8) return std::nullopt;
    const std::size_t slot = source - car_source_own_cabinet;
    if (slot == 0) return std::nullopt;
    return slot;
}

std::int32_t draw_car_type(vennix_flow& flow, bool liveries) {
    double range = plain_type_range;
    if (liveries) {
        const player_record* player = is_guest(flow) ? nullptr : current_record(flow);
        range = player != nullptr && player->mileage() > livery_mileage ? livery_mileage_type_range : livery_type_range;
    }
    const std::uint32_t r = vennix_random().next() & 0x7FFF;
    const auto type = static_cast<std::int32_t>(static_cast<double>(r) * range / 32767.0);
    return type > 10 ? last_type : type;
}

std::int32_t hand_out_colour(std::int32_t type, bool liveries) {
    auto& counters = vennix_race_setup.car_colour_counter;
    if (type < 0 || static_cast<std::size_t>(type) >= counters.size()) return 0;
    std::int32_t& counter = counters[static_cast<std::size_t>(type)];
    // The counter lives in the race setup, so successive cars of a type get successive colours:
    // with a limit of 3 they get 0, 1, 2, 0.
    const std::int32_t colour = counter;
    ++counter;
    if (counter >= car_level_limit(liveries, type)) counter = 0;
    return colour;
}

}  // namespace

std::string car_model_set_name(std::int32_t type, std::int32_t colour) {
    return fmt::format("CARS/CAR{:d}/COL{:d}", type + 1, colour + 1);
}

bool choose_car_model_sets(vennix_flow& flow, const std::function<std::int32_t(const std::string&)>& add) {
    auto& setup = vennix_race_setup;
    race_start_memory& rs = flow.state.race_start;
    const vennix_settings* settings = flow.services->settings();
    const bool liveries = settings != nullptr && settings->drone_car_liveries_from_profile &&
                          race_globals.demo_race_active.load() == 0;
    const bool drones_on = (rs.stations[0].flags & start_flag::drones) != 0;
    std::array<std::int16_t, 8> kinds{};
    {
        // Only the copying needs the lock; the loading through `add` below runs without it.
        const auto lock = lock_vennix_race_cars();
        for (std::size_t car = 0; car < kinds.size(); ++car) kinds[car] = car_states[car].participant_kind;
    }

    model_set_list list(add);
    for (std::size_t car = 0; car < 8; ++car) {
        rs.car_model_set_of[car] = -1;
        if (car != 0 && kinds[car] != player_car_kind && !drones_on) continue;
        const std::optional<std::size_t> other = other_cabinet_of(car);
        std::int32_t type = setup.car_type_choice[car];
        if (type == -1) {
            if (other) {
                type = rs.stations[*other].car_type;
            } else {
                // The draw is stored apart from the choice, so a choice that is -1 again later
                // gets the same type back.
                if (setup.car_type_random[car] == -1) setup.car_type_random[car] = draw_car_type(flow, liveries);
                type = setup.car_type_random[car];
            }
            setup.car_type_choice[car] = type;
        }
        std::int32_t colour = setup.car_colour_choice[car];
        if (colour == -1) {
            colour = other ? rs.stations[*other].car_colour : hand_out_colour(type, liveries);
            setup.car_colour_choice[car] = colour;
        }
        const std::optional<std::int32_t> set = list.set_for(type, colour, car_model_set_limit);
        if (!set) return false;
        rs.car_model_set_of[car] = *set;
    }
    rs.phantom_model_set_of.fill(-1);
    for (std::size_t k = 0; k < phantoms.loaded && k < rs.phantom_model_set_of.size(); ++k) {
        const phantom_slot* slot = phantoms.slot(k);
        if (slot == nullptr) continue;
        const std::optional<std::int32_t> set = list.set_for(slot->car, slot->colour1, phantom_model_set_limit);
        if (!set) return false;
        rs.phantom_model_set_of[k] = *set;
    }
    return true;
}

}  // namespace tvl
