/* SPDX-FileCopyrightText: The TavrixAlg developers */
/* SPDX-License-Identifier: MIT */

/* The public header as a C host sees it: every declaration usable, the
 * configuration block laid out byte for byte, and a second inclusion
 * harmless. Compiled with warnings as errors; never linked. */
#include <stddef.h>

#include "tavrixalg.h"

#define CHECK(name, condition) typedef char check_##name[(condition) ? 1 : -1]

CHECK(config_size, sizeof(tavrix_unit_config) == TAVRIX_CONFIG_SIZE);
CHECK(status, offsetof(tavrix_unit_config, status) == 0);
CHECK(config_tag, offsetof(tavrix_unit_config, config_tag) == 1);
CHECK(config_version, offsetof(tavrix_unit_config, config_version) == 2);
CHECK(error_code, offsetof(tavrix_unit_config, error_code) == 4);
CHECK(flags, offsetof(tavrix_unit_config, flags) == 5);
CHECK(output_mode, offsetof(tavrix_unit_config, output_mode) == 6);
CHECK(smoothing_level, offsetof(tavrix_unit_config, smoothing_level) == 7);
CHECK(reference_angles, offsetof(tavrix_unit_config, reference_angles) == 8);
CHECK(alignment_angles, offsetof(tavrix_unit_config, alignment_angles) == 14);
CHECK(gyro_write_bits, TAVRIX_GYRO_WRITE_BITS == 0xA0u);

/* Each entry point through a pointer of exactly its declared type. */
int(TAVRIXALG_CALL *const get_version)(char *) = _tavrixGetDllVersion;
int(TAVRIXALG_CALL *const load_calibration)(int, const void *) = _tavrixalgorithm_caldata;
int(TAVRIXALG_CALL *const compute)(int, const void *, void *) = _tavrixalgorithm_compute;
int(TAVRIXALG_CALL *const get_config)(int, void *) = _tavrixalgorithm_getconfig;
int(TAVRIXALG_CALL *const reset_unit)(int) = _tavrixalgorithm_reset;
int(TAVRIXALG_CALL *const set_config)(int, const void *) = _tavrixalgorithm_setconfig;

int header_use(void);
int header_use(void) {
    tavrix_unit_config config = {0};
    unsigned char raw[TAVRIX_RAW_RECORD_SIZE] = {0};
    unsigned char result[TAVRIX_RESULT_SIZE];
    char version[TAVRIX_VERSION_SIZE];
    config.flags = (uint8_t)(TAVRIX_GYRO_WRITE_BITS | TAVRIX_FLAG_ZERO_AT_START);
    config.output_mode = (uint8_t)TAVRIX_OUTPUT_QUATERNION;
    config.smoothing_level = (uint8_t)TAVRIX_MAX_SMOOTHING_LEVEL;
    return get_version(version) + set_config(0, &config) + compute(0, raw, result) +
           (int)(TAVRIX_OUTPUT_ANGLE_SCALE * TAVRIX_CONFIG_ANGLE_UNIT);
}
