// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "session/replay_run.hpp"

#include "common/file_io.hpp"

namespace tavrix::tool {

// Unit-setting errors come first, then --with-uncertainty, then --offline. Each of the last two
// needs the Kalman estimator.
std::optional<replay_request> replay_request_from_args(const parsed_args& args, std::string& error) {
    const auto unit = unit_settings_from_args(args, error);
    if (!unit) {
        return std::nullopt;
    }
    replay_request request{*unit, args.has("offline"), args.has("with-uncertainty")};
    if (request.with_uncertainty && unit->estimator != estimator_kind::kalman) {
        error = "--with-uncertainty needs --estimator kalman";
        return std::nullopt;
    }
    if (request.offline && unit->estimator != estimator_kind::kalman) {
        error = "--offline needs --estimator kalman";
        return std::nullopt;
    }
    return request;
}

std::string cut_recording(const std::string& stream_path, std::uint64_t bytes) {
    // A byte count of 0 passes here and is left to replay_shortfall, which reports "holds no
    // records". With 20-byte records, 41 bytes leaves 1 over and gives the message.
    if (bytes % TAVRIX_RAW_RECORD_SIZE == 0) {
        return "";
    }
    return input_name(stream_path) + " has " + std::to_string(bytes) +
           " bytes, not a whole number of 20-byte raw records";
}

std::string replay_shortfall(const replay_counts& counts, const std::string& stream_path) {
    // An empty recording is reported before the results check, so it never gets the summary text.
    if (counts.read == 0) {
        return input_name(stream_path) + " holds no records";
    }
    if (counts.results == 0) {
        // Rows of answer 0 alone are no replay: the output is not published.
        return "no record gave a result: " + counts.summary();
    }
    return "";
}

}  // namespace tavrix::tool
