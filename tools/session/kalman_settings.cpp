/*
 * Reads and applies the Kalman estimator's magnetometer lag, and describes the options for it and
 * the uncertainty column. mag_lag_from_args checks the option against the chosen estimator.
 * apply_mag_lag then hands the value to a unit with a Kalman session, and report_kalman_restarts
 * warns once, after the run. Both leave units without a Kalman session alone.
 */
#include "session/kalman_settings.hpp"

#include "kalman/tuning.hpp"
#include "session/library_session.hpp"

namespace tavrix::tool {

option_info mag_lag_option() {
    return {"mag-lag", "N",
            "with --estimator kalman: records the magnetometer lags behind the gyros, 0..4\n"
            "                             (default 0, this unit; 2 for the published trials)"};
}

option_info uncertainty_option() {
    return {"with-uncertainty", nullptr,
            "with --estimator kalman: a last column uncertainty_deg, the estimate's 1-sigma\n"
            "                             total error in degrees"};
}

// Without --mag-lag the lag is 0 for either estimator. A given value is refused under classic
// before it is parsed, and outside 0..kalman::MAX_MAG_LAG it fails.
std::optional<int> mag_lag_from_args(const parsed_args& args, estimator_kind estimator, std::string& error) {
    if (!args.has("mag-lag")) {
        return 0;
    }
    if (estimator != estimator_kind::kalman) {
        error = "--mag-lag is a setting of the Kalman estimator; add --estimator kalman";
        return std::nullopt;
    }
    const std::optional<long> lag = parse_integer(args.value_or("mag-lag", ""));
    if (!lag || *lag < 0 || *lag > kalman::MAX_MAG_LAG) {
        error = "--mag-lag takes a whole number of records from 0 to " + std::to_string(kalman::MAX_MAG_LAG);
        return std::nullopt;
    }
    return int(*lag);
}

void apply_mag_lag(library_session& session, int unit, int mag_lag) {
    if (session.units[unit].kalman) {
        set_kalman_mag_lag(*session.units[unit].kalman, mag_lag);
    }
}

void report_kalman_restarts(const char* command, const library_session& session, int unit) {
    if (!session.units[unit].kalman) {
        return;
    }
    const long restarts = kalman_restarts(*session.units[unit].kalman);
    if (restarts > 0) {
        warning(command, "the Kalman estimator started again " + std::to_string(restarts) +
                             (restarts == 1 ? " time" : " times") +
                             " from a sample's own directions (results flagged RESTARTED)");
    }
}

}  // namespace tavrix::tool
