// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "sim/prng.hpp"

#include <cmath>

namespace tavrix::sim {

prng seeded_prng(std::uint64_t seed) {
    prng g;
    g.state = seed;
    return g;
}

// splitmix64: every seed, 0 included, gives a full-period sequence.
std::uint64_t next_bits(prng& g) {
    g.state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = g.state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double next_uniform(prng& g) { return double(next_bits(g) >> 11) * 0x1.0p-53; }

double next_normal(prng& g) {
    if (g.has_spare) {
        g.has_spare = false;
        return g.spare_normal;
    }
    // 1 - u keeps the logarithm away from zero.
    const double radius = std::sqrt(-2.0 * std::log(1.0 - next_uniform(g)));
    const double angle = 6.283185307179586 * next_uniform(g);
    g.spare_normal = radius * std::sin(angle);
    g.has_spare = true;
    return radius * std::cos(angle);
}

}  // namespace tavrix::sim
