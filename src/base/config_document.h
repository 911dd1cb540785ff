#pragma once

#include <toml.hpp>

#include "base/settings_document.h"

namespace tvl {

class config;

// Reads a parsed settings file into the members, section by section. Throws
// what makes the file unusable; members read before that keep their values.
void read_settings_document(config& settings, const settings_value& doc);

// Updates the document's sections from the members, keeping keys the program
// does not know, so that it can be written out as the settings file.
void write_settings_document(const config& settings, settings_value& doc);

}  // namespace tvl
