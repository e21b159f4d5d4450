/*
 * Builds a looping benchmark stream by simulating one record per sample time, either at a fixed
 * pose or along the swing profile, turning each true orientation and body rate into sensor
 * voltages with added noise, then quantising and encoding them. The calibration used for the
 * voltages is encoded alongside, so a consumer must load it before feeding the records.
 */
#include "bench_input.hpp"

#include <cmath>

#include "geometry/pose.hpp"
#include "sim/prng.hpp"
#include "sim/sensor_model.hpp"
#include "sim/simulator.hpp"

namespace tavrix::bench {

namespace {

constexpr int RECORDS = 2560;         // 16 s: ten swing periods, ten counter periods
constexpr double SWING_PERIOD = 1.6;  // s, 256 records
constexpr double NOISE_VOLTS = 0.0005;
constexpr double TWO_PI = 6.283185307179586;

// Azimuth swings by 30 degrees, elevation by 15 at twice the rate, roll by
// 10: turn rates well above the library's motion threshold most of the time.
sim::profile_sample swing_at(double t) {
    const double w = TWO_PI / SWING_PERIOD;
    const sim::pose at =
        sim::pose_degrees(40 + 30 * std::sin(w * t), 10 + 15 * std::sin(2 * w * t), -5 + 10 * std::sin(w * t + 1));
    // Each rate is the time derivative of the matching angle term, e.g. 15 sin(2wt) gives 30w
    // cos(2wt), before conversion to body rates at the current pose.
    const sim::pose rate =
        sim::pose_degrees(30 * w * std::cos(w * t), 30 * w * std::cos(2 * w * t), 10 * w * std::cos(w * t + 1));
    return {at, sim::body_rates_from_euler_rates(at, rate), true};
}

sim::profile_sample still_at() { return {sim::pose_degrees(30, 10, -5), {}, false}; }

}  // namespace

std::string_view input_name(motion_input input) { return input == motion_input::still ? "still" : "moving"; }

looping_input make_looping_input(motion_input input, std::uint64_t seed) {
    constexpr int format = 0;
    const sim::sensor_calibration cal = sim::default_calibration(format);
    const sim::field_model field;
    const sim::gyro_levels levels{double(cal.gyro_offset[0]), double(cal.gyro_offset[1])};
    sim::prng noise = sim::seeded_prng(seed);

    looping_input out;
    out.calibration = sim::encode_calibration(cal);
    out.records.reserve(RECORDS);
    for (int i = 0; i < RECORDS; ++i) {
        const double t = i / sim::SAMPLE_RATE_HZ;
        // The still pose ignores t, so only the noise varies from record to record.
        const sim::profile_sample truth = input == motion_input::still ? still_at() : swing_at(t);
        sim::channel_voltages volts =
            sim::sensor_voltages(cal, sim::sensor_vectors_at(field, truth.orientation), truth.rates, levels);
        // Noise goes on each channel before quantisation, so it reaches the encoded values.
        for (double& v : volts) {
            v += NOISE_VOLTS * sim::next_normal(noise);
        }
        // The counter wraps every 256 records; because RECORDS is a multiple of 256, the last
        // record carries 255 and the loop back to index 0 carries 0, with no jump.
        const auto counter = static_cast<std::uint8_t>(i % 256);
        out.records.push_back(sim::encode_record(format, counter, sim::quantise_channels(format, volts)));
    }
    return out;
}

}  // namespace tavrix::bench
