// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The commands' names, as their messages and settings give them.
#pragma once

namespace tavrix::tool {

inline constexpr const char* LIVE_COMMAND = "live";
inline constexpr const char* CALIBRATE_COMMAND = "calibrate";
inline constexpr const char* RECORD_COMMAND = "record";
inline constexpr const char* REPLAY_COMMAND = "replay";
inline constexpr const char* START_COMMAND = "start";
inline constexpr const char* SIMULATE_COMMAND = "simulate";
inline constexpr const char* EMULATE_COMMAND = "emulate";

}  // namespace tavrix::tool
