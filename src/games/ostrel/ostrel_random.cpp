/*
 * Hands out one shared generator, built at the first call.
 */
#include "games/ostrel/ostrel_random.h"

namespace tvl {

c_random& ostrel_random() {
    static c_random random;
    return random;
}

}  // namespace tvl
