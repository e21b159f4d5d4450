// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "formats/recording_output.hpp"

#include "common/file_io.hpp"
#include "common/progress.hpp"

namespace tavrix::tool {

bool write_recording(const char* command, const std::string& raw_path, const std::string& calibration_path,
                     const std::string& truth_path, std::uint64_t records, const recording_filler& fill,
                     std::string& error) {
    output_file raw, cal, truth;
    if (!cal.open(calibration_path, error) || !raw.open(raw_path, error) || !truth.open(truth_path, error)) {
        return false;
    }
    progress_line progress(command);
    fill(raw.get(), cal.get(), truth.get(), [&](std::uint64_t done) { progress.update(done, records); });
    progress.finish();
    // The three files are renamed into place only when all three are complete.
    return cal.finish(error) && raw.finish(error) && truth.finish(error) && cal.publish(error) && raw.publish(error) &&
           truth.publish(error);
}

}  // namespace tavrix::tool
