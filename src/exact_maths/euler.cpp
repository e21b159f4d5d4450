// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "exact_maths/euler.hpp"

#include <cmath>

#include "exact_maths/numeric.hpp"

namespace tavrix {

// Each angle goes through trig_of, so a zero angle skips sin and cos.
void euler_to_mat3(float azimuth, float elevation, float roll, mat3& out) {
    euler_to_mat3(trig_of(azimuth), trig_of(elevation), trig_of(roll), out);
}

void euler_to_mat3(const angle_trig& azimuth, const angle_trig& elevation, const angle_trig& roll, mat3& out) {
    // The azimuth's sine and cosine stay double; the others are rounded.
    const double s1 = azimuth.sin;
    const double c1 = azimuth.cos;
    // Unlike the azimuth terms, the elevation and roll terms are rounded to float before use.
    const float s2 = store_float(elevation.sin);
    const float c2 = store_float(elevation.cos);
    const float s3 = store_float(roll.sin);
    const float c3 = store_float(roll.cos);
    // These four products are rounded once and then reused by the lower two rows.
    const float p = store_float(s1 * s3);
    const float q = store_float(s1 * c3);
    const float r = store_float(c1 * s3);
    const float t = store_float(c1 * c3);

    out[0] = store_float(c1 * c2);
    out[1] = store_float(s1 * c2);
    // mat3_to_euler reads elevation back from this element.
    out[2] = -s2;
    out[3] = store_float(double(r) * s2 - q);
    out[4] = store_float(double(p) * s2 + t);
    out[5] = store_float(double(c2) * s3);
    out[6] = store_float(double(t) * s2 + p);
    out[7] = store_float(double(q) * s2 - r);
    out[8] = store_float(double(c2) * c3);
}

namespace {

// Azimuth from (M1, M0) or roll from (M5, M8), given cos(elevation) c.
float angle_from_terms(float sine_term, float cosine_term, float c) {
    // h is the angle's sine and k its cosine, each divided by cos(elevation).
    const float h = store_float(sine_term / double(c));
    const float l = store_float(guarded_asin(h));
    // Near plus or minus 1 the arcsine of h is poorly conditioned, so the angle comes from the
    // cosine term as sign(h) * (pi/2 - asin(k)).
    if (std::fabs(h) >= 0.94) {
        const float k = store_float(cosine_term / double(c));
        return store_float(sign_of(h) * (HALF_PI_AS_PRINTED - guarded_asin(k)));
    }
    // A negative cosine term puts the angle beyond a quarter turn. For example, l = 0.5 becomes
    // 3.1415926 - 0.5 = 2.6415926.
    if (cosine_term >= 0.0f) {
        return l;
    }
    if (l > 0.0f) {
        return store_float(PI_AS_PRINTED - l);
    }
    if (l < 0.0f) {
        return store_float(-PI_AS_PRINTED - l);
    }
    // An exact half-turn: the sine term is zero and the cosine term negative.
    return PI_AS_PRINTED_F;
}

}  // namespace

void mat3_to_euler(const mat3& m, float& azimuth, float& elevation, float& roll) {
    // Both m0^2 + m1^2 and m5^2 + m8^2 equal cos^2(elevation), so c is the root of their mean.
    const float c = store_float(
        std::sqrt(0.5 * (((double(m[0]) * m[0] + double(m[1]) * m[1]) + double(m[5]) * m[5]) + double(m[8]) * m[8])));

    // When the magnitude of m2 is close to 1, the elevation is taken from c for the same
    // conditioning reason as in angle_from_terms.
    if (std::fabs(m[2]) > 0.94) {
        elevation = store_float(sign_of(-m[2]) * (HALF_PI_AS_PRINTED - guarded_asin(c)));
    } else {
        elevation = store_float(guarded_asin(-m[2]));
    }

    // With cos(elevation) zero, azimuth and roll cannot be separated, so roll is set to 0 and the
    // azimuth comes from combined terms.
    if (c == 0.0f) {
        azimuth = store_float(guarded_atan2(store_float(double(m[7]) - m[3]), store_float(double(m[6]) + m[4])));
        roll = 0.0f;
        return;
    }

    azimuth = angle_from_terms(m[1], m[0], c);
    roll = angle_from_terms(m[5], m[8], c);
}

double guarded_asin(float x) {
    // The negated test also catches NaN, which gets -pi/2 as printed.
    if (!(x > -1.0f)) {
        return -HALF_PI_AS_PRINTED_F;
    }
    if (x >= 1.0f) {
        return HALF_PI_AS_PRINTED_F;
    }
    // asin(+-0) is +-0: the angles of an unturned matrix need no call.
    if (x == 0.0f) {
        return double(x);
    }
    return std::asin(double(x));
}

double guarded_atan2(float y, float x) {
    if (x != 0.0f) {
        return std::atan2(double(y), double(x));
    }
    if (y < 0.0f) {
        return -HALF_PI_AS_PRINTED_F;
    }
    if (y == 0.0f) {
        return 0.0;
    }
    return HALF_PI_AS_PRINTED_F;
}

// NaN fails both comparisons and falls through to -1.
int sign_of(float x) {
    if (x > 0.0f) {
        return 1;
    }
    if (x == 0.0f) {
        return 0;
    }
    return -1;
}

}  // namespace tavrix
