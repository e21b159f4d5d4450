// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// What replay does between its options and its output, shared by the tool and
// the Python binding's library so that both give the same rows, refuse the
// same input with the same words and end with the same summary.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "common/cli_args.hpp"
#include "common/progress.hpp"
#include "formats/result_csv.hpp"
#include "session/library_session.hpp"
#include "session/replay_checks.hpp"
#include "session/replay_config.hpp"

namespace tavrix::tool {

// The replay a set of options asks for.
struct replay_request {
    unit_settings unit;
    bool offline = false;
    bool with_uncertainty = false;
};

// The options replay shares with the binding, checked together; nothing with
// `error` set on a bad value or a combination that does not go.
std::optional<replay_request> replay_request_from_args(const parsed_args& args, std::string& error);

// A recording's byte count that is not a whole number of records: the
// message, else "".
std::string cut_recording(const std::string& stream_path, std::uint64_t bytes);

// A replay that read nothing or gave no result is no replay: the message,
// else "".
std::string replay_shortfall(const replay_counts& counts, const std::string& stream_path);

}  // namespace tavrix::tool
