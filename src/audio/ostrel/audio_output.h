#pragma once

#include <functional>
#include <span>

#include "audio/ostrel/synth_voice.h"

namespace tvl {

// Produces one block of 64 interleaved stereo frames at 22050 Hz.
using block_producer = std::function<void(std::span<float, block_frames * 2>)>;

// Where the engine's output node sends its blocks: opened by the node's init
// (which starts pulling blocks every period) and closed by its stop.
class audio_output {
public:
    virtual ~audio_output() = default;
    virtual void open(block_producer produce) = 0;
    virtual void close() = 0;
    // Drops what is queued but not yet played (the full sound reset).
    virtual void clear() = 0;
};

}  // namespace tvl
