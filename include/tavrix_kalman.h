/* SPDX-FileCopyrightText: The TavrixAlg developers */
/* SPDX-License-Identifier: MIT */

/*
 * TavrixAlg Kalman: a second, opt-in orientation estimator for the same sensor
 * unit, built for its two rate gyros. It takes the same 336-byte calibration
 * record and 20-byte raw records as the classic library, and answers the
 * orientation (quaternion and Euler angles in the library's convention and
 * field frame: z up, x along the horizontal magnetic field), its estimates of
 * the rate about sensor x and of the two gyro biases, and an uncertainty.
 *
 * It lives in its own shared library (libtavrixalg_kalman) beside the classic
 * one and shares no state with it. Up to four units (index 0 to 3); calls for
 * the same unit must not overlap. Nothing is allocated per call.
 */
#ifndef TAVRIX_KALMAN_H
#define TAVRIX_KALMAN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
/* The DLL exports what its tavrixalg_kalman.def lists, by name at fixed ordinals, and
   nothing else; the code marks no export, so that a program that links the
   code itself exports nothing. */
#  if defined(TAVRIX_KALMAN_BUILDING)
#    define TAVRIX_KALMAN_API
#  else
#    define TAVRIX_KALMAN_API __declspec(dllimport)
#  endif
#  define TAVRIX_KALMAN_CALL __cdecl
#else
#  if defined(TAVRIX_KALMAN_BUILDING)
#    define TAVRIX_KALMAN_API __attribute__((visibility("default")))
#  else
#    define TAVRIX_KALMAN_API
#  endif
#  define TAVRIX_KALMAN_CALL
#endif

#define TAVRIX_KALMAN_MAX_UNITS 4

/* Bits of tavrix_kalman_result.flags. */
#define TAVRIX_KALMAN_INPUT_BAD 0x01u       /* the record's sample was not finite in part or whole */
#define TAVRIX_KALMAN_RESTARTED 0x02u       /* the filter started again from the sample's own directions */
#define TAVRIX_KALMAN_REFERENCE_FIXED 0x04u /* the reference field's dip and strength are settled */
#define TAVRIX_KALMAN_MAG_USED 0x08u        /* the magnetic direction corrected this result */
#define TAVRIX_KALMAN_GRAVITY_USED 0x10u    /* the acceleration's direction corrected this result */

/* Answers besides 1 (done) and 0 (refused: a unit index outside 0..3, a null
 * pointer; for caldata also a wrong marker, the record then loaded all the same). */
#define TAVRIX_KALMAN_BAD_CALIBRATION 132 /* caldata: values that cannot work, refused */
#define TAVRIX_KALMAN_BAD_CONFIG 133      /* setconfig: a setting out of range, refused */

#define TAVRIX_KALMAN_MAX_MAG_LAG 4

/* The estimator's settings for one unit. They stay through caldata and reset. */
typedef struct tavrix_kalman_config {
    int32_t mag_lag; /* records the magnetometer's sample lags behind the gyros, 0..4; 0 (the
                        default) for this unit, whose eight channels are sampled together */
} tavrix_kalman_config;

typedef struct tavrix_kalman_result {
    float quaternion[4]; /* w, x, y, z: turns sensor coordinates into field coordinates */
    float azimuth;       /* radians, the classic library's Euler convention */
    float elevation;
    float roll;
    float rate_x;      /* rad/s, the estimated rate about sensor x (no gyro measures it) */
    float gyro_bias_y; /* rad/s, estimated bias of the gyro about sensor y (channel 5) */
    float gyro_bias_z; /* rad/s, estimated bias of the gyro about sensor z (channel 6) */
    float uncertainty; /* radians, 1 sigma of the total orientation error; pi when nothing is known */
    uint32_t flags;    /* TAVRIX_KALMAN_* bits */
} tavrix_kalman_result;

/* Loads a 336-byte calibration record and restarts the unit. Returns 1, or 0
 * for a wrong marker (the record is loaded all the same) or a unit index
 * outside 0..3 (nothing changes), or TAVRIX_KALMAN_BAD_CALIBRATION when a
 * value the estimator uses (the magnetometer's and accelerometer's offsets
 * and matrices, the zero levels and gains of channels 5 and 6) is not finite,
 * or a matrix or gain is zero or beyond any sensor's range: such a record is
 * refused and the unit keeps what it had. */
TAVRIX_KALMAN_API int TAVRIX_KALMAN_CALL tavrix_kalman_caldata(int unit, const void *cal_record);

/* Hands over one 20-byte raw record. Returns 1 with *result written once the
 * filter runs (from the first good record on), else 0 with *result untouched.
 * A record that carries no new sample (a channel fault, an unknown format, a
 * counter that did not move) answers the last result again. */
TAVRIX_KALMAN_API int TAVRIX_KALMAN_CALL tavrix_kalman_compute(int unit, const void *raw_record,
                                                               tavrix_kalman_result *result);

/* Forgets the orientation; the next good record starts the filter afresh.
 * Returns 1, or 0 for a unit index outside 0..3. */
TAVRIX_KALMAN_API int TAVRIX_KALMAN_CALL tavrix_kalman_reset(int unit);

/* Sets or reads a unit's settings. setconfig returns 1, 0 for a unit index
 * outside 0..3 or a null pointer, or TAVRIX_KALMAN_BAD_CONFIG for a value out
 * of range (nothing changes). getconfig returns 1 with *config written, or 0. */
TAVRIX_KALMAN_API int TAVRIX_KALMAN_CALL tavrix_kalman_setconfig(int unit, const tavrix_kalman_config *config);
TAVRIX_KALMAN_API int TAVRIX_KALMAN_CALL tavrix_kalman_getconfig(int unit, tavrix_kalman_config *config);

/* The bytes of static memory one unit's state takes. */
TAVRIX_KALMAN_API int TAVRIX_KALMAN_CALL tavrix_kalman_state_size(void);

#ifdef __cplusplus
}
#endif

#endif
