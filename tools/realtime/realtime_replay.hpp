// replay --realtime: a recording played at its own pace into the live
// outputs, so the page and opentrack work without a device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/cli_args.hpp"
#include "common/file_io.hpp"
#include "session/library_session.hpp"

namespace tavrix::tool {

// The options --realtime adds to replay's.
std::vector<option_info> realtime_options();

// Without --realtime the live outputs cannot be given: the message, or "".
std::string realtime_misuse(const parsed_args& args);

// Plays `stream` (read record by record, so a recording of any length fits) through `unit` of `session` (already
// loaded); the CSV goes only to --out, which the caller has checked against the inputs. Exit code: 0 at the end or on
// SIGINT/SIGTERM, 1 on an output error, 2 on a bad output option.
int replay_realtime(const command_usage& usage, const parsed_args& args, library_session& session, int unit,
                    input_file& stream);

}  // namespace tavrix::tool
