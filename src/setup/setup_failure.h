#pragma once

#include <stdexcept>
#include <string>

namespace tvl {

// A setup job's failure whose text is the message the user reads, as it
// goes into the job's report.
class setup_failure : public std::runtime_error {
public:
    explicit setup_failure(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace tvl
