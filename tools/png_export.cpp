/*
 * Makes a PNG by writing the SVG to a temporary file beside the target and running rsvg-convert on
 * it as a child process. write_png_from_svg writes and closes that file, then run_converter spawns
 * the converter through a PATH lookup with posix_spawnp and waits for it. The temporary file is
 * removed whether or not conversion worked. A failed spawn maps to the shell's not-found status,
 * which gives the install hint.
 */
#include "png_export.hpp"

#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

#include "file_io.hpp"

// Passed to the child, so the converter inherits this process's environment.
extern char** environ;

namespace tavrix::tool {

namespace {

constexpr const char* CONVERTER = "rsvg-convert";
// The status a shell gives for a missing command; here it also stands for a failed spawn.
constexpr int NOT_FOUND = 127;

// Runs the converter directly, without a shell, so that no file name is ever
// read as shell syntax.
int run_converter(const std::string& svg_path, const std::string& png_path) {
    // `words` owns the strings and argv points into them, so `words` must outlive the spawn call.
    std::vector<std::string> words = {CONVERTER, "--format=png", "--output", png_path, svg_path};
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, CONVERTER, nullptr, nullptr, argv.data(), environ) != 0) {
        return NOT_FOUND;
    }
    int status = 0;
    // -1 when waiting fails or the converter did not exit normally, for example when it was killed
    // by a signal.
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

}  // namespace

bool write_png_from_svg(const std::string& svg, const std::string& png_path, std::string& error) {
    // Placed next to the target: "p.png" gets "p.png.tmp.svg".
    const std::string svg_path = png_path + ".tmp.svg";
    output_file out;
    if (!out.open(svg_path, error)) {
        return false;
    }
    std::fwrite(svg.data(), 1, svg.size(), out.get());
    if (!out.close(error)) {
        return false;
    }
    const int status = run_converter(svg_path, png_path);
    // Removed before the status is checked, so a failed conversion leaves no temporary file
    // behind.
    std::remove(svg_path.c_str());
    if (status == NOT_FOUND) {
        error = "writing PNG needs rsvg-convert (Debian package librsvg2-bin); install it or write .svg";
        return false;
    }
    if (status != 0) {
        error = "rsvg-convert could not write '" + png_path + "'";
        return false;
    }
    return true;
}

}  // namespace tavrix::tool
