// The replay options that become the unit's configuration block.
#pragma once

#include <optional>
#include <string>

#include "common/cli_args.hpp"
#include "session/estimator_choice.hpp"
#include "tavrixalg.h"

namespace tavrix::tool {

// The options replay offers for the configuration block, for its usage text.
std::vector<option_info> config_options();

// The block to hand to setconfig: the library's defaults (both gyros, zero at
// start, float output, no hold, angles, smoothing 10, zero angles) changed by
// the options. On a bad option value, returns nothing with `error` set.
std::optional<tavrix_unit_config> config_from_args(const parsed_args& args, std::string& error);

// What replay and live set up each unit with: the configuration block and
// the estimator the records go through.
struct unit_settings {
    tavrix_unit_config config;
    estimator_kind estimator;
};

// Both from the options; nothing with `error` set on a bad value.
std::optional<unit_settings> unit_settings_from_args(const parsed_args& args, std::string& error);

// A frame angle in degrees as configuration units (32768 per half-turn),
// wrapped into -180..180 first.
std::int16_t config_angle_units(double degrees);

}  // namespace tavrix::tool
