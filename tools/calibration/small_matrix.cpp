// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "calibration/small_matrix.hpp"

#include <cmath>
#include <utility>

namespace tavrix::calib {

// Entry (r, c) is row r of a dotted with column c of b, that is, the sum over k of a[3r + k] times
// b[3k + c].
mat3d multiply(const mat3d& a, const mat3d& b) {
    mat3d out{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            out[3 * r + c] = a[3 * r] * b[c] + a[3 * r + 1] * b[3 + c] + a[3 * r + 2] * b[6 + c];
        }
    }
    return out;
}

// Entry 3r + c moves to 3c + r, so the diagonal stays put and each off-diagonal pair swaps.
mat3d transpose(const mat3d& m) { return {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]}; }

double determinant(const mat3d& m) {
    // Cofactor expansion along the first row.
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// Only an exact zero or a non-finite determinant is refused, and `out` is left untouched in that
// case. Any other matrix gets adjugate over determinant.
bool invert(const mat3d& m, mat3d& out) {
    const double det = determinant(m);
    if (!std::isfinite(det) || det == 0.0) {
        return false;
    }
    // Entry (r, c) is the 2x2 cofactor of entry (c, r) divided by det. The transposed order makes
    // this the adjugate.
    out = {
        (m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det, (m[1] * m[5] - m[2] * m[4]) / det,
        (m[5] * m[6] - m[3] * m[8]) / det, (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
        (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det, (m[0] * m[4] - m[1] * m[3]) / det,
    };
    return true;
}

// The function rotates a copy of m until its off-diagonal is zero, and applies the same rotations
// to v. The diagonal of a then holds the eigenvalues, and the columns of v the matching
// eigenvectors.
symmetric_eigen eigen_symmetric(const mat3d& m) {
    mat3d a = m;
    mat3d v = IDENTITY3;
    // Cyclic Jacobi: each rotation zeroes one off-diagonal pair; a 3x3
    // converges to rounding within a handful of sweeps.
    for (int sweep = 0; sweep < 50; ++sweep) {
        // Only the upper triangle is summed, so m is taken to be symmetric.
        const double off = a[1] * a[1] + a[2] * a[2] + a[5] * a[5];
        if (off == 0.0) {
            break;
        }
        for (int p = 0; p < 2; ++p) {
            for (int q = p + 1; q < 3; ++q) {
                const double apq = a[3 * p + q];
                if (apq == 0.0) {
                    continue;
                }
                // t is the smaller root of t^2 + 2 theta t - 1 = 0, so |t| <= 1 and each rotation
                // is at most 45 degrees. For example, with app = aqq = apq = 1, theta = 0, t = 1
                // and c = s = 1/sqrt 2, and the pair (p, q) ends with diagonal 0 and 2 and zero
                // between them.
                const double theta = (a[3 * q + q] - a[3 * p + p]) / (2.0 * apq);
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0);
                const double s = t * c;
                // a = J^T a J with J the rotation in the (p, q) plane.
                for (int k = 0; k < 3; ++k) {
                    const double akp = a[3 * k + p];
                    const double akq = a[3 * k + q];
                    a[3 * k + p] = c * akp - s * akq;
                    a[3 * k + q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {
                    const double apk = a[3 * p + k];
                    const double aqk = a[3 * q + k];
                    a[3 * p + k] = c * apk - s * aqk;
                    a[3 * q + k] = s * apk + c * aqk;
                }
                // v = v J keeps each column of v lined up with its diagonal entry of a.
                for (int k = 0; k < 3; ++k) {
                    const double vkp = v[3 * k + p];
                    const double vkq = v[3 * k + q];
                    v[3 * k + p] = c * vkp - s * vkq;
                    v[3 * k + q] = s * vkp + c * vkq;
                }
            }
        }
    }
    // The eigenvalues are in diagonal order, not sorted, and callers pick the smallest themselves.
    return {{a[0], a[4], a[8]}, v};
}

// Entry (r, c) is the sum over k of V(r, k) values[k] V(c, k). Passing the square roots of
// non-negative e.values gives a matrix whose square is the original.
mat3d from_eigen(const symmetric_eigen& e, const vec3d& values) {
    mat3d out{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) {
                sum += e.vectors[3 * r + k] * values[k] * e.vectors[3 * c + k];
            }
            out[3 * r + c] = sum;
        }
    }
    return out;
}

// `a` is taken by value because the rotations destroy it, and it must hold n * n entries.
// `vectors` starts as the identity and gathers the rotations.
void eigen_symmetric_n(std::vector<double> a, int n, std::vector<double>& values, std::vector<double>& vectors) {
    vectors.assign(std::size_t(n * n), 0.0);
    for (int i = 0; i < n; ++i) {
        vectors[std::size_t(i * n + i)] = 1.0;
    }
    const auto at = [n](std::vector<double>& m, int r, int c) -> double& { return m[std::size_t(r * n + c)]; };
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0;
        double diagonal = 0;
        for (int p = 0; p < n; ++p) {
            diagonal += at(a, p, p) * at(a, p, p);
            for (int q = p + 1; q < n; ++q) {
                off += at(a, p, q) * at(a, p, q);
            }
        }
        // The loop stops once the off-diagonal energy is below 1e-32 of the diagonal energy. An
        // all-zero matrix (0 > 0 is false) or a NaN sum also stops it at once.
        if (!(off > 1e-32 * diagonal)) {
            break;
        }
        // These are the same rotations as in the 3x3 case, applied to the n x n matrix.
        for (int p = 0; p < n - 1; ++p) {
            for (int q = p + 1; q < n; ++q) {
                const double apq = at(a, p, q);
                if (apq == 0.0) {
                    continue;
                }
                const double theta = (at(a, q, q) - at(a, p, p)) / (2.0 * apq);
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0);
                const double s = t * c;
                for (int k = 0; k < n; ++k) {
                    const double akp = at(a, k, p);
                    const double akq = at(a, k, q);
                    at(a, k, p) = c * akp - s * akq;
                    at(a, k, q) = s * akp + c * akq;
                }
                for (int k = 0; k < n; ++k) {
                    const double apk = at(a, p, k);
                    const double aqk = at(a, q, k);
                    at(a, p, k) = c * apk - s * aqk;
                    at(a, q, k) = s * apk + c * aqk;
                }
                for (int k = 0; k < n; ++k) {
                    const double vkp = at(vectors, k, p);
                    const double vkq = at(vectors, k, q);
                    at(vectors, k, p) = c * vkp - s * vkq;
                    at(vectors, k, q) = s * vkp + c * vkq;
                }
            }
        }
    }
    // The eigenvalues are the diagonal entries in index order.
    values.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        values[std::size_t(i)] = at(a, i, i);
    }
}

}  // namespace tavrix::calib
