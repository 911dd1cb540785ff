#include "games/vennix/flow/race_calls.h"

namespace tvl {

vennix_race_calls& no_race_calls() {
    static vennix_race_calls none;
    return none;
}

}  // namespace tvl
