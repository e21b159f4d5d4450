// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// A small seeded generator whose sequence is the same on every platform
// (the standard distributions are not).
#pragma once

#include <cstdint>

namespace tavrix::sim {

struct prng {
    std::uint64_t state = 0;
    // The second normal deviate of the last Box-Muller pair.
    double spare_normal = 0;
    bool has_spare = false;
};

prng seeded_prng(std::uint64_t seed);
std::uint64_t next_bits(prng& g);
// In [0, 1).
double next_uniform(prng& g);
// Mean 0, standard deviation 1.
double next_normal(prng& g);

}  // namespace tavrix::sim
