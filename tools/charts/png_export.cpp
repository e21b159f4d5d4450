#include "charts/png_export.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/file_io.hpp"

extern char** environ;

namespace tavrix::tool {

namespace {

constexpr const char* CONVERTER = "rsvg-convert";
constexpr int NOT_FOUND = 127;

// A relative name that starts with '-' would be read as an option.
std::string as_file_argument(const std::string& path) { return path.rfind('-', 0) == 0 ? "./" + path : path; }

// Runs the converter directly, without a shell, so that no file name is ever
// read as shell syntax.
int run_converter(const std::string& svg_path, const std::string& png_path) {
    std::vector<std::string> words = {CONVERTER, "--format=png", "--output", as_file_argument(png_path),
                                      as_file_argument(svg_path)};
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
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// The SVG in a temporary file only this user can read, removed on the way out.
struct private_svg {
    std::string path;
    ~private_svg() {
        if (!path.empty()) {
            unlink(path.c_str());
        }
    }
    bool write(const std::string& svg, std::string& error) {
        const char* folder = std::getenv("TMPDIR");
        std::string name =
            std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/tavrix-plot-XXXXXX.svg";
        const int fd = mkstemps(name.data(), 4);
        if (fd < 0) {
            error = file_error("cannot create a temporary file", name);
            return false;
        }
        path = name;
        std::size_t done = 0;
        while (done < svg.size()) {
            const ssize_t n = ::write(fd, svg.data() + done, svg.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                error = file_error("cannot write", name);
                ::close(fd);
                return false;
            }
            done += std::size_t(n);
        }
        if (::close(fd) != 0) {
            error = file_error("cannot write", name);
            return false;
        }
        return true;
    }
};

}  // namespace

bool write_png_from_svg(const std::string& svg, const std::string& png_path, std::string& error) {
    private_svg source;
    if (!source.write(svg, error)) {
        return false;
    }
    // The converter writes the temporary file beside the target; it is renamed
    // into place only when the converter has finished.
    output_file out;
    if (!out.open(png_path, error)) {
        return false;
    }
    const int status = run_converter(source.path, out.writing_path());
    if (status == NOT_FOUND) {
        error = "writing PNG needs rsvg-convert (Debian package librsvg2-bin); install it or write .svg";
        return false;
    }
    if (status != 0) {
        error = "rsvg-convert could not write '" + png_path + "'";
        return false;
    }
    return out.close(error);
}

}  // namespace tavrix::tool
