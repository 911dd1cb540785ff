#include "games/ostrel/folders/car_folders.h"

#include <algorithm>

#include <fmt/format.h>

#include "games/ostrel/flow/flow_services.h"
#include "games/ostrel/link/ostrel_link.h"
#include "runtime/car_state.h"

namespace tvl {

namespace {

constexpr std::int32_t last_car = showroom_car_count - 1;

// The ninth colour's cars with a colour folder of their own (COL7).
bool has_ninth_colour_folder(std::int32_t car) { return car == 1 || car == 2 || car == 4 || car == 7; }

// The drone folder standing in for a car's ninth colour (the cars past the
// first eight share the numbers the listed cars leave free).
std::int32_t drone_number(std::int32_t car) {
    switch (car) {
        case 8: return 4 + 1;
        case 9: return 1 + 1;
        case 10: return 2 + 1;
        case 11: return 7 + 1;
        default: return car + 1;
    }
}

// A car drawn as the C library's rand() would: the product taken in single precision.
std::int32_t draw_car(flow_services& services) {
    const auto r = static_cast<float>(services.random15() & 0x7FFF);
    return std::min(static_cast<std::int32_t>(r * 12.0f / 32767.0f), last_car);
}

}  // namespace

std::string car_colour_folder(std::int32_t car, std::int32_t colour) {
    car = std::clamp(car, 0, last_car);
    colour = std::clamp(colour, 0, ninth_car_colour);
    if (colour != ninth_car_colour) return fmt::format("CARS/CAR{:d}/COL{:d}", car + 1, colour + 1);
    if (has_ninth_colour_folder(car)) return fmt::format("CARS/CAR{:d}/COL{:d}", car + 1, 7);
    return fmt::format("CARS/DRONES/DRONE{:d}", drone_number(car));
}

std::vector<std::string> showroom_model_folders() {
    std::vector<std::string> folders;
    for (std::int32_t car = 0; car < showroom_car_count; ++car) folders.push_back(car_colour_folder(car, 0));
    folders.emplace_back("SELECT");
    folders.emplace_back("REFLECT");
    return folders;
}

std::vector<std::string> showroom_colour_folders(bool ninth_colour) {
    const std::int32_t colours = ninth_colour ? plain_car_colours + 1 : plain_car_colours;
    std::vector<std::string> folders;
    for (std::int32_t car = 0; car < showroom_car_count; ++car)
        for (std::int32_t colour = 0; colour < colours; ++colour) folders.push_back(car_colour_folder(car, colour));
    return folders;
}

std::array<std::string, link_slot_count> draw_race_car_folders(ostrel_link& link, flow_services& services,
                                                               std::int32_t player_colour, std::size_t first_seed_slot) {
    const auto is_player = [](std::size_t slot) { return car_states[slot].participant_kind == participant_player; };
    for (std::size_t slot = first_seed_slot; slot < link_slot_count; ++slot) {
        if (!is_player(slot)) continue;
        services.seed_random(link.reported_race_seed(slot));
        break;
    }
    std::array<std::string, link_slot_count> folders;
    for (std::size_t slot = 0; slot < link_slot_count; ++slot) {
        link_station& station = link.stations[slot];
        // A station's car can come from a peer: held to the cars there are.
        const std::int32_t car = is_player(slot) ? std::min<std::int32_t>(station.car, last_car) : draw_car(services);
        station.car = static_cast<std::uint8_t>(car);
        std::int32_t colour = static_cast<std::int32_t>(slot);
        if (slot == 0)
            colour = player_colour;
        else if (static_cast<std::int32_t>(slot) == player_colour)
            colour = 0;
        folders[slot] = car_colour_folder(car, colour);
    }
    return folders;
}

}  // namespace tvl
