// Accuracy of replayed output against the truth, record by record.
#pragma once

#include <optional>
#include <vector>

#include "orientation_csv.hpp"

namespace tavrix::tool {

struct error_stats {
    double rms_deg = 0;
    double max_deg = 0;
};

// One end of motion in the truth (moving 1 -> 0) and how long the total
// rotation error took to fall below the threshold for the rest of the still
// stretch that follows; nothing if it never did.
struct settling_event {
    double motion_end_s = 0;
    std::optional<double> settling_s;
};

struct eval_report {
    std::size_t records = 0;   // replay rows
    std::size_t compared = 0;  // rows with a result and a truth row of the same index
    error_stats azimuth, elevation, roll, total;
    std::optional<double> first_result_s;  // replay time of the first result
    double threshold_deg = 0;
    std::vector<settling_event> settling;
};

// Joins the two by index. Angle errors are wrapped into -180..180 degrees;
// the total error is the angle of the rotation between output and truth.
eval_report evaluate(const std::vector<orientation_sample>& replay, const std::vector<orientation_sample>& truth,
                     double threshold_deg);

}  // namespace tavrix::tool
