// The unit's clock as its records carry it: a sample counter that steps 160
// times a second and wraps at 256 in format 0 and at 128 in format 1. Every
// rate, time and counter step in the library, the estimator, the simulator
// and the tools comes from here.
#pragma once

#include <cstdint>

namespace tavrix {

// Counter steps a second: the unit samples, and sends a record, at this rate.
constexpr double RECORDS_PER_SECOND = 160.0;

// Where the counter wraps in each record format.
constexpr std::int32_t FORMAT0_COUNTER_MODULUS = 256;
constexpr std::int32_t FORMAT1_COUNTER_MODULUS = 128;

// The counter's modulus of a record format; 0 for a format without a counter.
constexpr std::int32_t counter_modulus(int format) {
    return format == 0 ? FORMAT0_COUNTER_MODULUS : format == 1 ? FORMAT1_COUNTER_MODULUS : 0;
}

// Steps from counter `from` forward to counter `to` under `modulus`:
// 0 .. modulus-1, so a wrap counts as the steps it took.
constexpr int counter_step(int from, int to, int modulus) { return ((to - from) % modulus + modulus) % modulus; }

}  // namespace tavrix
