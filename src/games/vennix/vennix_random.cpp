/*
 * Keeps one generator, built on the first call and shared afterwards.
 */
#include "games/vennix/vennix_random.h"

namespace tvl {

c_random& vennix_random() {
    static c_random random;
    return random;
}

}  // namespace tvl
