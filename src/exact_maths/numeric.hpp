// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Rounding and the constants of the orientation arithmetic.
//
// Every stored physical value is a float; expressions are evaluated in double
// and rounded where a value is stored. store_float names each of those places.
#pragma once

namespace tavrix {

constexpr float store_float(double value) { return static_cast<float>(value); }

// The classic chain's pi: the printed digits its results are compared with
// bit for bit, not pi itself. Everything else takes pi from
// geometry/angle_units.hpp.
constexpr double PI_AS_PRINTED = 3.1415926;
constexpr double HALF_PI_AS_PRINTED = 1.5707963;
constexpr double TWO_PI_AS_PRINTED = 6.2831852;

// The float forms returned where a float constant is the answer.
constexpr float PI_AS_PRINTED_F = static_cast<float>(PI_AS_PRINTED);            // 3.1415925
constexpr float HALF_PI_AS_PRINTED_F = static_cast<float>(HALF_PI_AS_PRINTED);  // 1.57079625

}  // namespace tavrix
