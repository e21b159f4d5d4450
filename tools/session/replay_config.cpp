// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "session/replay_config.hpp"

#include <cmath>
#include <cstring>

#include "exact_maths/numeric.hpp"
#include "formats/result_fields.hpp"
#include "records/config_block.hpp"
#include "session/kalman_settings.hpp"

namespace tavrix::tool {

namespace {

// A pair of spellings for one flag bit: the first sets the bit and the second clears it. Giving
// both is refused.
struct flag_option {
    const char* on;
    const char* off;
    std::uint8_t bit;
};

// Every bit here is already on in the defaults config_from_args starts from, so only the second
// spelling of each pair actually changes the block.
constexpr flag_option FLAG_OPTIONS[] = {
    {"zero-at-start", "no-zero-at-start", TAVRIX_FLAG_ZERO_AT_START},
    {"float", "fixed", TAVRIX_FLAG_FLOAT_OUTPUT},
    {"no-hold", "hold", TAVRIX_FLAG_NO_HOLD},
};

struct named_value {
    const char* name;
    std::uint8_t value;
};

// The chosen value replaces both gyro bits together, so "none" leaves neither bit set.
constexpr named_value GYRO_CHOICES[] = {
    {"xy", TAVRIX_FLAG_GYRO_X | TAVRIX_FLAG_GYRO_Y},
    {"x", TAVRIX_FLAG_GYRO_X},
    {"y", TAVRIX_FLAG_GYRO_Y},
    {"none", 0},
};

constexpr named_value OUTPUT_MODES[] = {
    {"angles", TAVRIX_OUTPUT_ANGLES},
    {"matrix", TAVRIX_OUTPUT_MATRIX},
    {"quaternion", TAVRIX_OUTPUT_QUATERNION},
};

// Matches names exactly and case-sensitively, and returns nullopt for any name not in the table.
template <std::size_t N>
std::optional<std::uint8_t> lookup(const named_value (&table)[N], const std::string& name) {
    for (const named_value& entry : table) {
        if (name == entry.name) {
            return entry.value;
        }
    }
    return std::nullopt;
}

// A frame angle beyond a full turn either way is a slip, not a frame.
constexpr double MAX_FRAME_ANGLE_DEG = 360.0;

// "AZ,EL,ROLL" in degrees, each within a full turn either way.
bool parse_angle_triple(const std::string& text, std::int16_t out[3]) {
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t comma = text.find(',', start);
        // The first two fields must end at a comma and the third must not. For example, "1,2"
        // fails on its second field for lack of a comma, and "1,2,3,4" fails on its third because
        // a comma follows it.
        if ((i < 2) != (comma != std::string::npos)) {
            return false;
        }
        // When no comma follows, substr with npos as its length takes the rest of the text as the
        // last field.
        const auto value = parse_number(text.substr(start, comma == std::string::npos ? comma : comma - start));
        if (!value || !std::isfinite(*value) || std::fabs(*value) > MAX_FRAME_ANGLE_DEG) {
            return false;
        }
        out[i] = config_angle_units(*value);
        // After the third field, `comma` is npos and `start` wraps to 0, but it is never read
        // again.
        start = comma + 1;
    }
    return true;
}

}  // namespace

std::vector<option_info> config_options() {
    return {
        {"gyro", "xy|x|y|none", "gyros in use (default xy)"},
        {"zero-at-start", nullptr, "refer the output to the start orientation (default)"},
        {"no-zero-at-start", nullptr, "refer the output to the field frame and the frame angles"},
        {"float", nullptr, "32-bit float result records (default)"},
        {"fixed", nullptr, "16-bit fixed-point result records"},
        {"no-hold", nullptr, "do not hold the output while still (default)"},
        {"hold", nullptr, "hold the output while the unit is still"},
        {"output-mode", "angles|matrix|quaternion", "result form (default angles)"},
        {"smoothing", "0..10", "smoothing level (default 10)"},
        {"reference", "AZ,EL,ROLL", "reference frame angles in degrees (default 0,0,0)"},
        {"alignment", "AZ,EL,ROLL", "alignment frame angles in degrees (default 0,0,0)"},
    };
}

// std::fmod keeps the sign of its input, so the two branches fold the result into [-180, 180). For
// example, 270 gives -90, -200 gives 160, and 180 gives -180.
std::int16_t config_angle_units(double degrees) {
    double wrapped = std::fmod(degrees, 360.0);
    if (wrapped >= 180.0) {
        wrapped -= 360.0;
    } else if (wrapped < -180.0) {
        wrapped += 360.0;
    }
    // This divides by the size of one unit, so 90 degrees comes to about 16384 and -180 degrees to
    // about -32768.
    const double units =
        std::round(degrees_to_radians(wrapped) / (tavrix::PI_AS_PRINTED / CONFIG_ANGLE_UNITS_PER_HALF_TURN));
    // A wrapped value just under 180 can round to 32768, so the result is clamped to the int16
    // range before the cast.
    return static_cast<std::int16_t>(std::fmax(-32768.0, std::fmin(32767.0, units)));
}

std::optional<tavrix_unit_config> config_from_args(const parsed_args& args, std::string& error) {
    tavrix_unit_config config{};
    config.flags = TAVRIX_FLAG_GYRO_X | TAVRIX_FLAG_GYRO_Y | TAVRIX_FLAG_ZERO_AT_START | TAVRIX_FLAG_FLOAT_OUTPUT |
                   TAVRIX_FLAG_NO_HOLD;
    config.output_mode = TAVRIX_OUTPUT_ANGLES;
    config.smoothing_level = TAVRIX_MAX_SMOOTHING_LEVEL;

    // Each flag pair is checked in turn, and the first pair given both ways ends the parse with
    // its error.
    for (const flag_option& option : FLAG_OPTIONS) {
        const bool on = args.has(option.on);
        const bool off = args.has(option.off);
        if (on && off) {
            error = std::string("--") + option.on + " and --" + option.off + " exclude each other";
            return std::nullopt;
        }
        if (on) {
            config.flags = static_cast<std::uint8_t>(config.flags | option.bit);
        } else if (off) {
            config.flags = static_cast<std::uint8_t>(config.flags & ~option.bit);
        }
    }
    if (args.has("gyro")) {
        const auto gyros = lookup(GYRO_CHOICES, args.value_or("gyro", ""));
        if (!gyros) {
            error = "--gyro takes xy, x, y or none, not '" + args.value_or("gyro", "") + "'";
            return std::nullopt;
        }
        // Both gyro bits are cleared before the choice is ORed in, so the choice never merges with
        // the default xy.
        config.flags = static_cast<std::uint8_t>((config.flags & ~(TAVRIX_FLAG_GYRO_X | TAVRIX_FLAG_GYRO_Y)) | *gyros);
    }
    // Without the write pattern setconfig would keep the gyro flags it has.
    config.flags = static_cast<std::uint8_t>(config.flags | TAVRIX_GYRO_WRITE_BITS);

    if (args.has("output-mode")) {
        const auto mode = lookup(OUTPUT_MODES, args.value_or("output-mode", ""));
        if (!mode) {
            error = "--output-mode takes angles, matrix or quaternion, not '" + args.value_or("output-mode", "") + "'";
            return std::nullopt;
        }
        config.output_mode = *mode;
    }
    if (args.has("smoothing")) {
        const auto level = parse_integer(args.value_or("smoothing", ""));
        // The level must parse as an integer within 0..TAVRIX_MAX_SMOOTHING_LEVEL. An empty or
        // non-numeric value fails here.
        if (!level || *level < 0 || *level > long(TAVRIX_MAX_SMOOTHING_LEVEL)) {
            error = "--smoothing takes a level from 0 to 10, not '" + args.value_or("smoothing", "") + "'";
            return std::nullopt;
        }
        config.smoothing_level = static_cast<std::uint8_t>(*level);
    }
    // Without the option, both frames stay at zero angles. With it, all three angles come from the
    // option.
    std::int16_t reference[3] = {0, 0, 0};
    std::int16_t alignment[3] = {0, 0, 0};
    if (args.has("reference") && !parse_angle_triple(args.value_or("reference", ""), reference)) {
        error = "--reference takes three angles in degrees from -360 to 360, AZ,EL,ROLL";
        return std::nullopt;
    }
    if (args.has("alignment") && !parse_angle_triple(args.value_or("alignment", ""), alignment)) {
        error = "--alignment takes three angles in degrees from -360 to 360, AZ,EL,ROLL";
        return std::nullopt;
    }
    // The block is packed: copy rather than point into it.
    std::memcpy(&config.reference_angles, reference, sizeof reference);
    std::memcpy(&config.alignment_angles, alignment, sizeof alignment);
    return config;
}

// The checks run in order: the configuration block, then the estimator, then the Kalman conflict
// check, then the magnetometer lag. The first failure returns and its error is the one reported.
std::optional<unit_settings> unit_settings_from_args(const parsed_args& args, std::string& error) {
    const auto config = config_from_args(args, error);
    if (!config) {
        return std::nullopt;
    }
    const auto estimator = estimator_from_args(args, error);
    if (!estimator) {
        return std::nullopt;
    }
    // The estimator has no gyro choice, frames, smoothing, hold or fixed
    // point: a classic setting given with it would be silently ignored.
    if (*estimator == estimator_kind::kalman) {
        // Every option listed by config_options except output-mode counts as a conflict when it is
        // given with the Kalman estimator. Defaults alone never trigger it, because only options
        // actually present are checked.
        for (const option_info& option : config_options()) {
            if (std::string(option.name) != "output-mode" && args.has(option.name)) {
                error = std::string("--") + option.name +
                        " is a setting of the classic chain; the Kalman estimator takes only --output-mode and "
                        "--mag-lag";
                return std::nullopt;
            }
        }
    }
    const auto mag_lag = mag_lag_from_args(args, *estimator, error);
    if (!mag_lag) {
        return std::nullopt;
    }
    return unit_settings{*config, *estimator, *mag_lag};
}

}  // namespace tavrix::tool
