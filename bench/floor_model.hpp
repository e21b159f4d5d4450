// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The floor of one processing pass: the calls of the double maths functions
// that a pass makes when every step computes just what it is defined to,
// with nothing saved or shared, and nothing else.
//
// The list is read off the steps' definitions once (bench/README.md writes it out
// per configuration) and kept fixed here: it does not follow the library's
// own savings. The arguments are the ones that pass really meets, taken from
// the unit's state before and after it, so the floor runs the same functions
// on the same inputs as the pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "api/unit_records.hpp"

namespace tavrix::bench {

// Every sine of the chain comes with the cosine of the same angle, which the
// compiler turns into one sincos call, in the pass and in the floor alike.
struct maths_call_list {
    std::vector<float> sincos;
    std::vector<float> asin;
    std::vector<float> atan;
    std::vector<float> acos;
    std::vector<float> atan2_y;
    std::vector<float> atan2_x;
    std::vector<double> sqrt;
};

struct maths_call_counts {
    std::size_t sincos = 0, asin = 0, atan = 0, acos = 0, atan2 = 0, sqrt = 0;
};

maths_call_counts counts_of(const maths_call_list& calls);

// Appends the calls of the running pass that took the unit from `before` to
// `after`.
void add_pass_calls(const unit_state& before, const unit_state& after, maths_call_list& calls);

}  // namespace tavrix::bench
