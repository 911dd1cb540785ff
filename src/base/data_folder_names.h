#pragma once

#include <string>

namespace tvl {

// The second game's data folder of a movie: "MOVIES/MOVIE" and its number.
inline std::string make_movie_path(int number) { return "MOVIES/MOVIE" + std::to_string(number); }

// The name of a track's reflection model set: "REFLECT" and its number.
inline std::string reflect_set_name(int number) { return "REFLECT" + std::to_string(number); }

}  // namespace tvl
