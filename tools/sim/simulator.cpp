// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "sim/simulator.hpp"

#include <cmath>

namespace tavrix::sim {

namespace {

// Correlation time in seconds; the drift forgets about 63 % of itself over one minute.
constexpr double DRIFT_CORRELATION_S = 60.0;
// Keeps the fault draws apart from the noise draws of the same seed.
constexpr std::uint64_t FAULT_STREAM = 0x5DEECE66Dull;

bool any_faults(const stream_fault_rates& rates) { return rates.drop > 0 || rates.repeat > 0 || rates.fault > 0; }

// A first-order Gauss-Markov wander: bounded, however long the run.
void advance_drift(simulation_stream& s) {
    const double sigma = s.settings.gyro_drift_volts;
    // With no drift no normals are drawn, so switching drift on shifts every later draw from the
    // noise generator.
    if (sigma <= 0) {
        return;
    }
    const double keep = std::exp(-1.0 / (SAMPLE_RATE_HZ * DRIFT_CORRELATION_S));
    // Scaling by sqrt(1 - keep^2) holds the stationary variance at sigma^2; a run starts at zero
    // drift and wanders out toward sigma.
    const double spread = sigma * std::sqrt(1.0 - keep * keep);
    s.drift_x = keep * s.drift_x + spread * next_normal(s.noise);
    s.drift_y = keep * s.drift_y + spread * next_normal(s.noise);
}

stream_record make_record(simulation_stream& s, std::uint64_t sample) {
    const simulation_settings& set = s.settings;
    // Time follows the device sample number rather than the stream index, so dropped records leave
    // gaps in time_s and repeats share a time.
    const double t = double(sample) / SAMPLE_RATE_HZ;
    const profile_sample truth = sample_profile(set.profile, t);

    // Drift advances once per device sample, dropped ones included, because make_record runs
    // before the fate is chosen.
    advance_drift(s);
    const gyro_levels levels{double(s.calibration.gyro_offset[0]) + set.gyro_bias_volts + s.drift_x,
                             double(s.calibration.gyro_offset[1]) + set.gyro_bias_volts + s.drift_y};
    sensor_vectors vectors = sensor_vectors_at(set.field, truth.orientation);
    if (is_distorted(set.mag_distortion)) {
        distort(set.mag_distortion, vectors.magnetic);
    }
    channel_voltages volts = sensor_voltages(s.calibration, vectors, truth.rates, levels);
    if (set.noise_volts > 0) {
        for (double& v : volts) {
            // One draw per channel, in channel order, after the two drift draws; this fixed order
            // makes a seed reproduce the same stream.
            v += set.noise_volts * next_normal(s.noise);
        }
    }

    // The counter wraps at the format's modulus.
    const auto counter = static_cast<std::uint8_t>(sample % std::uint64_t(counter_modulus(set.format)));
    stream_record out;
    out.bytes = encode_record(set.format, counter, quantise_channels(set.format, volts));
    out.truth.time_s = t;
    // Azimuth and roll are wrapped; elevation is left as the profile gives it.
    out.truth.azimuth_deg = wrap_angle(truth.orientation.azimuth) * DEGREES_PER_RADIAN;
    out.truth.elevation_deg = truth.orientation.elevation * DEGREES_PER_RADIAN;
    out.truth.roll_deg = wrap_angle(truth.orientation.roll) * DEGREES_PER_RADIAN;
    out.truth.moving = truth.moving;
    return out;
}

}  // namespace

simulation_settings typical_settings(profile_id profile) {
    simulation_settings settings;
    settings.profile = profile;
    settings.noise_volts = 0.0005;
    settings.gyro_bias_volts = 0.02;
    settings.gyro_drift_volts = 0.002;
    return settings;
}

std::uint64_t run_sample_count(const simulation_settings& settings) {
    // A non-positive `seconds` falls back to one pass of the profile: 2.5 s at 160 Hz gives 400
    // samples.
    const double seconds = settings.seconds > 0 ? settings.seconds : profile_of(settings.profile).seconds;
    return static_cast<std::uint64_t>(std::llround(seconds * SAMPLE_RATE_HZ));
}

simulation_stream start_simulation(const simulation_settings& settings) {
    simulation_stream s;
    s.settings = settings;
    s.calibration = default_calibration(settings.format);
    s.calibration_record = encode_calibration(s.calibration);
    s.noise = seeded_prng(settings.seed);
    // The seed is XORed with a fixed constant so the fault generator never runs in step with the
    // noise generator.
    s.faults = seeded_prng(settings.seed ^ FAULT_STREAM);
    s.sample_count = run_sample_count(settings);
    return s;
}

bool next_record(simulation_stream& s, stream_record& out) {
    // A repeated record goes out a second time with the same bytes and truth but the next stream
    // index.
    if (s.repeat_pending) {
        s.repeat_pending = false;
        out = s.pending;
        out.truth.index = s.next_index++;
        return true;
    }
    while (s.next_sample < s.sample_count) {
        stream_record record = make_record(s, s.next_sample++);
        const record_fate fate =
            any_faults(s.settings.faults) ? choose_fate(s.settings.faults, s.faults) : record_fate::keep;
        if (fate == record_fate::drop) {
            // A dropped sample is consumed, but the stream index is not advanced.
            continue;
        }
        if (fate == record_fate::fault) {
            mark_faulty(record.bytes, s.settings.format, s.faults);
        } else if (fate == record_fate::repeat) {
            // The copy is stored before the index is assigned; the repeat receives its own index.
            s.pending = record;
            s.repeat_pending = true;
        }
        out = record;
        out.truth.index = s.next_index++;
        return true;
    }
    return false;
}

recording simulate_recording(const simulation_settings& settings) {
    simulation_stream stream = start_simulation(settings);
    recording r;
    r.calibration = stream.calibration_record;
    // The reservation is only a hint: drops make fewer records and repeats make more.
    r.records.reserve(static_cast<std::size_t>(stream.sample_count));
    r.truth.reserve(static_cast<std::size_t>(stream.sample_count));
    stream_record record;
    while (next_record(stream, record)) {
        r.records.push_back(record.bytes);
        r.truth.push_back(record.truth);
    }
    return r;
}

}  // namespace tavrix::sim
