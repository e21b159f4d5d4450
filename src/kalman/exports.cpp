// The estimator's C entry points over four process-wide units, zero at load
// like the rest of static memory.
#include <cstdint>

#include "kalman/estimator.hpp"
#include "tavrix_kalman.h"

namespace {

// Static storage, so every unit is zero before the first call; the entry points reach a unit only
// through an index that valid_unit has passed.
tavrix::kalman::estimator_unit process_units[TAVRIX_KALMAN_MAX_UNITS]{};

// Units run from 0 to TAVRIX_KALMAN_MAX_UNITS - 1; a negative number or the count itself fails
// here, and the entry point answers 0 without touching any unit.
bool valid_unit(int unit) { return unit >= 0 && unit < TAVRIX_KALMAN_MAX_UNITS; }

float narrow(double v) { return static_cast<float>(v); }

// The quaternion goes out scalar first (w, x, y, z), each double rounded to float; the flags pass
// unchanged.
void write_result(const tavrix::kalman::estimate& e, tavrix_kalman_result& out) {
    out.quaternion[0] = narrow(e.orientation.w);
    out.quaternion[1] = narrow(e.orientation.x);
    out.quaternion[2] = narrow(e.orientation.y);
    out.quaternion[3] = narrow(e.orientation.z);
    out.azimuth = narrow(e.azimuth);
    out.elevation = narrow(e.elevation);
    out.roll = narrow(e.roll);
    out.rate_x = narrow(e.rate_x);
    out.gyro_bias_y = narrow(e.bias_y);
    out.gyro_bias_z = narrow(e.bias_z);
    out.uncertainty = narrow(e.uncertainty);
    out.flags = e.flags;
}

}  // namespace

extern "C" {

// Answers 1 when the record loaded, 0 for a bad unit, a null record or the wrong_marker answer,
// and TAVRIX_KALMAN_BAD_CALIBRATION for the unusable answer.
TAVRIX_KALMAN_API int TAVRIX_KALMAN_CALL tavrix_kalman_caldata(int unit, const void* cal_record) {
    if (!valid_unit(unit) || cal_record == nullptr) {
        return 0;
    }
    switch (
        tavrix::kalman::load_calibration_record(process_units[unit], static_cast<const std::uint8_t*>(cal_record))) {
        case tavrix::kalman::calibration_answer::loaded:
            return 1;
        case tavrix::kalman::calibration_answer::wrong_marker:
            return 0;
        case tavrix::kalman::calibration_answer::unusable:
            // A break, not a return, so the unusable case and any unlisted value both reach the
            // bad-calibration code below.
            break;
    }
    return TAVRIX_KALMAN_BAD_CALIBRATION;
}

// Answers 0 both for a bad argument and for a record that gives no estimate, so the caller can't
// tell these apart; *result is written only when the answer is 1.
TAVRIX_KALMAN_API int TAVRIX_KALMAN_CALL tavrix_kalman_compute(int unit, const void* raw_record,
                                                               tavrix_kalman_result* result) {
    if (!valid_unit(unit) || raw_record == nullptr || result == nullptr) {
        return 0;
    }
    tavrix::kalman::estimate e;
    if (!tavrix::kalman::process_record(process_units[unit], static_cast<const std::uint8_t*>(raw_record), e)) {
        return 0;
    }
    write_result(e, *result);
    return 1;
}

TAVRIX_KALMAN_API int TAVRIX_KALMAN_CALL tavrix_kalman_reset(int unit) {
    if (!valid_unit(unit)) {
        return 0;
    }
    // restart gives back no answer, so any valid unit gets 1.
    tavrix::kalman::restart(process_units[unit]);
    return 1;
}

// Only mag_lag crosses from the C struct. A value configure refuses comes back as
// TAVRIX_KALMAN_BAD_CONFIG rather than 0, so 0 still means a bad unit or a null config.
TAVRIX_KALMAN_API int TAVRIX_KALMAN_CALL tavrix_kalman_setconfig(int unit, const tavrix_kalman_config* config) {
    if (!valid_unit(unit) || config == nullptr) {
        return 0;
    }
    tavrix::kalman::estimator_settings settings;
    settings.mag_lag = config->mag_lag;
    return tavrix::kalman::configure(process_units[unit], settings) ? 1 : TAVRIX_KALMAN_BAD_CONFIG;
}

TAVRIX_KALMAN_API int TAVRIX_KALMAN_CALL tavrix_kalman_getconfig(int unit, tavrix_kalman_config* config) {
    if (!valid_unit(unit) || config == nullptr) {
        return 0;
    }
    // Reads whatever the unit holds now, with no check that configure was ever called; an
    // untouched unit gives the zero of static memory.
    config->mag_lag = process_units[unit].settings.mag_lag;
    return 1;
}

// The byte size of one unit's whole state; it is the same whichever unit is asked about.
TAVRIX_KALMAN_API int TAVRIX_KALMAN_CALL tavrix_kalman_state_size(void) {
    return static_cast<int>(sizeof(tavrix::kalman::estimator_unit));
}
}
