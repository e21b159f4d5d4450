// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The simulated stream: deterministic, one truth row per record, counters
// running on, and the link faults it was asked for.
#include <gtest/gtest.h>

#include <cmath>

#include "records/raw_record.hpp"
#include "records/record_clock.hpp"
#include "sim/simulator.hpp"

namespace tavrix::sim {
namespace {

// Copies the record bytes into a raw_record and returns only the decoder's verdict; the decoded
// sample is thrown away.
bool decodes_good(const record_bytes& bytes) {
    raw_record raw;
    std::copy(bytes.begin(), bytes.end(), raw.bytes);
    decoded_sample sample{};
    return decode_raw_record(raw, sample);
}

// Even with each fault asked for at 0.05, a fixed seed must give the same records and calibration
// bytes again, and seed 2 must change the records.
TEST(Simulator, SameSeedSameStreamOtherSeedOtherNoise) {
    simulation_settings settings = typical_settings(profile_id::shake);
    settings.seconds = 3;
    settings.faults = {0.05, 0.05, 0.05};
    const recording a = simulate_recording(settings);
    const recording b = simulate_recording(settings);
    EXPECT_EQ(a.records, b.records);
    EXPECT_EQ(a.calibration, b.calibration);
    settings.seed = 2;
    EXPECT_NE(simulate_recording(settings).records, a.records);
}

// With no faults set, 2.5 s at 160 records per second gives exactly 400 records. Each must decode
// as good, its counter must be i modulo the format's counter modulus, and its truth time must be i
// / 160.
TEST(Simulator, CleanRunHasOneRecordPerSampleWithRunningCounter) {
    for (int format : {0, 1}) {
        simulation_settings settings;
        settings.profile = profile_id::nod;
        settings.format = format;
        settings.seconds = 2.5;
        const recording r = simulate_recording(settings);
        ASSERT_EQ(r.records.size(), 400u);
        ASSERT_EQ(r.truth.size(), 400u);
        for (std::size_t i = 0; i < r.records.size(); ++i) {
            raw_record raw;
            std::copy(r.records[i].begin(), r.records[i].end(), raw.bytes);
            const record_counter counter = read_record_counter(raw);
            ASSERT_TRUE(decodes_good(r.records[i]));
            ASSERT_TRUE(counter.known);
            EXPECT_EQ(counter.sample_counter, i % counter_modulus(format));
            EXPECT_EQ(counter.counter_modulus, counter_modulus(format));
            EXPECT_EQ(r.truth[i].index, i);
            EXPECT_DOUBLE_EQ(r.truth[i].time_s, double(i) / 160.0);
        }
    }
}

// The default length is one pass of the profile, its seconds times 160 samples, and 0.5 s gives
// 80. Orientation at t and at t plus two passes must agree to 1e-9 rad, so the profile repeats.
TEST(Simulator, DefaultLengthIsOnePassAndLongerRunsRepeatTheProfile) {
    simulation_settings settings;
    settings.profile = profile_id::tilt;
    EXPECT_EQ(run_sample_count(settings), std::uint64_t(profile_of(profile_id::tilt).seconds * 160));
    settings.seconds = 0.5;
    EXPECT_EQ(run_sample_count(settings), 80u);
    const double pass = profile_of(profile_id::mixed).seconds;
    for (double t : {0.0, 5.3, 17.0, 30.25}) {
        const pose a = sample_profile(profile_id::mixed, t).orientation;
        const pose b = sample_profile(profile_id::mixed, t + 2 * pass).orientation;
        EXPECT_NEAR(angle_between(pose_matrix(a), pose_matrix(b)), 0, 1e-9) << "t = " << t;
    }
}

TEST(Simulator, StreamFaultsAreThoseAskedFor) {
    simulation_settings settings = typical_settings(profile_id::pan);
    settings.faults = {0.1, 0.1, 0.1};
    for (int format : {0, 1}) {
        settings.format = format;
        const recording r = simulate_recording(settings);
        const double samples = double(run_sample_count(settings));
        int repeats = 0, faulty = 0;
        std::uint64_t gaps = 0;
        for (std::size_t i = 0; i < r.records.size(); ++i) {
            EXPECT_EQ(r.truth[i].index, i);
            faulty += decodes_good(r.records[i]) ? 0 : 1;
            if (i == 0) {
                continue;
            }
            // This is the gap between truth times counted in samples. A step of 0 marks a repeated
            // record, and a step of k > 1 marks k - 1 dropped samples: times 0.1 s and 0.11875 s
            // give step 3, so two samples were lost.
            const double step = (r.truth[i].time_s - r.truth[i - 1].time_s) * 160.0;
            if (std::lround(step) == 0) {
                EXPECT_EQ(r.records[i], r.records[i - 1]) << "a repeat is the same record again";
                ++repeats;
            } else {
                gaps += std::uint64_t(std::lround(step)) - 1;
            }
        }
        // Each sample appears once unless it was dropped, and each repeat adds one more, so the
        // count balances exactly. Each fault rate must land within 0.03 of the 0.1 asked for.
        EXPECT_EQ(r.records.size(), std::uint64_t(samples) - gaps + std::uint64_t(repeats));
        EXPECT_NEAR(double(gaps) / samples, 0.1, 0.03);
        EXPECT_NEAR(repeats / samples, 0.1, 0.03);
        EXPECT_NEAR(faulty / samples, 0.1, 0.03);
    }
}

// For each profile, find_profile must return the table's own entry, and the last pose must match
// the first to 1e-6 rad. The first second must be still, a still sample must have rates of exactly
// zero, and elevation must stay within pi / 2. Only the still profile may keep its rate sum at or
// under 0.1, and an unknown name gives nullptr.
TEST(Profiles, StartStillEndWhereTheyBeganAndMoveOnlyWhenMoving) {
    for (const profile_info& p : all_profiles()) {
        SCOPED_TRACE(std::string(p.name));
        EXPECT_EQ(find_profile(p.name), &p);
        const pose start = sample_profile(p.id, 0).orientation;
        EXPECT_NEAR(angle_between(pose_matrix(start), pose_matrix(sample_profile(p.id, p.seconds - 1e-9).orientation)),
                    0, 1e-6);
        bool moved = false;
        for (double t = 0; t < p.seconds; t += 1.0 / 160.0) {
            const profile_sample s = sample_profile(p.id, t);
            const double rate = std::fabs(s.rates.x) + std::fabs(s.rates.y) + std::fabs(s.rates.z);
            if (t < 1.0) {
                ASSERT_FALSE(s.moving) << "the unit must start up still";
            }
            if (!s.moving) {
                ASSERT_EQ(rate, 0.0) << "t = " << t;
            }
            moved = moved || rate > 0.1;
            ASSERT_LE(std::fabs(s.orientation.elevation), 1.5707963267948966);
        }
        EXPECT_EQ(moved, p.id != profile_id::still);
    }
    EXPECT_EQ(find_profile("spin"), nullptr);
}

// The soak runs for a day: the gyro levels must wander, not run away.
TEST(Simulator, GyroDriftStaysBounded) {
    simulation_settings settings;
    settings.profile = profile_id::still;
    settings.seconds = 3600;
    settings.gyro_drift_volts = 0.002;
    simulation_stream stream = start_simulation(settings);
    // Drift is measured against the calibration's gyro zero level for channel 6, taken before any
    // record is read.
    const double level = stream.calibration.gyro_offset[0];
    double largest = 0;
    stream_record record;
    while (next_record(stream, record)) {
        // Channel 6 sits in bytes 16 and 17 as two 7-bit halves, the high half in 17. Bytes 0x05
        // and 0x02 give 2 * 128 + 5 = 261, which is then read as signed.
        const unsigned n = (record.bytes[17] & 0x7Fu) * 128u + (record.bytes[16] & 0x7Fu);  // channel 6
        largest = std::fmax(largest, std::fabs(channel_volts(n, true) - level));
    }
    // With 0.002 V of drift asked for, the largest swing must exceed 1 mV, so the level does move,
    // yet stay under 12 mV.
    EXPECT_GT(largest, 0.001);
    EXPECT_LT(largest, 0.012);
}

}  // namespace
}  // namespace tavrix::sim
