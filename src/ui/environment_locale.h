#pragma once

#include <locale>

namespace tvl {

// The locale the environment names, for counts and dates; the classic locale
// when the named one is not installed (std::locale("") would throw).
std::locale environment_locale();

}  // namespace tvl
