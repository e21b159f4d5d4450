// The Kalman estimator's own settings on replay and live: --mag-lag N, the
// records its magnetometer's sample lags behind the gyros (0 for this unit,
// whose eight channels are sampled together; 2 for recordings of a sensor
// that delivers its magnetometer late).
#pragma once

#include <optional>
#include <string>

#include "common/cli_args.hpp"
#include "session/estimator_choice.hpp"

namespace tavrix::tool {

struct library_session;

option_info mag_lag_option();
// --with-uncertainty: replay's CSV gains the estimator's uncertainty_deg.
option_info uncertainty_option();

// The lag the options ask for (0 when none); nothing with `error` set for a
// value out of 0..4 or --mag-lag with the classic estimator.
std::optional<int> mag_lag_from_args(const parsed_args& args, estimator_kind estimator, std::string& error);

// Hands the lag to `unit`'s Kalman estimator; nothing for a classic unit.
void apply_mag_lag(library_session& session, int unit, int mag_lag);

// A warning when `unit`'s Kalman estimator had to start again from a
// sample's own directions (its state went bad, or it was lost), with how often.
void report_kalman_restarts(const char* command, const library_session& session, int unit);

}  // namespace tavrix::tool
