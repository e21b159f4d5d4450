// tavrix_soak [--hours H | --minutes M] [--seed S]
//
// Runs one unit through hours of simulated records, moving and still by
// turns, with sensor noise, a gyro zero-rate level away from the calibration
// record that wanders slowly, and a few dropped, repeated and faulty records.
// It checks that every result stays finite, that the gyro bias the unit
// tracks stays within the range of the simulated zero-rate level, and that
// the orientation error does not grow from the first stretch of the run to
// the last. Prints one line per stretch and exits non-zero on a failed check.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/library.hpp"
#include "geometry/pose.hpp"
#include "sim/simulator.hpp"

namespace {

using namespace tavrix;

constexpr int STRETCHES = 8;
// The bias is a mean over 30 still records of a noisy, quantised channel
// that may still carry a turn of up to 3 degrees per second; beyond this the
// tracker has lost the zero-rate level.
constexpr double BIAS_MARGIN_VOLTS = 0.01;
// The error of a single stretch swings with the wander of the gyro level; a
// second half of the run this much worse than the first counts as growth.
constexpr double GROWTH_FACTOR = 1.5;
constexpr double GROWTH_ALLOWANCE_DEG = 0.25;

struct options {
    double seconds = 3600;
    std::uint64_t seed = 1;
};

bool parse(int argc, char** argv, options& out) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const double value = std::strtod(argv[i + 1], nullptr);
        if (name == "--hours") {
            out.seconds = value * 3600;
        } else if (name == "--minutes") {
            out.seconds = value * 60;
        } else if (name == "--seed") {
            out.seed = static_cast<std::uint64_t>(value);
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && out.seconds > 0;
}

struct stretch_stats {
    double error_sq_sum = 0;
    double max_error = 0;
    std::uint64_t results = 0;
};

struct level_range {
    double low = 1e300;
    double high = -1e300;
    void include(double v) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    // How far v lies outside the range, 0 inside.
    double outside(double v) const { return v < low ? low - v : (v > high ? v - high : 0.0); }
};

double result_error_deg(const std::uint8_t* result, const sim::truth_row& truth) {
    float angles[3];
    std::memcpy(angles, result, sizeof angles);
    const sim::matrix3 reported = sim::pose_matrix({angles[0], angles[1], angles[2]});
    const sim::matrix3 expected =
        sim::pose_matrix(sim::pose_degrees(truth.azimuth_deg, truth.elevation_deg, truth.roll_deg));
    return sim::angle_between(expected, reported) * sim::DEGREES_PER_RADIAN;
}

bool finite_angles(const std::uint8_t* result) {
    float angles[3];
    std::memcpy(angles, result, sizeof angles);
    return std::isfinite(angles[0]) && std::isfinite(angles[1]) && std::isfinite(angles[2]);
}

}  // namespace

int main(int argc, char** argv) {
    options opt;
    if (!parse(argc, argv, opt)) {
        std::fprintf(stderr, "usage: tavrix_soak [--hours H | --minutes M] [--seed S]\n");
        return 2;
    }

    sim::simulation_settings settings;
    settings.profile = sim::profile_id::mixed;
    settings.seconds = opt.seconds;
    settings.seed = opt.seed;
    settings.noise_volts = 0.0005;
    settings.gyro_bias_volts = 0.02;
    settings.gyro_drift_volts = 0.004;
    settings.faults = {0.001, 0.001, 0.001};
    sim::simulation_stream stream = sim::start_simulation(settings);

    const auto lib = std::make_unique<library_state>();
    library_caldata(*lib, 0, stream.calibration_record.data());
    unit_config config{};
    config.flags = GYRO_WRITE_PATTERN << 5 | FLAG_GYRO_X | FLAG_GYRO_Y | FLAG_FLOAT_OUTPUT | FLAG_NO_HOLD;
    config.output_mode = std::uint8_t(output_mode::angles);
    config.smoothing_level = 10;
    library_setconfig(*lib, 0, &config);
    const gyro_bias_state& bias = lib->unit_table[0].conditioning.bias;

    const std::uint64_t per_stretch = (stream.sample_count + STRETCHES - 1) / STRETCHES;
    std::vector<stretch_stats> stretches(STRETCHES);
    level_range true_x, true_y;
    double worst_bias_outside = 0;
    std::uint64_t records = 0, not_finite = 0;
    sim::stream_record record;
    std::uint8_t result[TAVRIX_RESULT_SIZE];

    while (sim::next_record(stream, record)) {
        ++records;
        true_x.include(double(stream.calibration.gyro_offset[0]) + settings.gyro_bias_volts + stream.drift_x);
        true_y.include(double(stream.calibration.gyro_offset[1]) + settings.gyro_bias_volts + stream.drift_y);
        if (library_compute(*lib, 0, record.bytes.data(), result) != 1) {
            continue;
        }
        if (!finite_angles(result)) {
            ++not_finite;
            continue;
        }
        worst_bias_outside =
            std::max({worst_bias_outside, true_x.outside(bias.gyro_bias[0]), true_y.outside(bias.gyro_bias[1])});
        const double error = result_error_deg(result, record.truth);
        const auto sample = static_cast<std::uint64_t>(std::llround(record.truth.time_s * sim::SAMPLE_RATE_HZ));
        stretch_stats& s =
            stretches[static_cast<std::size_t>(std::min<std::uint64_t>(sample / per_stretch, STRETCHES - 1))];
        s.error_sq_sum += error * error;
        s.max_error = std::max(s.max_error, error);
        ++s.results;
    }

    std::printf("soak: %.2f h, %llu records, seed %llu\n", opt.seconds / 3600, static_cast<unsigned long long>(records),
                static_cast<unsigned long long>(opt.seed));
    stretch_stats halves[2];
    for (int i = 0; i < STRETCHES; ++i) {
        const stretch_stats& s = stretches[i];
        const double rms = s.results ? std::sqrt(s.error_sq_sum / double(s.results)) : 0.0;
        std::printf("  stretch %d: %9llu results, error rms %.3f deg, max %.3f deg\n", i + 1,
                    static_cast<unsigned long long>(s.results), rms, s.max_error);
        stretch_stats& half = halves[i < STRETCHES / 2 ? 0 : 1];
        half.error_sq_sum += s.error_sq_sum;
        half.results += s.results;
    }
    const double first_rms = std::sqrt(halves[0].error_sq_sum / double(std::max<std::uint64_t>(halves[0].results, 1)));
    const double second_rms = std::sqrt(halves[1].error_sq_sum / double(std::max<std::uint64_t>(halves[1].results, 1)));
    std::printf("  gyro zero-rate level simulated: x %.5f..%.5f V, y %.5f..%.5f V\n", true_x.low, true_x.high,
                true_y.low, true_y.high);
    std::printf("  tracked bias now: x %.5f V, y %.5f V; farthest outside the simulated range: %.5f V\n",
                double(bias.gyro_bias[0]), double(bias.gyro_bias[1]), worst_bias_outside);
    // The running totals are updated, never recomputed: show what rounding
    // has gathered in them.
    double window_x = 0, window_y = 0;
    for (int i = 0; i < BIAS_WINDOW_LENGTH; ++i) {
        window_x += bias.bias_window_x[i];
        window_y += bias.bias_window_y[i];
    }
    std::printf("  bias totals against their windows: x %+.2e V, y %+.2e V\n", double(bias.bias_sum[0]) - window_x,
                double(bias.bias_sum[1]) - window_y);

    bool ok = true;
    if (not_finite != 0) {
        std::printf("FAILED: %llu results not finite\n", static_cast<unsigned long long>(not_finite));
        ok = false;
    }
    if (worst_bias_outside > BIAS_MARGIN_VOLTS) {
        std::printf("FAILED: the tracked gyro bias left the simulated range by more than %.3f V\n", BIAS_MARGIN_VOLTS);
        ok = false;
    }
    std::printf("  error rms: first half %.3f deg, second half %.3f deg\n", first_rms, second_rms);
    if (second_rms > GROWTH_FACTOR * first_rms + GROWTH_ALLOWANCE_DEG) {
        std::printf("FAILED: the orientation error grew\n");
        ok = false;
    }
    std::printf(ok ? "soak: passed\n" : "soak: failed\n");
    return ok ? 0 : 1;
}
