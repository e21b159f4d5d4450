// tavrix: simulate a sensor unit, replay recordings through the library,
// measure accuracy and plot it.
#include <cstdio>
#include <cstring>

#include "commands.hpp"

namespace {

struct command {
    const char* name;
    int (*run)(int, char**);
    const char* summary;
};

constexpr command COMMANDS[] = {
    {"simulate", tavrix::tool::run_simulate, "simulate a sensor unit: raw stream, calibration record, truth CSV"},
    {"replay", tavrix::tool::run_replay, "run a raw stream through the library and write its results as CSV"},
    {"eval", tavrix::tool::run_eval, "compare replayed results with the truth"},
    {"plot", tavrix::tool::run_plot, "plot results over truth as SVG"},
    {"demo", tavrix::tool::run_demo, "simulate, replay, evaluate and plot a mixed recording"},
    {"live", tavrix::tool::run_live, "run sensor units on serial lines or streams live into CSV, opentrack, a page"},
    {"emulate", tavrix::tool::run_emulate, "a sensor unit in software on a pseudo-terminal or TCP port"},
};

// Each command name is padded to nine columns so the summaries line up, listed in the table's
// order.
void usage(std::FILE* out) {
    std::fprintf(out, "usage: tavrix COMMAND [OPTIONS]\n\ncommands:\n");
    for (const command& c : COMMANDS) {
        std::fprintf(out, "  %-9s %s\n", c.name, c.summary);
    }
    std::fprintf(out, "\n'tavrix COMMAND --help' describes a command's options.\n");
}

}  // namespace

int main(int argc, char** argv) {
    // No command at all is a usage error: the usage goes to stderr and the exit status is 2.
    if (argc < 2) {
        usage(stderr);
        return 2;
    }
    // Asking for help is not an error, so the usage goes to stdout and the exit status is 0.
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "help") == 0) {
        usage(stdout);
        return 0;
    }
    for (const command& c : COMMANDS) {
        if (std::strcmp(argv[1], c.name) == 0) {
            // The command gets only what follows its own name, so its argv[0] is its first option
            // and argc counts only those.
            return c.run(argc - 2, argv + 2);
        }
    }
    // An unknown name exits with 2, like a missing one, after naming the word it did not know.
    std::fprintf(stderr, "tavrix: unknown command '%s'\n", argv[1]);
    usage(stderr);
    return 2;
}
