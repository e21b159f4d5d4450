// Rounding and the constants of the orientation arithmetic.
//
// Every stored physical value is a float; expressions are evaluated in double
// and rounded where a value is stored. store_float names each of those places.
#pragma once

namespace tavrix {

constexpr float store_float(double value) { return static_cast<float>(value); }

// The arithmetic uses these printed digits, not the exact values of pi.
constexpr double PI = 3.1415926;
constexpr double HALF_PI = 1.5707963;
constexpr double TWO_PI = 6.2831852;

// The float forms returned where a float constant is the answer.
constexpr float PI_F = static_cast<float>(3.1415926);       // 3.1415925
constexpr float HALF_PI_F = static_cast<float>(1.5707963);  // 1.57079625

}  // namespace tavrix
