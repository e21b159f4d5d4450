// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Pi in full double precision and the turns and degrees made from it: the one
// home of pi for the Kalman estimator, the simulator and the tools. The
// classic chain does not use it: it keeps pi as printed, 3.1415926
// (exact_maths/numeric.hpp), which its results are compared against bit for
// bit.
#pragma once

#include <numbers>

namespace tavrix::geometry {

constexpr double HALF_TURN = std::numbers::pi;
constexpr double TURN = 2.0 * HALF_TURN;
constexpr double DEGREES_PER_RADIAN = 180.0 / HALF_TURN;

static_assert(TURN == 6.283185307179586 && DEGREES_PER_RADIAN == 57.29577951308232);

}  // namespace tavrix::geometry
