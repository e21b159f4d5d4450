// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "realtime/recording_calibration.hpp"

#include <cstdio>

#include "calibration/calibration_fit.hpp"
#include "calibration/calibration_report.hpp"
#include "common/cli_args.hpp"
#include "common/command_names.hpp"
#include "common/file_io.hpp"
#include "common/progress.hpp"
#include "input/recording_reader.hpp"
#include "tavrixalg.h"

namespace tavrix::tool {

// The accumulator starts from the given record with nothing fitted when cal_path is empty;
// otherwise start_accumulator starts it from the unit's record and may refuse it. Every record the
// reader yields then goes into calib::add_record, and report_and_write turns the finished fit into
// the exit code.
int run_recording_calibration(const recording_calibration_settings& settings) {
    std::string error;
    calib::calibration_accumulator acc;
    if (settings.cal_path.empty()) {
        calib::start_from_nothing(acc, settings.cal.data());
    } else if (!calib::start_accumulator(acc, settings.cal.data(), error)) {
        return runtime_error(CALIBRATE_COMMAND, input_name(settings.cal_path) + " cannot be refitted: " + error);
    }
    input_file recording;
    if (!recording.open(settings.recording_path, error)) {
        return runtime_error(CALIBRATE_COMMAND, error);
    }
    // The size is taken before any record is read. It serves both the whole-record check and the
    // progress total.
    const std::uint64_t bytes = recording.size();
    // A recording that does not start on a record boundary is framed as
    // live input is, rather than fitted to channel bytes taken for records.
    recording_reader records(recording.get());
    records.start();
    // A size that is not a multiple of the record size is refused only when the reader did not
    // frame the stream. For example, 1000 bytes is 50 records and passes, while 1010 bytes leaves
    // 10 over and passes only if framed.
    if (bytes % TAVRIX_RAW_RECORD_SIZE != 0 && !records.framed()) {
        return runtime_error(CALIBRATE_COMMAND, input_name(settings.recording_path) + " has " + std::to_string(bytes) +
                                                    " bytes, not a whole number of 20-byte raw records");
    }
    progress_line progress(CALIBRATE_COMMAND);
    raw_record raw;
    int resync_steps = 0;
    while (records.next(raw, resync_steps)) {
        calib::add_record(acc, raw.data());
        // The total is whole records by size, for example 50 for 1010 bytes.
        progress.update(acc.records, bytes / TAVRIX_RAW_RECORD_SIZE);
    }
    progress.finish();
    // A false from next() does not say why the loop ended; ferror separates a read error from the
    // end of the file.
    if (std::ferror(recording.get()) != 0) {
        return runtime_error(CALIBRATE_COMMAND, file_error("cannot read", settings.recording_path));
    }
    // Bytes left at the end that make no whole record fail the run rather than being dropped.
    if (records.trailing_bytes() != 0) {
        return runtime_error(CALIBRATE_COMMAND, input_name(settings.recording_path) + " ends with " +
                                                    std::to_string(records.trailing_bytes()) +
                                                    " bytes, not a whole 20-byte raw record");
    }
    // Framing only warns, with the reader's counts; the fit still goes ahead.
    if (records.framed()) {
        warning(CALIBRATE_COMMAND, framing_note(settings.recording_path, records.counts()));
    }

    return report_and_write(CALIBRATE_COMMAND, calib::finish_fit(acc), acc, settings.cal.data(), settings.out_path);
}

}  // namespace tavrix::tool
