// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// tavrix_platform_stream: writes the call stream that every build of the
// library (Linux 64 and 32 bit, Windows) runs, so that their answers can be
// compared call by call.
//
// Four simulated units, two in each raw record format, each on its own motion
// profile, their records interleaved at random. Every segment gives each unit
// a new configuration, so that all output forms, flag combinations, smoothing
// levels and frame angles come round, with and without a restart; resets,
// fresh calibration records (also a wrong marker, a missing magnetometer
// calibration and one that is not a number at all), dropped, repeated, faulty
// and undecodable records, saturated channels, wrong unit indices and
// rejected configurations are mixed in.
//
// usage: tavrix_platform_stream [SEED] > stream.scn
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>

#include "records/raw_record.hpp"
#include "records/record_clock.hpp"
#include "sim/simulator.hpp"
#include "tavrixalg.h"

namespace {

using namespace tavrix::sim;

constexpr int UNITS = TAVRIX_MAX_UNITS;
constexpr int SEGMENTS = 30;
constexpr int RECORDS_PER_SEGMENT = 200;  // per unit
constexpr profile_id UNIT_PROFILES[UNITS] = {profile_id::mixed, profile_id::turns, profile_id::vertical,
                                             profile_id::shake};
constexpr int BAD_UNITS[] = {-1, TAVRIX_MAX_UNITS, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};

void write_call(const char* call, int unit, std::span<const std::uint8_t> data = {}) {
    std::printf("%s %d", call, unit);
    if (!data.empty()) {
        std::putchar(' ');
        for (std::uint8_t b : data) {
            std::printf("%02x", b);
        }
    }
    std::putchar('\n');
}

struct simulated_unit {
    int index = 0;
    int format = 0;
    sensor_calibration calibration;
    simulation_stream stream;
};

simulated_unit make_unit(int index, std::uint64_t seed) {
    simulation_settings settings = typical_settings(UNIT_PROFILES[index]);
    settings.format = index / 2;
    settings.seed = seed + std::uint64_t(index);
    settings.seconds = double(SEGMENTS * RECORDS_PER_SEGMENT) / SAMPLE_RATE_HZ;
    settings.faults = {.drop = 0.01, .repeat = 0.02, .fault = 0.01};
    simulated_unit unit{index, settings.format, default_calibration(settings.format), start_simulation(settings)};
    return unit;
}

using config_bytes = std::array<std::uint8_t, TAVRIX_CONFIG_SIZE>;

config_bytes config_block(prng& g, unsigned mode, unsigned smoothing, unsigned flags,
                          const std::array<std::int16_t, 6>& angles) {
    tavrix_unit_config block{};
    // The first five bytes are not read by setconfig: fill them with noise.
    block.status = std::uint8_t(next_bits(g));
    block.config_tag = std::uint8_t(next_bits(g));
    block.config_version = std::uint16_t(next_bits(g));
    block.error_code = std::uint8_t(next_bits(g));
    block.flags = std::uint8_t(flags);
    block.output_mode = std::uint8_t(mode);
    block.smoothing_level = std::uint8_t(smoothing);
    std::memcpy(block.reference_angles, angles.data(), sizeof block.reference_angles);
    std::memcpy(block.alignment_angles, angles.data() + 3, sizeof block.alignment_angles);
    config_bytes bytes;
    std::memcpy(bytes.data(), &block, bytes.size());
    return bytes;
}

std::int16_t random_angle(prng& g) {
    constexpr std::int16_t ENDS[] = {-32768, 32767, 16384, -16384, 0};
    if (next_uniform(g) < 0.3) {
        return ENDS[next_bits(g) % 5];
    }
    return std::int16_t(std::uint16_t(next_bits(g)));
}

// Configuration number `n`: the output mode, float flag, gyro pair, hold and
// restart choices come round in turn, every smoothing level with them.
config_bytes configuration(prng& g, unsigned n) {
    const unsigned mode = 1 + n % 3;
    const unsigned float_output = (n / 3) % 2;
    const unsigned gyros = (n / 6) % 4;
    const unsigned no_hold = (n / 24) % 2;
    const unsigned zero_at_start = (n / 48) % 2;
    unsigned flags = gyros | zero_at_start * TAVRIX_FLAG_ZERO_AT_START | float_output * TAVRIX_FLAG_FLOAT_OUTPUT |
                     no_hold * TAVRIX_FLAG_NO_HOLD;
    // Mostly with the pattern that lets the gyro flags change; otherwise the
    // stored gyro flags must stay.
    unsigned high = (n % 5 != 0) ? TAVRIX_GYRO_WRITE_PATTERN : unsigned(next_bits(g) % 8);
    std::array<std::int16_t, 6> angles{};
    if (n % 3 != 0) {
        for (std::int16_t& a : angles) {
            a = random_angle(g);
        }
    }
    return config_block(g, mode, n % 11, flags | high << 5, angles);
}

std::uint8_t record_counter(const simulated_unit& unit, const stream_record& record) {
    const auto sample = std::uint64_t(std::llround(record.truth.time_s * SAMPLE_RATE_HZ));
    return std::uint8_t(sample % tavrix::counter_modulus(unit.format));
}

// A record that tests the decoder's edges: some must be dropped, some kept.
record_bytes edge_record(const simulated_unit& unit, const stream_record& record, prng& g) {
    record_bytes bytes = record.bytes;
    const std::uint8_t counter = record_counter(unit, record);
    switch (next_bits(g) % 4) {
        case 0:  // no format: nothing decoded, the record counts as good
            bytes[0] = std::uint8_t((bytes[0] & 0xC0) | (2 + next_bits(g) % 62));
            return bytes;
        case 1:  // accelerometer z faulty: a fault that does not drop the record
            if (unit.format == 0) {
                return encode_record(0, counter, quantise_channels(0, pose_voltages(unit.calibration, {}, {})), 0x80);
            } else {
                channel_codes codes = quantise_channels(1, pose_voltages(unit.calibration, {}, {}));
                codes[tavrix::CHANNEL_ACCEL_Z] = tavrix::CHANNEL_FAULT_CODE;
                return encode_record(1, counter, codes);
            }
        case 2:  // format 1 counter byte outside the device's 0..127
            if (unit.format == 1) {
                bytes[1] = std::uint8_t(bytes[1] | 0x80);
                return bytes;
            }
            [[fallthrough]];
        default: {  // every channel at one end of its range
            const double volts = next_uniform(g) < 0.5 ? -100.0 : 100.0;
            channel_codes codes{};
            for (int ch = 0; ch < 8; ++ch) {
                codes[std::size_t(ch)] = quantise_channel(unit.format, ch, volts);
            }
            return encode_record(unit.format, counter, codes);
        }
    }
}

void write_calibration(const simulated_unit& unit, std::uint16_t marker = TAVRIX_CAL_MARKER) {
    write_call("caldata", unit.index, encode_calibration(unit.calibration, marker));
}

void write_opening(std::array<simulated_unit, UNITS>& units, prng& g) {
    std::printf("version\n");
    // Before any calibration record: a unit in phase 0 answers nothing; a
    // restarting configuration starts it up without calibration.
    write_call("getconfig", 0);
    stream_record first;
    next_record(units[0].stream, first);
    write_call("compute", 0, first.bytes);
    write_call("setconfig", 1, config_block(g, 2, 3, TAVRIX_GYRO_WRITE_BITS | 0x0B, {}));
    for (int bad : BAD_UNITS) {
        write_call("getconfig", bad);
        write_call("reset", bad);
        write_call("compute", bad, first.bytes);
        write_call("caldata", bad, encode_calibration(units[0].calibration));
        write_call("setconfig", bad, config_block(g, 1, 0, 0, {}));
    }
    write_calibration(units[3], 0x1234);
    write_call("getconfig", 3);
    write_call("getconfig", 3);
    for (const simulated_unit& unit : units) {
        write_calibration(unit);
        write_call("getconfig", unit.index);
    }
    // Rejected configurations: bad output modes, smoothing levels above 10.
    constexpr unsigned REJECTED[][2] = {{0, 5}, {4, 5}, {255, 0}, {2, 11}, {3, 255}};
    for (const auto& [mode, smoothing] : REJECTED) {
        write_call("setconfig", 0, config_block(g, mode, smoothing, 0x1F, {100, 100, 100, 100, 100, 100}));
        write_call("getconfig", 0);
    }
}

// Halfway through: a unit without a magnetometer calibration and one whose
// calibration is not a number at all; a segment later, good records again.
void write_broken_calibrations(const std::array<simulated_unit, UNITS>& units) {
    sensor_calibration no_mag = units[1].calibration;
    no_mag.mag_matrix[0] = 0.0f;
    write_call("caldata", 1, encode_calibration(no_mag));
    sensor_calibration not_a_number = units[2].calibration;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < 3; ++i) {
        not_a_number.mag_offset[i] = not_a_number.accel_offset[i] = not_a_number.gyro_offset[i] = nan;
    }
    for (float& m : not_a_number.accel_matrix.m) {
        m = nan;
    }
    not_a_number.gyro_scale = {{nan, nan, nan}};
    write_call("caldata", 2, encode_calibration(not_a_number));
}

void write_segment(std::array<simulated_unit, UNITS>& units, int segment, unsigned& n, prng& g) {
    for (simulated_unit& unit : units) {
        write_call("setconfig", unit.index, configuration(g, n++));
    }
    // Now and then, halfway through the segment, one unit is restarted.
    const int special = segment % 6;
    bool special_done = false;
    for (int i = 0; i < RECORDS_PER_SEGMENT * UNITS; ++i) {
        simulated_unit& unit = units[next_bits(g) % UNITS];
        stream_record record;
        if (!next_record(unit.stream, record)) {
            continue;
        }
        const bool edge = next_uniform(g) < 0.02;
        write_call("compute", unit.index, edge ? edge_record(unit, record, g) : record.bytes);
        if (next_uniform(g) < 0.01) {
            write_call("getconfig", unit.index);
        }
        if (i >= RECORDS_PER_SEGMENT * UNITS / 2 && !special_done) {
            special_done = true;
            if (special == 1) {
                write_call("reset", unit.index);
            } else if (special == 2) {
                write_calibration(unit);
            } else if (special == 3) {
                write_call("setconfig", unit.index, config_block(g, 3, 11, 0x1F, {}));
                write_call("getconfig", unit.index);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t seed = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20240611;
    prng g = seeded_prng(seed);
    std::array<simulated_unit, UNITS> units;
    for (int i = 0; i < UNITS; ++i) {
        units[std::size_t(i)] = make_unit(i, seed);
    }

    write_opening(units, g);
    unsigned n = 0;
    for (int segment = 0; segment < SEGMENTS; ++segment) {
        if (segment == SEGMENTS / 2) {
            write_broken_calibrations(units);
        } else if (segment == SEGMENTS / 2 + 1) {
            write_calibration(units[1]);
            write_calibration(units[2]);
        }
        write_segment(units, segment, n, g);
    }
    for (const simulated_unit& unit : units) {
        write_call("getconfig", unit.index);
        write_calibration(unit);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
