/* SPDX-FileCopyrightText: The TavrixAlg developers */
/* SPDX-License-Identifier: MIT */

/*
 * A host program's whole use of TavrixAlg: it reads the version, loads a
 * calibration record, reads and changes the configuration, feeds a stream of
 * raw sample records and prints the orientation, then restarts the unit.
 *
 * The sensor unit is simulated: it sits level for two seconds, then turns
 * about the vertical at 30 degrees a second for three seconds. A real host
 * would read the 20-byte records from the device instead.
 *
 * Exits 0 when every call answered as documented, 1 otherwise.
 */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "tavrixalg.h"

#define UNIT 0
#define RECORDS_PER_SECOND 160
#define STILL_RECORDS (2 * RECORDS_PER_SECOND)
#define TURN_RECORDS (3 * RECORDS_PER_SECOND)
#define PI 3.14159265358979

static int failures = 0;

static void expect(int answer, int wanted, const char *what) {
    if (answer != wanted) {
        fprintf(stderr, "host: %s answered %d, expected %d\n", what, answer, wanted);
        ++failures;
    }
}

/* Calibration records and results are little-endian IEEE floats. */
static void put_float(unsigned char *bytes, float value) {
    uint32_t bits;
    int i;
    memcpy(&bits, &value, sizeof bits);
    for (i = 0; i < 4; ++i) bytes[i] = (unsigned char)(bits >> (8 * i));
}

static float get_float(const unsigned char *bytes) {
    uint32_t bits = 0;
    float value;
    int i;
    for (i = 0; i < 4; ++i) bits |= (uint32_t)bytes[i] << (8 * i);
    memcpy(&value, &bits, sizeof value);
    return value;
}

/* Zero offsets and identity matrices for the magnetometer and the
 * accelerometer; the gyro matrix's diagonal is its scale in rad/s per volt. */
static void build_calibration(unsigned char cal[TAVRIX_CAL_RECORD_SIZE]) {
    static const size_t matrix_offsets[3] = {44, 172, 300};
    size_t block, k;
    memset(cal, 0, TAVRIX_CAL_RECORD_SIZE);
    cal[2] = (unsigned char)(TAVRIX_CAL_MARKER & 0xFF);
    cal[3] = (unsigned char)(TAVRIX_CAL_MARKER >> 8);
    for (block = 0; block < 3; ++block) {
        const float diagonal = block == 2 ? 0.5f : 1.0f;
        for (k = 0; k < 3; ++k) put_float(cal + matrix_offsets[block] + 16 * k, diagonal);
    }
}

/* A format-0 record: eight signed 14-bit channels of 5/16384 V, seven bits a
 * byte, low byte first. Channels: magnetometer x, y, z; accelerometer y, x;
 * gyro y, x; accelerometer z. */
static void build_record(unsigned char raw[TAVRIX_RAW_RECORD_SIZE], unsigned counter, const double volts[8]) {
    int i;
    memset(raw, 0, TAVRIX_RAW_RECORD_SIZE);
    raw[0] = (unsigned char)((counter & 1u) << 6);
    raw[1] = (unsigned char)((counter >> 1) & 0x7Fu);
    for (i = 0; i < 8; ++i) {
        const long steps = lround(volts[i] * 16384.0 / 5.0);
        const unsigned code = (unsigned)steps & 0x3FFFu;
        raw[4 + 2 * i] = (unsigned char)(code & 0x7Fu);
        raw[5 + 2 * i] = (unsigned char)(code >> 7);
    }
}

/* Level, heading `azimuth`: the horizontal field turns against the heading. */
static void sensor_volts(double azimuth, double volts[8]) {
    const double horizontal = 0.4, vertical = 0.3;
    volts[0] = horizontal * cos(azimuth);
    volts[1] = -horizontal * sin(azimuth);
    volts[2] = vertical;
    volts[3] = 0.0;
    volts[4] = 0.0;
    volts[5] = 0.0;
    volts[6] = 0.0;
    volts[7] = 1.0;
}

int main(void) {
    char version[TAVRIX_VERSION_SIZE];
    unsigned char cal[TAVRIX_CAL_RECORD_SIZE];
    tavrix_unit_config config;
    unsigned char raw[TAVRIX_RAW_RECORD_SIZE];
    unsigned char result[TAVRIX_RESULT_SIZE];
    double volts[8];
    int n, results = 0, first_result = 0;
    float last[3] = {0, 0, 0};

    expect(_tavrixGetDllVersion(version), TAVRIX_VERSION_SIZE, "version");
    printf("TavrixAlg %s\n", version);

    build_calibration(cal);
    expect(_tavrixalgorithm_caldata(UNIT, cal), TAVRIX_OK, "caldata");

    expect(_tavrixalgorithm_getconfig(UNIT, &config), TAVRIX_OK, "getconfig");
    printf("defaults: flags 0x%02X, output mode %u, smoothing %u\n", config.flags, config.output_mode,
           config.smoothing_level);

    /* Angles as floats, referred to the field (no zeroing at start, which
     * restarts the unit), both gyros on and no hold of the heading while
     * still: the write pattern in bits 5 to 7 lets the gyro flags through. */
    config.flags = (uint8_t)(TAVRIX_GYRO_WRITE_BITS | TAVRIX_FLAG_GYRO_X | TAVRIX_FLAG_GYRO_Y |
                             TAVRIX_FLAG_FLOAT_OUTPUT | TAVRIX_FLAG_NO_HOLD);
    config.output_mode = (uint8_t)TAVRIX_OUTPUT_ANGLES;
    config.smoothing_level = 12;
    expect(_tavrixalgorithm_setconfig(UNIT, &config), TAVRIX_BAD_SMOOTHING, "setconfig, smoothing 12");
    config.smoothing_level = 4;
    expect(_tavrixalgorithm_setconfig(UNIT, &config), TAVRIX_OK, "setconfig");

    for (n = 0; n < STILL_RECORDS + TURN_RECORDS; ++n) {
        const double turned = n < STILL_RECORDS ? 0.0 : (n - STILL_RECORDS) * (PI / 6.0) / RECORDS_PER_SECOND;
        sensor_volts(turned, volts);
        build_record(raw, (unsigned)n & 0xFFu, volts);
        if (_tavrixalgorithm_compute(UNIT, raw, result) != TAVRIX_OK) continue;
        if (results++ == 0) first_result = n + 1;
        last[0] = get_float(result);
        last[1] = get_float(result + 4);
        last[2] = get_float(result + 8);
        if (n % RECORDS_PER_SECOND == 0) {
            printf("t=%.2f s  azimuth %7.2f  elevation %6.2f  roll %6.2f (degrees)\n", (double)n / RECORDS_PER_SECOND,
                   last[0] * 180.0 / PI, last[1] * 180.0 / PI, last[2] * 180.0 / PI);
        }
    }
    printf("after the turn: azimuth %.2f degrees\n", last[0] * 180.0 / PI);
    printf("first result with record %d; %d results\n", first_result, results);
    expect(first_result, 50, "first result record");
    expect(results, STILL_RECORDS + TURN_RECORDS - 49, "result count");
    /* Turned by 90 degrees: the heading has followed, within the smoothing. */
    expect(fabs(fabs(last[0] * 180.0 / PI) - 90.0) < 5.0, 1, "final azimuth near 90 degrees");

    expect(_tavrixalgorithm_reset(UNIT), TAVRIX_OK, "reset");
    build_record(raw, 0, volts);
    expect(_tavrixalgorithm_compute(UNIT, raw, result), TAVRIX_NO_RESULT, "compute after reset");

    if (failures) {
        fprintf(stderr, "host: %d unexpected answers\n", failures);
        return 1;
    }
    printf("ok\n");
    return 0;
}
