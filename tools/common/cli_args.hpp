// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Command-line parsing shared by the subcommands: long options (--name VALUE,
// --name=VALUE or bare --flag), repeatable options kept in command-line order,
// positionals, and the conventional exit codes.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace tavrix::tool {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILURE_RUNTIME = 1;
constexpr int EXIT_USAGE = 2;
// calibrate: the fit was refused, and nothing was written.
constexpr int EXIT_REFUSED = 3;

struct option_info {
    const char* name;        // without the leading dashes
    const char* value_name;  // nullptr for a flag that takes no value
    const char* help;
    bool repeatable = false;  // else given twice is a usage error
};

// One option as given, in command-line order; a flag's value is "".
struct option_occurrence {
    std::string name;
    std::string value;
};

struct parsed_args {
    std::vector<option_occurrence> occurrences;
    std::vector<std::string> positionals;
    bool help = false;

    bool has(const std::string& name) const;
    // The last value given (a non-repeatable option has one at most).
    std::string value_or(const std::string& name, const std::string& fallback) const;
    // Every value of a repeatable option, in command-line order.
    std::vector<std::string> values(const std::string& name) const;
};

struct command_usage {
    const char* command;   // e.g. "replay"
    const char* synopsis;  // e.g. "STREAM CALIBRATION [OPTIONS]"
    const char* description;
    std::vector<option_info> options;
    // How many file arguments the command takes (-1: it checks them itself),
    // and what to say when the count is wrong.
    int positionals = -1;
    const char* positional_error = nullptr;
};

// Every command takes --config FILE: its options kept in a file
// (common/config_file.hpp), under the same names; the command line wins.
inline const option_info CONFIG_OPTION{"config", "FILE",
                                       "read options from FILE, NAME = VALUE a line\n"
                                       "                             (the names above; the command line wins)"};

// The usage's option of that name (without the dashes), or null.
const option_info* find_option(const command_usage& usage, const std::string& name);

void print_usage(const command_usage& usage, std::FILE* out);

// Parses argv; on a usage error prints the message and the usage to stderr
// and returns nothing. "-h" and "--help" set `help`.
std::optional<parsed_args> parse_args(const command_usage& usage, int argc, char** argv);

// What a command does once its arguments are parsed.
using command_body = int (*)(const command_usage& usage, const parsed_args& args);

// Every command's first step: parses argv, answers --help and reports usage
// errors (returning at once), else runs `body` and returns its exit code.
int run_command(const command_usage& usage, int argc, char** argv, command_body body);

// The same first step for a command that prepares argv itself: the parsed
// arguments, or, after a usage error or --help has been dealt with, the exit
// code to return at once.
struct command_start {
    std::optional<parsed_args> args;
    int exit_code = EXIT_OK;
};
command_start start_command(const command_usage& usage, int argc, char** argv);

// Reports a usage error for `command` on stderr; returns EXIT_USAGE.
int usage_error(const command_usage& usage, const std::string& message);
// Reports a runtime error; returns EXIT_FAILURE_RUNTIME.
int runtime_error(const char* command, const std::string& message);
void warning(const char* command, const std::string& message);

// Whole-string number parsing in one decimal grammar for every option
// ([+-]digits, and for a real number a fraction and an exponent); nothing on
// any other text or on overflow.
std::optional<long> parse_integer(const std::string& text);
std::optional<double> parse_number(const std::string& text);

// Reads an optional number option into `value`; false (with `error`) when
// it is not a finite number within [low, high].
bool read_number(const parsed_args& args, const char* name, double low, double high, double& value, std::string& error);
// The same for a number above 0 and at most `high` (infinity: no bound).
bool read_positive(const parsed_args& args, const char* name, double high, double& value, std::string& error);
// The same for a whole number.
bool read_integer(const parsed_args& args, const char* name, long low, long high, long& value, std::string& error);
// The same for one value of a repeatable option, as it was given.
bool read_integer_value(const char* name, const std::string& given, long low, long high, long& value,
                        std::string& error);

}  // namespace tavrix::tool
