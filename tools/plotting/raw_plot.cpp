// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "plotting/raw_plot.hpp"

#include <cstdio>

#include "analysis/raw_channel_plot.hpp"
#include "common/cli_args.hpp"
#include "common/file_io.hpp"
#include "common/progress.hpp"
#include "input/recording_reader.hpp"

namespace tavrix::tool {

namespace {

// The raw channels of a recording, read as replay reads it: through the
// framer when it does not start on a record boundary.
bool gather_raw(const std::string& recording_path, raw_channel_plot& data, std::string& error) {
    // Opens the recording; on failure, `error` comes from the open call.
    input_file recording;
    if (!recording.open(recording_path, error)) {
        return false;
    }
    // The file size in bytes, turned into the progress total: bytes / TAVRIX_RAW_RECORD_SIZE, for
    // example 2000 bytes / 20 = 100. Framing can skip bytes, so `read` may end short of it.
    const std::uint64_t bytes = recording.size();
    recording_reader records(recording.get());
    progress_line progress("plot");
    raw_record raw;
    int resync_steps = 0;
    std::uint64_t read = 0;
    // next returning false ends the loop both at end of file and on a read error; ferror below
    // tells the two apart.
    while (records.next(raw, resync_steps)) {
        data.add(raw.data());
        progress.update(++read, bytes / TAVRIX_RAW_RECORD_SIZE);
    }
    progress.finish();
    if (std::ferror(recording.get()) != 0) {
        error = file_error("cannot read", recording_path);
        return false;
    }
    // When the reader framed the input, the framing note is given instead of the trailing-bytes
    // warning.
    if (records.framed()) {
        warning("plot", framing_note(recording_path, records.counts()));
    } else if (records.trailing_bytes() != 0) {
        warning("plot", input_name(recording_path) + " ends with " + std::to_string(records.trailing_bytes()) +
                            " bytes, not a whole 20-byte raw record; they are not drawn");
    }
    if (data.unknown() != 0) {
        warning("plot", input_name(recording_path) + " has " + std::to_string(data.unknown()) +
                            " records of an unknown format; they are not drawn");
    }
    // Separates a file with no whole record (read is 0) from one whose records were read but none
    // drawn.
    if (data.drawn() == 0) {
        error = input_name(recording_path) + (read == 0 ? " holds no whole raw record" : " has no records to plot");
        return false;
    }
    return true;
}

}  // namespace

bool gather_raw_chart(const std::string& recording_path, const plot_window& window, const std::string& title,
                      chart& result, std::string& error) {
    // The window goes to raw_channel_plot when it is constructed, and gather_raw passes every
    // record to add.
    raw_channel_plot data(window.from, window.to);
    if (!gather_raw(recording_path, data, error)) {
        return false;
    }
    // `result` is assigned only after gathering succeeds.
    result = data.build(title);
    return true;
}

}  // namespace tavrix::tool
