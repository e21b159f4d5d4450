// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The sines and cosines remembered from a unit's last output only save work:
// a library that forgets them before every call answers the same bytes and
// keeps the same state, through resets, reconfiguration, calibration loads
// and units fed in turn.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

#include "api/library.hpp"
#include "sim/simulator.hpp"
#include "support/records.hpp"

namespace tavrix::test {
namespace {

struct memo_case {
    const char* name;
    std::uint8_t flags;  // gyro flags and FLAG_NO_HOLD; FLAG_ZERO_AT_START is toggled on the way
    std::uint8_t smoothing_level;
    sim::profile_id profile;
    int format;
};

void PrintTo(const memo_case& c, std::ostream* os) { *os << c.name; }

class OutputMemo : public ::testing::TestWithParam<memo_case> {};

// Both libraries get the same call; the second forgets every memo first.
struct library_pair {
    std::unique_ptr<library_state> remembering = fresh_library();
    std::unique_ptr<library_state> forgetting = fresh_library();

    template <class Call>
    void both(Call call) {
        std::memset(forgetting->output_memo_table, 0, sizeof forgetting->output_memo_table);
        result_bytes a{}, b{};
        const int code_a = call(*remembering, a);
        const int code_b = call(*forgetting, b);
        ASSERT_EQ(code_a, code_b);
        ASSERT_EQ(a, b);
        ASSERT_EQ(bytes_of(remembering->unit_table), bytes_of(forgetting->unit_table));
    }
};

TEST_P(OutputMemo, ForgettingTheMemoChangesNoByte) {
    const memo_case& c = GetParam();
    sim::simulation_settings settings = sim::typical_settings(c.profile);
    settings.format = c.format;
    settings.seconds = 12;
    const sim::recording rec = sim::simulate_recording(settings);

    library_pair libs;
    const auto configure = [&](int unit, std::uint8_t flags) {
        const unit_config block = config_block(with_gyro_write(flags), TAVRIX_OUTPUT_ANGLES, c.smoothing_level);
        libs.both([&](library_state& lib, result_bytes&) { return library_setconfig(lib, unit, &block); });
    };
    for (int unit : {0, 1}) {
        libs.both(
            [&](library_state& lib, result_bytes&) { return library_caldata(lib, unit, rec.calibration.data()); });
        configure(unit, c.flags);
    }

    const std::size_t n = rec.records.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Unit 1 runs the same stream half a second behind unit 0.
        for (int unit : {0, 1}) {
            const std::size_t k = unit == 0 ? i : (i >= 80 ? i - 80 : n);
            if (k < n) {
                libs.both([&](library_state& lib, result_bytes& out) {
                    return library_compute(lib, unit, rec.records[k].data(), out.data());
                });
            }
        }
        if (i == n / 4) {
            libs.both([&](library_state& lib, result_bytes&) { return library_reset(lib, 0); });
        } else if (i == n / 2) {
            configure(0, c.flags ^ FLAG_ZERO_AT_START);
        } else if (i == 3 * n / 4) {
            libs.both(
                [&](library_state& lib, result_bytes&) { return library_caldata(lib, 1, rec.calibration.data()); });
        }
        if (HasFatalFailure()) {
            FAIL() << "at record " << i;
        }
    }
}

const memo_case memo_cases[] = {
    {"no gyros, mixed motion", FLAG_NO_HOLD | FLAG_ZERO_AT_START, 10, sim::profile_id::mixed, 0},
    {"no gyros with the hold, still", FLAG_ZERO_AT_START, 3, sim::profile_id::still, 1},
    {"x gyro, turns", FLAG_GYRO_X | FLAG_NO_HOLD, 10, sim::profile_id::turns, 0},
    {"y gyro with the hold, tilts", FLAG_GYRO_Y, 0, sim::profile_id::tilt, 1},
    {"both gyros, vertical poses", FLAG_GYRO_X | FLAG_GYRO_Y | FLAG_NO_HOLD, 5, sim::profile_id::vertical, 0},
    {"both gyros with the hold, shaking", FLAG_GYRO_X | FLAG_GYRO_Y | FLAG_ZERO_AT_START, 10, sim::profile_id::shake,
     1},
};
INSTANTIATE_TEST_SUITE_P(Configurations, OutputMemo, ::testing::ValuesIn(memo_cases));

}  // namespace
}  // namespace tavrix::test
