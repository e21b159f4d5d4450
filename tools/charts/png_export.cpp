// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "charts/png_export.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/file_io.hpp"
#include "platform/files.hpp"
#include "platform/platform_words.hpp"
#include "platform/process.hpp"

namespace tavrix::tool {

namespace {

constexpr const char* CONVERTER = "rsvg-convert";

// A relative name that starts with '-' would be read as an option.
std::string as_file_argument(const std::string& path) { return path.rfind('-', 0) == 0 ? "./" + path : path; }

// Runs the converter directly, without a shell, so that no file name is ever
// read as shell syntax.
int run_converter(const std::string& svg_path, const std::string& png_path) {
    return platform::run_program(
        {CONVERTER, "--format=png", "--output", as_file_argument(png_path), as_file_argument(svg_path)});
}

// The SVG in a private temporary folder, removed with it on the way out.
struct private_svg {
    std::string folder;
    std::string path;
    ~private_svg() {
        if (!folder.empty()) {
            platform::remove_folder_tree(folder);
        }
    }
    bool write(const std::string& svg, std::string& error) {
        if (!platform::create_temporary_folder("tavrix-plot-", folder, error)) {
            folder.clear();
            return false;
        }
        path = platform::join_path(folder, "plot.svg");
        std::FILE* out = platform::open_file(path, "wb");
        if (out == nullptr) {
            error = file_error("cannot create a temporary file", path);
            return false;
        }
        const bool written = std::fwrite(svg.data(), 1, svg.size(), out) == svg.size();
        const int saved = errno;
        if (std::fclose(out) != 0 || !written) {
            errno = written ? errno : saved;
            error = file_error("cannot write", path);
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
    if (!out.open_for_program(png_path, error)) {
        return false;
    }
    const int status = run_converter(source.path, out.writing_path());
    if (status == platform::PROGRAM_NOT_FOUND) {
        error = TAVRIX_WORDS_PNG_MISSING;
        return false;
    }
    if (status != 0) {
        error = "rsvg-convert could not write '" + png_path + "'";
        return false;
    }
    return out.close(error);
}

}  // namespace tavrix::tool
