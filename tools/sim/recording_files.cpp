#include "sim/recording_files.hpp"

#include <cerrno>
#include <cstring>
#include <memory>

namespace tavrix::sim {

namespace {

struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_handle = std::unique_ptr<std::FILE, file_closer>;

file_handle open_for_writing(const std::string& path, const char* mode, std::string& error) {
    file_handle f(std::fopen(path.c_str(), mode));
    if (!f) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
    }
    return f;
}

// Closing flushes: a full disk shows here.
bool finish(file_handle& f, const std::string& path, std::string& error) {
    const bool written = std::ferror(f.get()) == 0;
    const bool closed = std::fclose(f.release()) == 0;
    if (!written || !closed) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

recording_paths paths_with_prefix(const std::string& prefix) {
    return {prefix + ".raw", prefix + ".cal", prefix + ".truth.csv"};
}

void write_truth_header(std::FILE* out) { std::fprintf(out, "%s\n", TRUTH_CSV_HEADER); }

void write_truth_row(std::FILE* out, const truth_row& row) {
    std::fprintf(out, "%llu,%.6f,%.6f,%.6f,%.6f,%d\n", static_cast<unsigned long long>(row.index), row.time_s,
                 row.azimuth_deg, row.elevation_deg, row.roll_deg, row.moving ? 1 : 0);
}

bool write_simulation(const simulation_settings& settings, const recording_paths& paths, std::string& error) {
    simulation_stream stream = start_simulation(settings);

    file_handle cal = open_for_writing(paths.calibration, "wb", error);
    if (!cal) {
        return false;
    }
    std::fwrite(stream.calibration_record.data(), 1, stream.calibration_record.size(), cal.get());
    if (!finish(cal, paths.calibration, error)) {
        return false;
    }

    file_handle raw = open_for_writing(paths.raw, "wb", error);
    if (!raw) {
        return false;
    }
    file_handle truth = open_for_writing(paths.truth, "w", error);
    if (!truth) {
        return false;
    }
    write_truth_header(truth.get());
    stream_record record;
    while (next_record(stream, record)) {
        std::fwrite(record.bytes.data(), 1, record.bytes.size(), raw.get());
        write_truth_row(truth.get(), record.truth);
    }
    return finish(raw, paths.raw, error) && finish(truth, paths.truth, error);
}

}  // namespace tavrix::sim
