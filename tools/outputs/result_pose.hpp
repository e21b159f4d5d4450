// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// A result as the pose the outputs show: azimuth, elevation and roll in
// degrees, optionally referred to a pose taken as zero ("zero here").
#pragma once

namespace tavrix::tool {

struct pose_degrees {
    double azimuth = 0;
    double elevation = 0;
    double roll = 0;
};

// The rotation of a pose in the library's convention: Rx(roll) Ry(elevation)
// Rz(azimuth), mapping reference coordinates to sensor coordinates.
struct pose_matrix {
    double m[9];
};

pose_matrix matrix_of(const pose_degrees& pose);
pose_degrees pose_of(const pose_matrix& matrix);

// The pose relative to `zero`: the identity when the unit is at `zero`.
pose_degrees relative_to(const pose_degrees& pose, const pose_degrees& zero);

}  // namespace tavrix::tool
