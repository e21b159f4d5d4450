// Accuracy of replayed output against the truth, record by record, gathered
// as the rows stream past.
#pragma once

#include <optional>
#include <vector>

#include "formats/orientation_csv.hpp"

namespace tavrix::tool {

struct error_stats {
    double rms_deg = 0;
    double max_deg = 0;
};

// One end of motion in the truth (moving 1 -> 0) and how long the total
// rotation error took to fall below the threshold for the rest of the still
// stretch that follows; nothing if it never did, 0 if it already was.
struct settling_event {
    double motion_end_s = 0;
    std::optional<double> settling_s;
};

struct eval_report {
    join_counts rows;          // how the two files' indexes met
    std::size_t compared = 0;  // rows with a result and a truth row of the same index
    error_stats azimuth, elevation, roll, total;
    double threshold_deg = 0;
    std::vector<settling_event> settling;
};

// Angle errors are wrapped into -180..180 degrees; the total error is the
// angle of the rotation between output and truth.
class evaluation {
public:
    explicit evaluation(double threshold_deg);
    void add(const joined_row& row);
    eval_report finish(const join_counts& rows);

private:
    struct accumulator {
        double sum_squares = 0;
        double max = 0;
        std::size_t count = 0;
        void add(double error_deg);
        error_stats stats() const;
    };
    void close_event();

    eval_report report_;
    accumulator azimuth_, elevation_, roll_, total_;
    bool previous_moving_ = false;
    bool first_ = true;
    std::optional<settling_event> open_event_;
    std::optional<double> settled_at_;
};

}  // namespace tavrix::tool
