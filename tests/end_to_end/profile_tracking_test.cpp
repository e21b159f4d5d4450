// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The library, fed a simulated recording, reports the simulator's truth: the
// proof that the simulator's rates, fields and channels follow the library's
// own conventions. A rate on the wrong channel, axis or sign turns the
// gyro-propagated orientation away from the truth by tens of degrees.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "sim/simulator.hpp"
#include "support/simulated_host.hpp"

namespace tavrix::test {
namespace {

struct tracking_error {
    double rms_deg = 0;
    double max_deg = 0;
    int results = 0;
};

tracking_error track(const sim::simulation_settings& settings) {
    const sim::recording rec = sim::simulate_recording(settings);
    simulated_host host;
    load_calibration(host, rec.calibration);
    const result_form form{TAVRIX_OUTPUT_MATRIX, true};
    configure(host, FLAG_GYRO_X | FLAG_GYRO_Y | FLAG_FLOAT_OUTPUT | FLAG_NO_HOLD, form.output_mode);

    tracking_error e;
    double sum_sq = 0;
    for (std::size_t i = 0; i < rec.records.size(); ++i) {
        const auto result = feed(host, rec.records[i]);
        if (!result) {
            continue;
        }
        const sim::truth_row& truth = rec.truth[i];
        const sim::matrix3 expected =
            sim::pose_matrix(sim::pose_degrees(truth.azimuth_deg, truth.elevation_deg, truth.roll_deg));
        const double err = sim::angle_between(expected, result_orientation(*result, form)) * sim::DEGREES_PER_RADIAN;
        sum_sq += err * err;
        e.max_deg = std::fmax(e.max_deg, err);
        ++e.results;
    }
    e.rms_deg = std::sqrt(sum_sq / std::fmax(1, e.results));
    return e;
}

struct tracking_case {
    sim::profile_id profile;
    int format;
};

void PrintTo(const tracking_case& c, std::ostream* os) {
    *os << sim::profile_of(c.profile).name << " in format " << c.format;
}

std::vector<tracking_case> every_profile_in_both_formats() {
    std::vector<tracking_case> cases;
    for (const sim::profile_info& p : sim::all_profiles()) {
        cases.push_back({p.id, 0});
        cases.push_back({p.id, 1});
    }
    return cases;
}

class ProfileTracking : public ::testing::TestWithParam<tracking_case> {};

// The bounds leave room for what the estimator itself does: gyro errors
// made while moving stay in its correction until the next motion, and the
// bias tracker takes in the start of each slow turn.
TEST_P(ProfileTracking, LibraryFollowsTheTruthWithBothGyros) {
    sim::simulation_settings settings = sim::typical_settings(GetParam().profile);
    settings.format = GetParam().format;
    const tracking_error e = track(settings);

    EXPECT_EQ(e.results, static_cast<int>(sim::run_sample_count(settings)) - 49);
    EXPECT_LT(e.rms_deg, 4.0) << "max " << e.max_deg << " deg";
    EXPECT_LT(e.max_deg, 12.0) << "rms " << e.rms_deg << " deg";
}

INSTANTIATE_TEST_SUITE_P(Profiles, ProfileTracking, ::testing::ValuesIn(every_profile_in_both_formats()),
                         [](const ::testing::TestParamInfo<tracking_case>& case_info) {
                             return std::string(sim::profile_of(case_info.param.profile).name) + "_format" +
                                    std::to_string(case_info.param.format);
                         });

// Noise, bias and drift are what the library must cope with; without them
// the still profile is reported within the quantisation of the channels.
TEST(ProfileTracking, CleanStillRecordingIsReportedWithinQuantisation) {
    sim::simulation_settings settings;
    settings.profile = sim::profile_id::still;
    EXPECT_LT(track(settings).max_deg, 0.05);
}

}  // namespace
}  // namespace tavrix::test
