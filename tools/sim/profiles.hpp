// The built-in motion profiles: a ground-truth orientation over time.
#pragma once

#include <span>
#include <string_view>

#include "geometry/pose.hpp"

namespace tavrix::sim {

// Poses, rates and rotations are the shared double-precision geometry.
using namespace geometry;

enum class profile_id { still, pan, shake, nod, tilt, turns, vertical, mixed };

struct profile_info {
    profile_id id;
    std::string_view name;
    std::string_view summary;
    double seconds;  // one pass; a longer run repeats the profile
};

struct profile_sample {
    pose orientation;
    body_rates rates;
    bool moving = false;
};

std::span<const profile_info> all_profiles();
// nullptr for an unknown name.
const profile_info* find_profile(std::string_view name);
const profile_info& profile_of(profile_id id);

// The truth at time t seconds; t past the end of a pass starts the profile
// again (every profile ends where it began, so the motion stays continuous).
profile_sample sample_profile(profile_id id, double t);

}  // namespace tavrix::sim
