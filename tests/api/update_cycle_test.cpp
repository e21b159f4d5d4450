// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Start-up phases, the status bit, and the update rate measured from the
// device's sample counter.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "api/library.hpp"
#include "api/update_cycle.hpp"
#include "support/records.hpp"

namespace tavrix::test {
namespace {

// The result bytes are discarded; only the return code matters to the callers here.
int compute(library_state& lib, int unit, const raw_bytes& raw) {
    result_bytes result{};
    return library_compute(lib, unit, raw.data(), result.data());
}

raw_bytes good_record(std::uint8_t counter) { return format0_record(counter, level_codes()); }
// The extra 0x02 argument gives a record that these tests treat as bad: it does not decode.
raw_bytes bad_record(std::uint8_t counter) { return format0_record(counter, level_codes(), 0x02); }

TEST(UpdateCycle, FirstResultComesWithTheFiftiethGoodRecord) {
    // Bad records anywhere in the start-up are not counted.
    struct start_case {
        // 1-based call numbers that get a bad record instead of a good one.
        std::vector<int> bad_calls;
        int first_answer;
    };
    // Ten bad calls move the first answer from 50 to 60, whether they come first or sit around the
    // threshold at calls 49 to 52.
    const start_case cases[] = {
        {{}, 50},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 60},
        {{1, 10, 20, 30, 40, 45, 49, 50, 51, 52}, 60},
    };
    for (const start_case& c : cases) {
        auto lib = fresh_library();
        library_caldata(*lib, 0, calibration_record(identity_calibration()).data());
        int first = 0;
        // The loop stops at the first call that returns 1; the cap of 80 leaves first at 0 if no
        // answer ever comes.
        for (int call = 1; call <= 80 && first == 0; ++call) {
            // The counter follows the call number, so good records advance it by one each call.
            const auto counter = static_cast<std::uint8_t>(call);
            bool bad = false;
            for (const int b : c.bad_calls) bad = bad || b == call;
            if (compute(*lib, 0, bad ? bad_record(counter) : good_record(counter)) == 1) {
                first = call;
            }
        }
        EXPECT_EQ(first, c.first_answer);
    }
}

TEST(UpdateCycle, PhasesThroughStartUp) {
    auto lib = fresh_library();
    library_caldata(*lib, 0, calibration_record(identity_calibration()).data());
    // The reference stays valid because lib outlives every use of it below.
    const unit_status& status = lib->status_table[0];
    compute(*lib, 0, good_record(0));
    EXPECT_EQ(status.phase, unit_phase::warmup);
    EXPECT_EQ(lib->unit_table[0].timing.warmup_count, 1);
    // All of these records carry counter 0, and repeated counters still count toward warm-up.
    for (int i = 1; i < 49; ++i) compute(*lib, 0, good_record(0));
    EXPECT_EQ(status.phase, unit_phase::warmup);
    EXPECT_EQ(lib->unit_table[0].timing.warmup_count, 49);
    compute(*lib, 0, good_record(0));
    EXPECT_EQ(status.phase, unit_phase::running);
    EXPECT_EQ(lib->unit_table[0].timing.warmup_count, 50);
}

TEST(UpdateCycle, StatusBitFollowsTheRunningPhase) {
    auto lib = fresh_library();
    std::uint8_t counter = start_unit(*lib, 0, identity_calibration(), level_codes());
    EXPECT_EQ(read_config(*lib, 0).status, 0) << "the initialising pass leaves the bit alone";

    // A bad record does not decode: the bit stays clear.
    compute(*lib, 0, bad_record(++counter));
    EXPECT_EQ(read_config(*lib, 0).status, 0);
    // A counter that did not move is still a decoded record.
    compute(*lib, 0, good_record(counter));
    EXPECT_EQ(read_config(*lib, 0).status, STATUS_RUNNING);

    library_reset(*lib, 0);
    EXPECT_EQ(read_config(*lib, 0).status, STATUS_RUNNING) << "reset keeps the bit until the next good record";
    compute(*lib, 0, bad_record(++counter));
    EXPECT_EQ(read_config(*lib, 0).status, STATUS_RUNNING);
    // The reset unit is no longer running, so its first good record clears the bit.
    compute(*lib, 0, good_record(++counter));
    EXPECT_EQ(read_config(*lib, 0).status, 0);
}

// Thirty warm-up records before the reset do not count: a full 50 good records are needed after
// it.
TEST(UpdateCycle, ResetDuringWarmUpStartsTheCountAgain) {
    auto lib = fresh_library();
    library_caldata(*lib, 0, calibration_record(identity_calibration()).data());
    for (int i = 0; i < 30; ++i) compute(*lib, 0, good_record(static_cast<std::uint8_t>(i)));
    library_reset(*lib, 0);
    int first = 0;
    for (int call = 1; call <= 60 && first == 0; ++call) {
        if (compute(*lib, 0, good_record(static_cast<std::uint8_t>(call))) == 1) first = call;
    }
    EXPECT_EQ(first, 50);
}

TEST(UpdateCycle, StoredPhasesOutsideTheLifecycleActLikeNeverPrepared) {
    // 0, 1, 6 and 255 are stored phase values outside the lifecycle.
    for (const std::uint8_t phase : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{6}, std::uint8_t{255}}) {
        SCOPED_TRACE(int(phase));
        auto lib = fresh_library();
        library_caldata(*lib, 0, calibration_record(identity_calibration()).data());
        // Brace-initialising the enum from its underlying value lets arbitrary bytes be stored as
        // a phase.
        lib->status_table[0].phase = unit_phase{phase};
        unit_state& unit = lib->unit_table[0];
        // Setting the bit beforehand makes any clearing of it show in the byte comparison.
        unit.config.status = STATUS_RUNNING;
        const auto before = bytes_of(unit);
        EXPECT_EQ(compute(*lib, 0, good_record(9)), 0);
        EXPECT_EQ(lib->status_table[0].phase, unit_phase{phase});
        // Only the record and what decoding writes may differ.
        unit_state expected;
        // The snapshot is copied back into a unit_state, then raw and sample are replaced with
        // their current values, so only those two fields are excluded from the comparison.
        std::memcpy(&expected, before.data(), sizeof expected);
        expected.raw = unit.raw;
        expected.sample = unit.sample;
        EXPECT_EQ(bytes_of(expected), bytes_of(unit));
    }
}

TEST(UpdateCycle, WarmUpRecordsLeaveNoTraceInTheFirstResult) {
    // The initialising pass works from its own record alone: whatever the
    // warm-up records carried (values, counters, format), the unit ends up in
    // the same state.
    const channel_codes last = level_codes();
    // quiet gets 49 identical format 0 records with counter 7; busy gets format 1 records with
    // varying voltages and counters 0, 3, ..., 144.
    auto quiet = fresh_library();
    auto busy = fresh_library();
    for (library_state* lib : {quiet.get(), busy.get()}) {
        library_caldata(*lib, 0, calibration_record(identity_calibration(0.5f)).data());
    }
    for (int i = 0; i < 49; ++i) {
        compute(*quiet, 0, format0_record(7, last));
        const std::array<double, 8> volts = {0.01 * i, -0.5, 1.0, 0.3, -0.2, 0.02 * i, -0.01 * i, 0.7};
        compute(*busy, 0, format1_record(static_cast<std::uint8_t>(3 * i), codes_for_volts(volts, 1)));
    }
    EXPECT_EQ(compute(*quiet, 0, format0_record(100, last)), 1);
    EXPECT_EQ(compute(*busy, 0, format0_record(100, last)), 1);
    // After the same 50th record both units hold identical bytes, so nothing from the warm-up
    // records survives.
    EXPECT_EQ(bytes_of(quiet->unit_table[0]), bytes_of(busy->unit_table[0]));
}

TEST(UpdateCycle, InitialisingPassRunsAtTheFullRateWhateverItsCounter) {
    struct init_case {
        int format;
        std::uint8_t counter;
    };
    const init_case cases[] = {{0, 0}, {0, 1}, {0, 255}, {0, 77}, {1, 0}, {1, 127}, {1, 200}};
    for (const init_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "format " << c.format << " counter " << int(c.counter));
        auto lib = fresh_library();
        library_caldata(*lib, 0, calibration_record(identity_calibration()).data());
        // Repeated counters count like any other good record during warm-up.
        for (int i = 0; i < 49; ++i) compute(*lib, 0, good_record(42));
        const channel_codes n = codes_for_volts(channel_voltages(vec3{{0, 0, 1}}, vec3{{0.2f, 0, 0.3f}}), c.format);
        const raw_bytes raw = c.format == 0 ? format0_record(c.counter, n) : format1_record(c.counter, n);
        EXPECT_EQ(compute(*lib, 0, raw), 1);
        // The rate is 160 for every counter, including 0 and format 1 bytes above 127.
        EXPECT_EQ(lib->unit_table[0].timing.sample_rate, 160.0f);
        // The initialising pass takes the record's counter as the new previous counter.
        EXPECT_EQ(lib->unit_table[0].timing.previous_counter, c.counter);
    }
}

TEST(UpdateCycle, LostAndRepeatedRecordsInTheRunningPhase) {
    auto lib = fresh_library();
    std::uint8_t counter = start_unit(*lib, 0, identity_calibration(), level_codes());
    const unit_state& unit = lib->unit_table[0];

    // A record lost in transit: the next delta spans it.
    compute(*lib, 0, good_record(static_cast<std::uint8_t>(counter + 2)));
    // Skipping one counter gives a delta of 2, which halves the rate to 80.
    EXPECT_EQ(unit.timing.sample_rate, 80.0f);
    // A bad record does not reach the rate: the counter after it spans it.
    compute(*lib, 0, good_record(static_cast<std::uint8_t>(counter + 3)));
    compute(*lib, 0, bad_record(static_cast<std::uint8_t>(counter + 4)));
    // The bad record at +4 is skipped, so the delta from +3 to +5 is 2 and the rate is 80 again.
    compute(*lib, 0, good_record(static_cast<std::uint8_t>(counter + 5)));
    EXPECT_EQ(unit.timing.sample_rate, 80.0f);

    // The same counter again: dropped, and the host gets the last result.
    result_bytes first{};
    result_bytes second{};
    ASSERT_EQ(library_compute(*lib, 0, good_record(static_cast<std::uint8_t>(counter + 6)).data(), first.data()), 1);
    const auto before = bytes_of(unit);
    const raw_bytes moved = format0_record(static_cast<std::uint8_t>(counter + 6),
                                           codes_for_volts({-0.3, 0.2, 0.1, 0.5, 0.4, 0.3, 0.2, 0.1}, 0));
    // This record repeats counter +6 but carries different voltages; returning 1 with the same
    // bytes shows it was dropped and the last result handed back.
    ASSERT_EQ(library_compute(*lib, 0, moved.data(), second.data()), 1);
    EXPECT_EQ(first, second);
    // Only the bytes from timing.sample_rate to the end of unit_state are compared; fields laid
    // out before it may take the new record.
    EXPECT_EQ(0, std::memcmp(&before[offsetof(unit_state, timing.sample_rate)], &unit.timing.sample_rate,
                             sizeof(unit_state) - offsetof(unit_state, timing.sample_rate)))
        << "no processing field may change";
}

TEST(UpdateCycle, UnknownFormatRecordsNeverRunAPassWithoutACounter) {
    // Records of an unknown format are good but decode nothing: a unit that
    // never saw a decodable record has no counter to measure a rate from.
    auto lib = fresh_library();
    library_caldata(*lib, 0, calibration_record(identity_calibration()).data());
    raw_bytes unknown{};
    // A first byte of 0x02 gives a record that is accepted but decodes nothing.
    unknown[0] = 0x02;
    for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(compute(*lib, 0, unknown), 0);
    }
    // With no counter ever decoded, no rate has been measured and sample_rate keeps its initial 0.
    EXPECT_EQ(lib->unit_table[0].timing.sample_rate, 0.0f);
    // The 60 unknown records counted as good warm-up records, so the first decodable record gives
    // an answer at once and runs the initialising pass at 160.
    EXPECT_EQ(compute(*lib, 0, good_record(5)), 1);
    EXPECT_EQ(lib->unit_table[0].timing.sample_rate, 160.0f);
}

struct sample_rate_case {
    const char* name;
    // Range of the record's counter; 0 stands for a unit that has never decoded anything.
    std::int32_t modulus;
    bool first_pass;
    std::uint8_t previous;
    std::uint8_t counter;
    bool processed;
    float rate;  // expected sample_rate afterwards (starts at -1 as a marker)
};

// The rate is 160 divided by the counter delta, with the modulus added once if the delta is
// negative. Example: 120 to 3 at modulus 128 gives -117 + 128 = 11, so 160/11.
TEST(UpdateSampleRate, CounterDeltas) {
    const sample_rate_case cases[] = {
        {"format 0 wrap 254..255", 256, false, 254, 255, true, 160.0f},
        {"format 0 wrap 255..0", 256, false, 255, 0, true, 160.0f},
        {"format 0 wrap 0..1", 256, false, 0, 1, true, 160.0f},
        {"format 1 wrap 127..0", 128, false, 127, 0, true, 160.0f},
        {"one lost record", 256, false, 10, 12, true, 80.0f},
        {"format 1 wrap 120..3", 128, false, 120, 3, true, float(160.0 / 11.0)},
        {"three steps", 256, false, 0, 3, true, float(160.0 / 3.0)},
        {"format 0 wrap 200..199", 256, false, 200, 199, true, float(160.0 / 255.0)},
        {"counter did not move", 256, false, 42, 42, false, -1.0f},
        {"format 1 byte above 127, forward", 128, false, 10, 200, true, float(160.0 / 190.0)},
        {"format 1 byte above 127, still negative", 128, false, 200, 10, false, -1.0f},
        {"format 1 byte above 127, zero after wrap", 128, false, 200, 72, false, -1.0f},
        {"format 1 back from 129 to 1", 128, false, 129, 1, false, -1.0f},
        {"initialising, counter 0, format 0", 256, true, 99, 0, true, 160.0f},
        {"initialising, counter 0, format 1", 128, true, 99, 0, true, 160.0f},
        {"initialising, counter equal to previous", 256, true, 42, 42, true, 160.0f},
        {"initialising, format 1 byte above 127", 128, true, 3, 250, true, 160.0f},
        {"initialising, nothing ever decoded", 0, true, 0, 0, false, -1.0f},
    };
    for (const sample_rate_case& c : cases) {
        SCOPED_TRACE(c.name);
        decoded_sample sample{};
        sample.counter_modulus = c.modulus;
        sample.sample_counter = c.counter;
        sample_timing timing{};
        timing.previous_counter = c.previous;
        // The -1 marker shows whether the call wrote a rate at all; dropped cases expect it
        // unchanged.
        timing.sample_rate = -1.0f;
        EXPECT_EQ(update_sample_rate(sample, c.first_pass, timing), c.processed);
        EXPECT_EQ(timing.sample_rate, c.rate);
        // previous_counter takes the new counter in every case, including dropped records.
        EXPECT_EQ(timing.previous_counter, c.counter) << "the counter is taken even when the record is dropped";
    }
}

}  // namespace
}  // namespace tavrix::test
