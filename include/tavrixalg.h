/* SPDX-FileCopyrightText: The TavrixAlg developers */
/* SPDX-License-Identifier: MIT */

/*
 * TavrixAlg: orientation of a small sensor unit (three magnetometers, three
 * accelerometers, two rate gyros) from its raw 20-byte sample records.
 *
 * The library serves up to four units (index 0 to 3). Calls must not overlap,
 * even for different units: the library keeps one "current unit" shared by all.
 * All buffers are little-endian byte layouts; the sizes below are exact.
 */
#ifndef TAVRIXALG_H
#define TAVRIXALG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
/* The DLL exports what its TavrixAlg.def lists, by name at fixed ordinals, and
   nothing else; the code marks no export, so that a program that links the
   code itself exports nothing. */
#  if defined(TAVRIXALG_BUILDING)
#    define TAVRIXALG_API
#  else
#    define TAVRIXALG_API __declspec(dllimport)
#  endif
#  define TAVRIXALG_CALL __cdecl
#else
#  if defined(TAVRIXALG_BUILDING)
#    define TAVRIXALG_API __attribute__((visibility("default")))
#  else
#    define TAVRIXALG_API
#  endif
#  define TAVRIXALG_CALL
#endif

/* Record sizes in bytes. */
#define TAVRIX_RAW_RECORD_SIZE 20
#define TAVRIX_CONFIG_SIZE 20
#define TAVRIX_RESULT_SIZE 36
#define TAVRIX_CAL_RECORD_SIZE 336
#define TAVRIX_VERSION_SIZE 5

#define TAVRIX_MAX_UNITS 4

/* Result codes. */
#define TAVRIX_OK 1
#define TAVRIX_NO_RESULT 0          /* compute: no result yet; caldata: wrong marker */
#define TAVRIX_BAD_OUTPUT_MODE 129  /* setconfig */
#define TAVRIX_BAD_SMOOTHING 130    /* setconfig */
#define TAVRIX_ERROR_CAL_MARKER 131 /* held in unit_config.error_code, cleared when read */

/* Calibration record: marker at bytes 2..3. */
#define TAVRIX_CAL_MARKER 0xE3C1u

/* Bits of unit_config.status. */
#define TAVRIX_STATUS_RUNNING 0x40u

/* Bits of unit_config.flags. */
#define TAVRIX_FLAG_GYRO_X 0x01u
#define TAVRIX_FLAG_GYRO_Y 0x02u
#define TAVRIX_FLAG_ZERO_AT_START 0x04u
#define TAVRIX_FLAG_FLOAT_OUTPUT 0x08u
#define TAVRIX_FLAG_NO_HOLD 0x10u

/* Gyro flags given to setconfig are taken only when bits 5..7 of flags read
 * this value; otherwise the stored gyro flags are kept. */
#define TAVRIX_GYRO_WRITE_PATTERN 5u
#define TAVRIX_GYRO_WRITE_BITS (TAVRIX_GYRO_WRITE_PATTERN << 5)

/* unit_config.output_mode */
#define TAVRIX_OUTPUT_ANGLES 1u
#define TAVRIX_OUTPUT_MATRIX 2u
#define TAVRIX_OUTPUT_QUATERNION 3u

#define TAVRIX_MAX_SMOOTHING_LEVEL 10u

/* Fixed-point scales: output angles count 32767 per 3.1415926 rad, matrix and
 * quaternion values 32767 per unit; configuration angles count 32768 per
 * 3.1415926 rad. */
#define TAVRIX_OUTPUT_ANGLE_SCALE 10430.060218501914
#define TAVRIX_OUTPUT_UNIT_SCALE 32767.0
#define TAVRIX_CONFIG_ANGLE_UNIT 9.5873795e-05f

#if defined(_MSC_VER)
#  pragma pack(push, 1)
#  define TAVRIX_PACKED
#else
#  define TAVRIX_PACKED __attribute__((packed))
#endif

/* The 20-byte configuration block read and written by getconfig/setconfig. */
typedef struct TAVRIX_PACKED tavrix_unit_config {
    uint8_t status;              /* 0: TAVRIX_STATUS_RUNNING */
    uint8_t config_tag;          /* 1 */
    uint16_t config_version;     /* 2 */
    uint8_t error_code;          /* 4 */
    uint8_t flags;               /* 5 */
    uint8_t output_mode;         /* 6 */
    uint8_t smoothing_level;     /* 7: 0..10 */
    int16_t reference_angles[3]; /* 8: azimuth, elevation, roll */
    int16_t alignment_angles[3]; /* 14 */
} tavrix_unit_config;

#if defined(_MSC_VER)
#  pragma pack(pop)
#endif

#if defined(__cplusplus)
static_assert(sizeof(tavrix_unit_config) == TAVRIX_CONFIG_SIZE, "unit_config is 20 bytes");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(tavrix_unit_config) == TAVRIX_CONFIG_SIZE, "unit_config is 20 bytes");
#else
typedef char tavrix_unit_config_size_check[(sizeof(tavrix_unit_config) == TAVRIX_CONFIG_SIZE) ? 1 : -1];
#endif

/* Writes "1.02" and its zero byte (5 bytes); returns 5. */
TAVRIXALG_API int TAVRIXALG_CALL _tavrixGetDllVersion(char *buffer);

/* Loads a 336-byte calibration record, writes the default configuration and
 * restarts the unit. Returns 1, or 0 when the marker is wrong (the record is
 * loaded all the same and error_code reads 131 once). */
TAVRIXALG_API int TAVRIXALG_CALL _tavrixalgorithm_caldata(int unit, const void *cal_record);

/* Hands over one 20-byte raw record. Returns 1 with the 36-byte result written
 * once the unit is running, else 0 with the result buffer untouched. */
TAVRIXALG_API int TAVRIXALG_CALL _tavrixalgorithm_compute(int unit, const void *raw_record, void *result);

/* Copies the 20-byte configuration block; clears error_code. Returns 1. */
TAVRIXALG_API int TAVRIXALG_CALL _tavrixalgorithm_getconfig(int unit, void *config);

/* Restarts the unit's start-up count. Returns 1. */
TAVRIXALG_API int TAVRIXALG_CALL _tavrixalgorithm_reset(int unit);

/* Stores a configuration block. Returns 1, 129 for a bad output_mode, 130 for
 * a smoothing_level above 10. A block without TAVRIX_FLAG_ZERO_AT_START
 * restarts the unit. */
TAVRIXALG_API int TAVRIXALG_CALL _tavrixalgorithm_setconfig(int unit, const void *config);

/* Any unit index outside 0..3, and a null pointer for any buffer, is refused:
 * the call returns 0, writes no buffer and changes no state. */

#ifdef __cplusplus
}
#endif

#endif
