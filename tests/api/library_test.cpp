// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The six operations of a library instance: version, calibration load,
// configuration read and write, reset, and compute's answer and buffers.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "api/library.hpp"
#include "support/records.hpp"

namespace tavrix::test {
namespace {

// Output buffers start with every byte set to this value, so untouched() can tell whether a call
// wrote into them.
constexpr std::uint8_t BUFFER_FILL = 0xAA;
// The first result comes with the 50th good record after caldata or reset.
constexpr int FIRST_RESULT = 50;

template <std::size_t N>
std::array<std::uint8_t, N> filled() {
    std::array<std::uint8_t, N> buffer;
    buffer.fill(BUFFER_FILL);
    return buffer;
}

bool untouched(const std::uint8_t* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != BUFFER_FILL) {
            return false;
        }
    }
    return true;
}

// Starts zero-filled, so a refused getconfig reads back as an all-zero block.
std::array<std::uint8_t, 20> config_bytes(library_state& lib, int unit) {
    std::array<std::uint8_t, 20> bytes{};
    library_getconfig(lib, unit, bytes.data());
    return bytes;
}

// Feeds good format-0 records until compute answers 1; returns the number of
// records it took, or 0 if none answered within `limit`.
int records_until_result(library_state& lib, int unit, std::uint8_t& counter, int limit = 200) {
    for (int i = 1; i <= limit; ++i) {
        // counter++ advances the caller's counter, wrapping at 256 as format 0's does, so the next
        // call carries on the same sequence without a gap.
        const raw_bytes raw = format0_record(counter++, level_codes());
        result_bytes result{};
        // i counts from 1: a unit starting from idle answers FIRST_RESULT here, and a unit already
        // running answers 1.
        if (library_compute(lib, unit, raw.data(), result.data()) == 1) {
            return i;
        }
    }
    return 0;
}

// A running unit at rest; answers the counter for its next record.
std::uint8_t running_unit(library_state& lib, int unit) {
    return static_cast<std::uint8_t>(start_unit(lib, unit, identity_calibration(), level_codes()) + 1);
}

TEST(Library, VersionWritesTextAndZeroByteOnly) {
    auto buffer = filled<8>();
    // The answer 5 is the four characters "1.02" plus the terminating zero; bytes 5..7 must still
    // hold the fill, so nothing past the zero is written.
    EXPECT_EQ(library_version(reinterpret_cast<char*>(buffer.data())), 5);
    const std::uint8_t expected[8] = {'1', '.', '0', '2', 0, BUFFER_FILL, BUFFER_FILL, BUFFER_FILL};
    EXPECT_EQ(0, std::memcmp(buffer.data(), expected, 8));
}

TEST(Library, FreshInstanceHasEmptyConfigurationAndNeverAnswers) {
    auto lib = fresh_library();
    for (int unit = 0; unit < MAX_UNITS; ++unit) {
        auto config = filled<20>();
        EXPECT_EQ(library_getconfig(*lib, unit, config.data()), 1);
        EXPECT_EQ(config, (std::array<std::uint8_t, 20>{})) << "unit " << unit;
    }
    // Cycles the records over every unit; with no calibration loaded, no unit leaves phase none,
    // and each compute answers 0 without touching the result buffer.
    for (int i = 0; i < 120; ++i) {
        const raw_bytes raw = format0_record(static_cast<std::uint8_t>(i), level_codes());
        auto result = filled<36>();
        ASSERT_EQ(library_compute(*lib, i % MAX_UNITS, raw.data(), result.data()), 0);
        ASSERT_TRUE(untouched(result.data(), result.size()));
    }
    for (int unit = 0; unit < MAX_UNITS; ++unit) {
        EXPECT_EQ(lib->status_table[unit].phase, unit_phase::none);
    }
}

TEST(Library, CaldataLoadsValuesBitForBitAndWritesDefaults) {
    auto lib = fresh_library();
    calibration_values cal;
    // -0.0f, a tiny value and infinity check that loading keeps bits exactly: memcmp would tell
    // -0.0f from 0.0f, which == would not.
    cal.mag_offset = vec3{{0.125f, -0.0f, 1e-30f}};
    cal.mag_matrix = mat3{{1.5f, 2, 3, 4, 5, 6, 7, 8, 9}};
    cal.accel_offset = vec3{{-1.25f, 0.3f, std::numeric_limits<float>::infinity()}};
    cal.accel_matrix = mat3{{9, 8, 7, 6, 5, 4, 3, 2, 1}};
    cal.gyro_offset = vec3{{2.5f, 2.25f, 7.0f}};
    cal.gyro_matrix = mat3{{0.5f, 11, 12, 13, 0.75f, 14, 15, 16, -1.0f}};
    const cal_bytes record = calibration_record(cal);

    ASSERT_EQ(library_caldata(*lib, 1, record.data()), 1);
    const unit_state& unit = lib->unit_table[1];
    EXPECT_EQ(0, std::memcmp(&unit.calibration.mag_offset, &cal.mag_offset, sizeof(vec3)));
    EXPECT_EQ(0, std::memcmp(&unit.calibration.mag_matrix, &cal.mag_matrix, sizeof(mat3)));
    EXPECT_EQ(0, std::memcmp(&unit.calibration.accel_offset, &cal.accel_offset, sizeof(vec3)));
    EXPECT_EQ(0, std::memcmp(&unit.calibration.accel_matrix, &cal.accel_matrix, sizeof(mat3)));
    // The gyro offset lands in conditioning's bias, not in calibration. Of the gyro matrix only
    // the diagonal (elements 0, 4, 8: 0.5, 0.75, -1) is kept, as gyro_scale.
    EXPECT_EQ(0, std::memcmp(&unit.conditioning.bias.gyro_bias, &cal.gyro_offset, sizeof(vec3)));
    const vec3 diagonal{{0.5f, 0.75f, -1.0f}};
    EXPECT_EQ(0, std::memcmp(&unit.calibration.gyro_scale, &diagonal, sizeof(vec3)));
    EXPECT_EQ(lib->status_table[1].phase, unit_phase::idle);
    // caldata makes unit 1 the current unit and leaves it idle, ready for its start-up.
    EXPECT_EQ(lib->current_unit, 1);

    // By the offsets config_block.hpp asserts, bytes 5..7 are flags 0x1F, output mode 1 (angles)
    // and smoothing 10; the error code and both angle triples are zero.
    const std::array<std::uint8_t, 20> defaults = {0x00, 0x07, 0x02, 0x01, 0x00, 0x1F, 0x01, 0x0A};
    EXPECT_EQ(config_bytes(*lib, 1), defaults);
}

// Signalling NaNs among the values arrive as they were sent, on every target.
TEST(Library, CaldataKeepsTheBitsOfSignallingNaNs) {
    struct patched_value {
        std::size_t offset;
        std::uint32_t bits;
        std::size_t field_offset;  // where unit_state keeps it
    };
    // Each pattern has an all-ones exponent, a clear top mantissa bit and a nonzero mantissa, so
    // each is a signalling NaN. GYRO_MATRIX + 16 is element 4, the middle diagonal, which is kept
    // as gyro_scale element 1 at offset 4.
    const patched_value values[] = {
        {cal_layout::MAG_OFFSET + 4, 0x7fa00001, offsetof(unit_state, calibration.mag_offset) + 4},
        {cal_layout::ACCEL_MATRIX + 32, 0xff800002, offsetof(unit_state, calibration.accel_matrix) + 32},
        {cal_layout::GYRO_MATRIX + 16, 0x7f800003, offsetof(unit_state, calibration.gyro_scale) + 4},
    };
    cal_bytes record = calibration_record(identity_calibration());
    for (const patched_value& v : values) {
        for (int i = 0; i < 4; ++i) {
            // Writes the 32 bits low byte first, as the record stores its floats.
            record[v.offset + i] = static_cast<std::uint8_t>(v.bits >> (8 * i));
        }
    }
    auto lib = fresh_library();
    ASSERT_EQ(library_caldata(*lib, 0, record.data()), 1);
    for (const patched_value& v : values) {
        std::uint32_t loaded = 0;
        // Compares raw bits at the field's offset, since NaNs never compare equal as floats.
        std::memcpy(&loaded, reinterpret_cast<const std::uint8_t*>(&lib->unit_table[0]) + v.field_offset, 4);
        EXPECT_EQ(v.bits, loaded) << "at calibration byte " << v.offset;
    }
}

TEST(Library, CaldataReadsOnlyTheDocumentedBytes) {
    auto zeros = fresh_library();
    auto ones = fresh_library();
    const calibration_values cal = identity_calibration(0.5f);
    // The two records differ only in the fill byte passed to calibration_record, so byte-identical
    // instances show that caldata ignores whatever that fill covers.
    library_caldata(*zeros, 0, calibration_record(cal, 0x00).data());
    library_caldata(*ones, 0, calibration_record(cal, 0xFF).data());
    EXPECT_EQ(bytes_of(*zeros), bytes_of(*ones));
}

TEST(Library, WrongMarkerLoadsAnywayAndReportsOnce) {
    for (const std::uint16_t marker : std::initializer_list<std::uint16_t>{0x0000, 0xC1E3, 0xE3C0, 0xFFFF}) {
        SCOPED_TRACE(marker);
        auto lib = fresh_library();
        calibration_values cal = identity_calibration();
        cal.marker = marker;
        // A wrong marker still loads the values (mag_matrix[0] is 1 below); only the answer, 0,
        // and the error code report it.
        EXPECT_EQ(library_caldata(*lib, 0, calibration_record(cal).data()), 0);
        EXPECT_EQ(read_config(*lib, 0).error_code, TAVRIX_ERROR_CAL_MARKER);
        // The first read reported the error and cleared it, so this second read shows error code
        // 0.
        const unit_config second = read_config(*lib, 0);
        EXPECT_EQ(second.error_code, 0);
        EXPECT_EQ(second.flags, 0x1F);
        EXPECT_EQ(lib->unit_table[0].calibration.mag_matrix[0], 1.0f);
        std::uint8_t counter = 0;
        EXPECT_EQ(records_until_result(*lib, 0, counter), FIRST_RESULT);
    }
}

TEST(Library, GoodCaldataClearsPendingErrorCode) {
    auto lib = fresh_library();
    calibration_values cal = identity_calibration();
    cal.marker = 0;
    library_caldata(*lib, 0, calibration_record(cal).data());
    cal.marker = cal_layout::VALID_MARKER;
    // A good load after a bad one answers 1 and also clears the error code nobody has read yet.
    EXPECT_EQ(library_caldata(*lib, 0, calibration_record(cal).data()), 1);
    EXPECT_EQ(read_config(*lib, 0).error_code, 0);
}

TEST(Library, CaldataWhileRunningRestartsAndRestoresDefaults) {
    auto lib = fresh_library();
    std::uint8_t counter = running_unit(*lib, 0);
    const unit_config changed = config_block(with_gyro_write(0x0C), TAVRIX_OUTPUT_QUATERNION, 3, {1, 2, 3}, {4, 5, 6});
    ASSERT_EQ(library_setconfig(*lib, 0, &changed), 1);
    // Flags 0x0C keep bit 2 set, so the unit goes on running and answers at once.
    ASSERT_EQ(records_until_result(*lib, 0, counter), 1);

    // caldata overwrites the changed block with the defaults and restarts the unit, which needs
    // FIRST_RESULT records again.
    ASSERT_EQ(library_caldata(*lib, 0, calibration_record(identity_calibration()).data()), 1);
    const std::array<std::uint8_t, 20> defaults = {0x00, 0x07, 0x02, 0x01, 0x00, 0x1F, 0x01, 0x0A};
    EXPECT_EQ(config_bytes(*lib, 0), defaults);
    EXPECT_EQ(records_until_result(*lib, 0, counter), FIRST_RESULT);
}

struct setconfig_case {
    std::uint8_t output_mode;
    std::uint8_t smoothing_level;
    int answer;
    std::uint8_t stored_output_mode;
    std::uint8_t stored_smoothing;
};

// Cases {0, 5}, {4, 5} and {255, 11} refuse the whole block, the last showing that the output mode
// is checked before smoothing. A bad smoothing with a good mode stores the mode and keeps the old
// smoothing 10. Smoothing 0 and 10 are both accepted.
TEST(Library, SetconfigAnswersAndWhatItStores) {
    // From the defaults: output_mode 1, smoothing 10, flags 0x1F, angles 0.
    const setconfig_case cases[] = {
        {0, 5, TAVRIX_BAD_OUTPUT_MODE, 1, 10},
        {4, 5, TAVRIX_BAD_OUTPUT_MODE, 1, 10},
        {255, 11, TAVRIX_BAD_OUTPUT_MODE, 1, 10},
        {2, 11, TAVRIX_BAD_SMOOTHING, 2, 10},
        {3, 255, TAVRIX_BAD_SMOOTHING, 3, 10},
        {2, 10, 1, 2, 10},
        {3, 0, 1, 3, 0},
        {1, 7, 1, 1, 7},
    };
    for (const setconfig_case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "output_mode " << int(c.output_mode) << " smoothing " << int(c.smoothing_level));
        auto lib = fresh_library();
        library_caldata(*lib, 0, calibration_record(identity_calibration()).data());
        const unit_config block = config_block(0x04, c.output_mode, c.smoothing_level, {100, -200, 300}, {-1, 2, -3});
        EXPECT_EQ(library_setconfig(*lib, 0, &block), c.answer);
        const unit_config stored = read_config(*lib, 0);
        EXPECT_EQ(stored.output_mode, c.stored_output_mode);
        EXPECT_EQ(stored.smoothing_level, c.stored_smoothing);
        const bool accepted = c.answer == 1;
        // Block flags 0x04 carry no write pattern, so the default's gyro bits 0x03 stay: 0x04 |
        // 0x03 = 0x07. Flags and angles are stored only when the block is accepted.
        EXPECT_EQ(stored.flags, accepted ? 0x07 : 0x1F);
        EXPECT_EQ(stored.reference_angles[1], accepted ? -200 : 0);
        EXPECT_EQ(stored.alignment_angles[2], accepted ? -3 : 0);
        EXPECT_EQ(lib->status_table[0].phase, unit_phase::idle);
    }
}

struct flags_case {
    std::uint8_t stored_before;
    std::uint8_t block_flags;
    std::uint8_t stored_after;
};

TEST(Library, SetconfigTakesGyroFlagsOnlyWithTheWritePattern) {
    // Pattern 5 in bits 5..7 is 0xA0. Bits 2..4 always come from the block, and bits 0..1 come
    // from it only under that pattern. Example: stored 0x04 and block 0x1F (bits 5..7 zero) keep
    // the gyro bits clear, giving 0x1C.
    const flags_case cases[] = {
        {0x1F, 0x04, 0x07},         // no pattern: both gyro flags stay set
        {0x1F, 0xA4, 0x04},         // pattern 5: gyro flags taken from the block
        {0x1F, 0xE4, 0x07},         // 7
        {0x1F, 0x84, 0x07},         // 4
        {0x1F, 0x24, 0x07},         // 1
        {0x1F, 0xA0 | 0x1D, 0x1D},  // pattern 5 with the other flags
        {0x04, 0x1F, 0x1C},         // stored gyro flags kept clear as well
        {0x04, 0xBF, 0x1F},         // pattern 5 sets them
        {0x1F, 0xFF, 0x1F},         // bits 5..7 never stored
    };
    for (const flags_case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << std::hex << "before 0x" << int(c.stored_before) << " block 0x" << int(c.block_flags));
        auto lib = fresh_library();
        library_caldata(*lib, 0, calibration_record(identity_calibration()).data());
        // with_gyro_write makes the setup block store stored_before's gyro bits as well.
        const unit_config setup = config_block(with_gyro_write(c.stored_before), TAVRIX_OUTPUT_ANGLES, 10);
        ASSERT_EQ(library_setconfig(*lib, 0, &setup), 1);
        const unit_config block = config_block(c.block_flags, TAVRIX_OUTPUT_ANGLES, 10);
        ASSERT_EQ(library_setconfig(*lib, 0, &block), 1);
        EXPECT_EQ(read_config(*lib, 0).flags, c.stored_after);
    }
}

TEST(Library, SetconfigIgnoresTheFirstFiveBytesOfTheBlock) {
    auto lib = fresh_library();
    library_caldata(*lib, 0, calibration_record(identity_calibration()).data());
    unit_config block = config_block(0x1F, TAVRIX_OUTPUT_MATRIX, 4, {INT16_MIN, INT16_MAX, -1}, {7, 0, -7});
    block.status = 0xFF;
    block.config_tag = 0x99;
    block.config_version = 0xBEEF;
    block.error_code = 0x77;
    ASSERT_EQ(library_setconfig(*lib, 0, &block), 1);
    // Bytes 0..4 keep the defaults despite the block's 0xFF, 0x99, 0xBEEF and 0x77. Angles follow
    // as little-endian int16: INT16_MIN is 00 80, INT16_MAX is FF 7F, -1 is FF FF, 7 is 07 00, -7
    // is F9 FF.
    const std::array<std::uint8_t, 20> expected = {0x00, 0x07, 0x02, 0x01, 0x00, 0x1F, 0x02, 0x04, 0x00, 0x80,
                                                   0xFF, 0x7F, 0xFF, 0xFF, 0x07, 0x00, 0x00, 0x00, 0xF9, 0xFF};
    EXPECT_EQ(config_bytes(*lib, 0), expected);
}

TEST(Library, SetconfigWithoutZeroAtStartRestartsARunningUnit) {
    auto lib = fresh_library();
    std::uint8_t counter = running_unit(*lib, 0);
    // 0x1B is the default 0x1F with bit 2 cleared, which by this test's name is zero-at-start; the
    // unit restarts.
    const unit_config block = config_block(0x1B, TAVRIX_OUTPUT_ANGLES, 10);
    ASSERT_EQ(library_setconfig(*lib, 0, &block), 1);
    EXPECT_EQ(records_until_result(*lib, 0, counter), FIRST_RESULT);
}

TEST(Library, SetconfigWithZeroAtStartKeepsRunningInTheNewOutputMode) {
    auto lib = fresh_library();
    std::uint8_t counter = running_unit(*lib, 0);
    const unit_config block = config_block(0x17, TAVRIX_OUTPUT_MATRIX, 10);
    ASSERT_EQ(library_setconfig(*lib, 0, &block), 1);
    const raw_bytes raw = format0_record(counter, level_codes());
    result_bytes result{};
    ASSERT_EQ(library_compute(*lib, 0, raw.data(), result.data()), 1);
    // Float output is now off. A unit at rest in its start-up frame: the
    // matrix is the identity, in nine 16-bit elements of 32767 per unit, and
    // nothing follows them.
    std::int16_t m[9];
    std::memcpy(m, result.data(), sizeof m);
    for (int i = 0; i < 9; ++i) {
        // i % 4 == 0 picks indexes 0, 4 and 8, the diagonal; the margin of 30 counts, about 0.001
        // of a unit, leaves room for noise in the estimate.
        EXPECT_NEAR(m[i], i % 4 == 0 ? 32767 : 0, 30) << "element " << i;
    }
    // Nine 16-bit elements fill bytes 0..17; every byte after them must be zero.
    for (std::size_t i = 18; i < result.size(); ++i) {
        EXPECT_EQ(result[i], 0) << "byte " << i;
    }
}

TEST(Library, SetconfigOnANeverCalibratedUnit) {
    auto lib = fresh_library();
    const unit_config keep = config_block(0x1F, TAVRIX_OUTPUT_ANGLES, 10);
    ASSERT_EQ(library_setconfig(*lib, 0, &keep), 1);
    std::uint8_t counter = 0;
    // Flags 0x1F keep bit 2 set, so no restart happens and the never-calibrated unit stays in
    // phase none, answering nothing.
    EXPECT_EQ(records_until_result(*lib, 0, counter, 100), 0) << "phase 0 must stay silent";

    const unit_config restart = config_block(0x00, TAVRIX_OUTPUT_ANGLES, 10);
    // Flags 0 force a restart, which moves even a never-calibrated unit to idle; setconfig does
    // not fill in config_tag, so it stays 0 as in a fresh instance.
    ASSERT_EQ(library_setconfig(*lib, 0, &restart), 1);
    EXPECT_EQ(lib->status_table[0].phase, unit_phase::idle);
    EXPECT_EQ(records_until_result(*lib, 0, counter), FIRST_RESULT);
    EXPECT_EQ(read_config(*lib, 0).config_tag, 0);
}

TEST(Library, ResetChangesOnlyThePhase) {
    auto lib = fresh_library();
    std::uint8_t counter = running_unit(*lib, 2);
    ASSERT_EQ(records_until_result(*lib, 2, counter), 1);
    auto before = bytes_of(*lib);
    EXPECT_EQ(library_reset(*lib, 2), 1);
    EXPECT_EQ(lib->status_table[2].phase, unit_phase::idle);
    // Putting the phase back to running before the comparison shows that the phase is the only
    // byte reset changed.
    lib->status_table[2].phase = unit_phase::running;
    EXPECT_EQ(bytes_of(*lib), before);

    lib->status_table[2].phase = unit_phase::idle;
    EXPECT_EQ(records_until_result(*lib, 2, counter), FIRST_RESULT);
}

TEST(Library, BadRecordOnARunningUnitRepeatsTheLastResult) {
    auto lib = fresh_library();
    const std::uint8_t counter = running_unit(*lib, 0);
    const raw_bytes good = format0_record(counter, level_codes());
    result_bytes first{};
    ASSERT_EQ(library_compute(*lib, 0, good.data(), first.data()), 1);
    // Fault byte 0x01 marks channel 0, which makes the record bad.
    const raw_bytes bad = format0_record(static_cast<std::uint8_t>(counter + 1), level_codes(), 0x01);
    auto again = filled<36>();
    ASSERT_EQ(library_compute(*lib, 0, bad.data(), again.data()), 1);
    // All 36 bytes of the 0xAA-filled buffer are overwritten with exactly the previous result.
    EXPECT_EQ(0, std::memcmp(first.data(), again.data(), first.size()));
}

TEST(Library, UnitIndexOutsideTheTableIsRefusedAndChangesNothing) {
    auto lib = fresh_library();
    const std::uint8_t counter = running_unit(*lib, 2);
    ASSERT_EQ(lib->current_unit, 2);
    const cal_bytes cal = calibration_record(identity_calibration());
    const raw_bytes raw = format0_record(counter, level_codes());
    const unit_config block = config_block(0x00, TAVRIX_OUTPUT_MATRIX, 1);
    const auto before = bytes_of(*lib);

    // Negative indexes, the first indexes past the table, indexes that would fit in a byte and the
    // int extremes are all refused.
    for (const int unit : {-1, 4, 5, 255, 256, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(unit);
        auto result = filled<36>();
        auto config = filled<20>();
        EXPECT_EQ(library_caldata(*lib, unit, cal.data()), 0);
        EXPECT_EQ(library_compute(*lib, unit, raw.data(), result.data()), 0);
        EXPECT_EQ(library_getconfig(*lib, unit, config.data()), 0);
        EXPECT_EQ(library_setconfig(*lib, unit, &block), 0);
        EXPECT_EQ(library_reset(*lib, unit), 0);
        EXPECT_TRUE(untouched(result.data(), result.size()));
        EXPECT_TRUE(untouched(config.data(), config.size()));
        // Includes current_unit, so a refused call does not select a unit either.
        EXPECT_EQ(bytes_of(*lib), before);
    }
}

// A null pointer where a call takes a buffer is a rejected request like a bad
// unit index: 0, no buffer written, no state changed (it used to crash).
TEST(Library, NullPointerIsRefusedAndChangesNothing) {
    auto lib = fresh_library();
    const std::uint8_t counter = running_unit(*lib, 1);
    const raw_bytes raw = format0_record(counter, level_codes());
    const auto before = bytes_of(*lib);
    auto result = filled<36>();

    // A null version buffer answers 0, like a null buffer on any unit call.
    EXPECT_EQ(library_version(nullptr), 0);
    EXPECT_EQ(library_caldata(*lib, 1, nullptr), 0);
    EXPECT_EQ(library_compute(*lib, 1, nullptr, result.data()), 0);
    EXPECT_EQ(library_compute(*lib, 1, raw.data(), nullptr), 0);
    EXPECT_EQ(library_getconfig(*lib, 1, nullptr), 0);
    EXPECT_EQ(library_setconfig(*lib, 1, nullptr), 0);
    EXPECT_TRUE(untouched(result.data(), result.size()));
    EXPECT_EQ(bytes_of(*lib), before);

    // Every other answer stays: the same unit goes on with the same record.
    EXPECT_EQ(library_compute(*lib, 1, raw.data(), result.data()), 1);
}

TEST(Library, UnitsAreIndependentAndOnlyComputeAndCaldataSelectTheCurrentUnit) {
    auto lib = fresh_library();
    for (int unit = 0; unit < MAX_UNITS; ++unit) {
        start_unit(*lib, unit, identity_calibration(0.25f * float(unit + 1)), level_codes());
    }
    const auto before = bytes_of(*lib);
    // Fed only to unit 2; the comparison below relies on bytes_of starting with unit_table's
    // entries in index order, each sizeof(unit_state) long.
    const raw_bytes raw = format0_record(200, codes_for_volts({0.1, 0.2, 0.3, 0.1, 0.2, 0.3, 0.1, 0.9}, 0));
    result_bytes result{};
    ASSERT_EQ(library_compute(*lib, 2, raw.data(), result.data()), 1);
    EXPECT_EQ(lib->current_unit, 2);
    const auto after = bytes_of(*lib);
    for (const int other : {0, 1, 3}) {
        EXPECT_EQ(0, std::memcmp(&before[sizeof(unit_state) * std::size_t(other)],
                                 &after[sizeof(unit_state) * std::size_t(other)], sizeof(unit_state)))
            << "unit " << other;
        EXPECT_EQ(lib->status_table[other].phase, unit_phase::running);
    }

    const unit_config block = config_block(0x00, TAVRIX_OUTPUT_ANGLES, 1);
    // The result buffer serves only as scratch space for the configuration block.
    library_getconfig(*lib, 1, result.data());
    library_setconfig(*lib, 3, &block);
    library_reset(*lib, 0);
    // getconfig, setconfig and reset leave current_unit at 2; only the caldata below moves it, to
    // 1.
    EXPECT_EQ(lib->current_unit, 2);
    library_caldata(*lib, 1, calibration_record(identity_calibration()).data());
    EXPECT_EQ(lib->current_unit, 1);
}

}  // namespace
}  // namespace tavrix::test
