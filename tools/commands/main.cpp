// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// tavrix: track sensor units live, record and calibrate them, emulate and
// simulate one, replay recordings through the library, measure accuracy and
// plot it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands/commands.hpp"
#include "common/cli_args.hpp"
#include "platform/console.hpp"
#include "platform/platform_words.hpp"
#include "platform/standard_streams.hpp"
#include "tavrixalg.h"

namespace {

struct command {
    const char* name;
    int (*run)(int, char**);
    const char* summary;
};

constexpr command COMMANDS[] = {
    {"start", tavrix::tool::run_start, "the start page: choose the port, the record and the outputs; track"},
    {"simulate", tavrix::tool::run_simulate, "simulate a sensor unit: raw stream, calibration record, truth CSV"},
    {"replay", tavrix::tool::run_replay, "run a raw stream through the library and write its results as CSV"},
    {"eval", tavrix::tool::run_eval, "compare replayed results with the truth"},
    {"plot", tavrix::tool::run_plot, "plot results, over truth or alone, or a recording's raw channels"},
    {"demo", tavrix::tool::run_demo, "simulate, replay, evaluate and plot a mixed recording"},
    {"live", tavrix::tool::run_live, "run sensor units on serial lines or streams live into CSV, opentrack, a page"},
    {"record", tavrix::tool::run_record, "capture a unit's raw stream into a file of whole records"},
    {"emulate", tavrix::tool::run_emulate, TAVRIX_WORDS_EMULATE_SUMMARY},
    {"calibrate", tavrix::tool::run_calibrate, "refit a unit's calibration record from a recording of it turning"},
};

void usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: tavrix COMMAND [OPTIONS]\n       tavrix help [COMMAND]\n       tavrix --version\n\n"
                 "commands:\n");
    for (const command& c : COMMANDS) {
        std::fprintf(out, "  %-10s %s\n", c.name, c.summary);
    }
    std::fprintf(out,
                 "\n'tavrix help COMMAND' or 'tavrix COMMAND --help' describes a command's options.\n"
                 "A file name '-' means standard input or standard output.\n"
                 "Exit codes: 0 success, 1 a file or runtime error, 2 a usage error,\n"
                 "3 calibrate refused a recording that cannot support a fit.\n");
}

const command* find_command(const char* name) {
    for (const command& c : COMMANDS) {
        if (std::strcmp(name, c.name) == 0) {
            return &c;
        }
    }
    return nullptr;
}

int unknown_command(const char* name) {
    std::fprintf(stderr, "tavrix: unknown command '%s'\n", name);
    usage(stderr);
    return tavrix::tool::EXIT_USAGE;
}

int print_version() {
    char library[8] = {};
    _tavrixGetDllVersion(library);
    std::printf("tavrix %s (library %s)\n", TAVRIX_TOOL_VERSION, library);
    return tavrix::tool::EXIT_OK;
}

int run(int argc, char** argv) {
    if (argc < 2) {
        // A double-click from the desktop: a window that flashed usage and
        // closed would tell the user nothing; the start page shows what to do.
        if (tavrix::platform::started_from_desktop()) {
            const int code = tavrix::tool::run_start(0, argv + 1);
            // The window closes with the program: what went wrong stays readable.
            if (code != tavrix::tool::EXIT_OK) {
                std::fprintf(stderr, "Press Enter to close this window.\n");
                std::getchar();
            }
            return code;
        }
        usage(stderr);
        return tavrix::tool::EXIT_USAGE;
    }
    const char* first = argv[1];
    if (std::strcmp(first, "--version") == 0) {
        return print_version();
    }
    if (std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0 || std::strcmp(first, "help") == 0) {
        if (argc == 2) {
            usage(stdout);
            return tavrix::tool::EXIT_OK;
        }
        // "tavrix help COMMAND" is "tavrix COMMAND --help".
        const command* c = find_command(argv[2]);
        if (c == nullptr || argc > 3) {
            return c == nullptr ? unknown_command(argv[2]) : (usage(stderr), tavrix::tool::EXIT_USAGE);
        }
        char help[] = "--help";
        char* words[] = {help, nullptr};
        return c->run(1, words);
    }
    const command* c = find_command(first);
    return c == nullptr ? unknown_command(first) : c->run(argc - 2, argv + 2);
}

}  // namespace

int main(int argc, char** argv) {
    tavrix::platform::hold_standard_streams();
    // Raw streams and CSVs through "-" carry their bytes unchanged, and file
    // names reach the commands as UTF-8 on every system.
    tavrix::platform::use_binary_standard_streams();
    tavrix::platform::report_write_signals_as_errors();
    std::vector<std::string> words = tavrix::platform::utf8_arguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& word : words) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    const int code = run(int(words.size()), pointers.data());
    // Whatever went to standard output must have arrived: a full disk or a
    // closed pipe is an error, not a success.
    // A command that failed has said why already, once.
    const bool written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    if ((std::fclose(stdout) != 0 || !written) && code == tavrix::tool::EXIT_OK) {
        std::fprintf(stderr, "tavrix: error: cannot write standard output: %s\n",
                     tavrix::platform::standard_output_closed() ? "it is closed" : std::strerror(errno));
        return code == tavrix::tool::EXIT_OK ? tavrix::tool::EXIT_FAILURE_RUNTIME : code;
    }
    return code;
}
