// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Drives the Kalman estimator with call sequences decoded from the fuzz
// input: calibration records full of NaN, infinities and huge values (or any
// 336 bytes), raw records of any bytes, runs of records whose counter moves,
// calibrated samples of any doubles, settings in and out of range, resets.
// Every answer must hold numbers only: a finite orientation of unit length,
// rates and biases within their clamps, an uncertainty within 0..pi, known flags; a call
// that answers nothing leaves the result untouched.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "fuzz_input.hpp"
#include "kalman/estimator.hpp"
#include "records/cal_record.hpp"
#include "records/raw_record.hpp"

namespace {

using namespace tavrix;

constexpr std::uint32_t KNOWN_FLAGS =
    kalman::INPUT_BAD | kalman::RESTARTED | kalman::REFERENCE_FIXED | kalman::MAG_USED | kalman::GRAVITY_USED;

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

void put_float(std::uint8_t* out, float value) { std::memcpy(out, &value, sizeof value); }

// A calibration record of the unit's usual shape: unit matrices, offsets
// near mid-scale, gyro gains of a few rad/s per volt; some values from the input.
void read_calibration(input_reader& in, std::uint8_t (&cal)[tavrix::CAL_RECORD_BYTES], bool plausible) {
    std::memset(cal, 0, sizeof cal);
    const std::uint16_t marker = in.byte() < 0xF0 ? 0xE3C1 : 0x1234;
    cal[2] = static_cast<std::uint8_t>(marker);
    cal[3] = static_cast<std::uint8_t>(marker >> 8);
    for (std::size_t block = 0; block < 3; ++block) {
        for (std::size_t i = 0; i < 12; ++i) {
            const bool diagonal = i == 3 || i == 7 || i == 11;
            const float usual = diagonal ? (block == 2 ? 2.5f : 1.0f) : 0.0f;
            put_float(cal + 128 * block + 32 + 4 * i, plausible ? usual : read_float(in));
        }
    }
    if (plausible) {
        // One value from the input, so that a good record can still turn bad.
        const std::size_t which = in.byte() % 36;
        put_float(cal + 128 * (which / 12) + 32 + 4 * (which % 12), read_float(in));
    }
}

void check_answer(bool answered, const kalman::estimate& e) {
    if (!answered) {
        // Untouched: still the NaN pattern it was filled with.
        check(std::isnan(e.uncertainty) && std::isnan(e.orientation.w));
        return;
    }
    check(kalman::all_finite(e));
    const kalman::quaternion& q = e.orientation;
    check(std::fabs(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z - 1.0) < 1e-6);
    check(e.uncertainty >= 0.0 && e.uncertainty <= 3.1416);
    // The clamps hold on what is reported.
    const kalman::filter_tuning tuning;
    check(std::fabs(e.rate_x) <= tuning.rate_x_limit);
    check(std::fabs(e.bias_y) <= tuning.bias_limit && std::fabs(e.bias_z) <= tuning.bias_limit);
    check((e.flags & ~KNOWN_FLAGS) == 0);
}

kalman::estimate blank_estimate() {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    kalman::estimate e;
    e.orientation = {nan, nan, nan, nan};
    e.azimuth = e.elevation = e.roll = e.rate_x = e.bias_y = e.bias_z = e.uncertainty = nan;
    e.flags = 0xFFFFFFFFu;
    return e;
}

void compute(kalman::estimator_unit& unit, const std::uint8_t* raw) {
    kalman::estimate e = blank_estimate();
    check_answer(kalman::process_record(unit, raw, e), e);
}

// A run of records from one template whose counter advances by `step`, in
// format 0 or 1, with one channel moving a little, so that the filter runs
// through many updates.
void compute_burst(kalman::estimator_unit& unit, input_reader& in) {
    const int count = 1 + in.byte();
    const int step = in.byte() % 4;
    const int wobble = in.byte();
    std::uint8_t raw[tavrix::RAW_RECORD_BYTES];
    in.bytes(raw, sizeof raw);
    const bool format1 = (raw[0] & 1) != 0;
    raw[0] = format1 ? 1 : static_cast<std::uint8_t>(raw[0] & 0x80);
    for (int i = 0; i < count; ++i) {
        const auto counter = static_cast<std::uint8_t>(raw[1] + step * i);
        std::uint8_t record[tavrix::RAW_RECORD_BYTES];
        std::memcpy(record, raw, sizeof record);
        // Format 1 counts 0..127.
        tavrix::write_record_counter(record, format1 ? counter & 0x7Fu : counter);
        if (!format1) {
            record[2] = record[3] = 0;  // no channel fault
        }
        const std::size_t channel_byte = 4 + 2 * static_cast<std::size_t>(wobble % 8);
        record[channel_byte] = static_cast<std::uint8_t>((record[channel_byte] + (i * (wobble | 1)) % 7) & 0x7F);
        compute(unit, record);
    }
}

double read_double(input_reader& in) { return static_cast<double>(read_float(in)); }

void run_operation(kalman::estimator_unit& unit, input_reader& in) {
    switch (in.byte() % 8) {
        case 0:
        case 1: {
            std::uint8_t cal[tavrix::CAL_RECORD_BYTES];
            read_calibration(in, cal, true);
            kalman::load_calibration_record(unit, cal);
            break;
        }
        case 2: {
            std::uint8_t cal[tavrix::CAL_RECORD_BYTES];
            if (in.byte() < 0x80) {
                read_calibration(in, cal, false);
            } else {
                in.bytes(cal, sizeof cal);
            }
            kalman::load_calibration_record(unit, cal);
            break;
        }
        case 3: {
            std::uint8_t raw[tavrix::RAW_RECORD_BYTES];
            in.bytes(raw, sizeof raw);
            compute(unit, raw);
            break;
        }
        case 4:
            compute_burst(unit, in);
            break;
        case 5: {
            kalman::estimator_settings settings;
            settings.mag_lag = int(in.byte() % 9) - 2;
            const bool taken = kalman::configure(unit, settings);
            check(taken == (settings.mag_lag >= 0 && settings.mag_lag <= kalman::MAX_MAG_LAG));
            break;
        }
        case 6:
            kalman::restart(unit);
            break;
        default: {
            // Calibrated samples of any doubles, repeated a while.
            sensor_sample sample;
            for (int i = 0; i < 3; ++i) {
                sample.accel[i] = read_double(in);
                sample.mag[i] = read_double(in);
            }
            sample.rate_y = read_double(in);
            sample.rate_z = read_double(in);
            sample.dt = read_double(in);
            const int count = 1 + in.byte() % 64;
            for (int i = 0; i < count; ++i) {
                kalman::estimate e = blank_estimate();
                check_answer(kalman::process_sample(unit, sample, e), e);
            }
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Zero as the library's static units are at load.
    static auto unit = std::make_unique<kalman::estimator_unit>();
    *unit = kalman::estimator_unit{};
    input_reader in(data, size);
    while (!in.empty()) {
        run_operation(*unit, in);
    }
    return 0;
}
