#pragma once

#include <stdexcept>
#include <string>

namespace tvl {

// A problem with the settings.
class config_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A value in the settings file that makes the whole file unusable.
class config_parse_error : public config_error {
public:
    using config_error::config_error;
};

inline constexpr const char* invalid_config_value_text = "Invalid configuration value provided";

}  // namespace tvl
