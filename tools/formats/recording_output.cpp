#include "formats/recording_output.hpp"

#include "common/file_io.hpp"
#include "common/progress.hpp"

namespace tavrix::tool {

bool write_recording(const char* command, const sim::simulation_settings& settings, const sim::recording_paths& paths,
                     std::string& error) {
    output_file raw, cal, truth;
    if (!cal.open(paths.calibration, error) || !raw.open(paths.raw, error) || !truth.open(paths.truth, error)) {
        return false;
    }
    const std::uint64_t total = sim::run_sample_count(settings);
    progress_line progress(command);
    sim::write_simulation(settings, {raw.get(), cal.get(), truth.get()},
                          [&](std::uint64_t done) { progress.update(done, total); });
    progress.finish();
    // The three files are renamed into place only when all three are complete.
    return cal.finish(error) && raw.finish(error) && truth.finish(error) && cal.publish(error) && raw.publish(error) &&
           truth.publish(error);
}

}  // namespace tavrix::tool
