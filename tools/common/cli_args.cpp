// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "common/cli_args.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <type_traits>
#include <utility>

#include "common/config_file.hpp"

namespace tavrix::tool {

const option_info* find_option(const command_usage& usage, const std::string& name) {
    for (const option_info& option : usage.options) {
        if (name == option.name) {
            return &option;
        }
    }
    return nullptr;
}

namespace {

// A word taken for an option rather than a value: "--name" or "-h". Negative
// numbers and names such as "-.png" or "-" are values.
bool looks_like_option(const std::string& word) { return word.rfind("--", 0) == 0 || word == "-h"; }

// CLI11 would take the next word as a value even when it is an option, read
// "--name=" as a value still to come, accept "--flag=x" and keep unknown
// words as extras. Our grammar is stricter, so that a forgotten value is never
// taken from the next option: this walk over the words up to "--" reports the
// first such mistake in command-line order before CLI11 parses.
std::optional<std::string> refused_word(const command_usage& usage, int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            return std::nullopt;
        }
        // "-" alone is a file name: standard input or output.
        if (arg.size() < 2 || arg[0] != '-' || arg == "-h" || arg == "--help") {
            continue;
        }
        if (arg.rfind("--", 0) != 0) {
            return "unknown option '" + arg + "'";
        }
        const std::size_t eq = arg.find('=');
        const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        const option_info* option = find_option(usage, name);
        if (option == nullptr) {
            return "unknown option '--" + name + "'";
        }
        if (option->value_name == nullptr) {
            if (eq != std::string::npos) {
                return "option '--" + name + "' takes no value";
            }
            continue;
        }
        if (eq == std::string::npos) {
            if (i + 1 >= argc || looks_like_option(argv[i + 1])) {
                std::string message = "option '--" + name + "' needs a value (" + option->value_name + ")";
                if (i + 1 < argc) {
                    message += ", not the option '" + std::string(argv[i + 1]) + "' (write --" + name + "=" +
                               argv[i + 1] + " if that is the value)";
                }
                return message;
            }
            ++i;
        }
        if (eq == std::string::npos ? argv[i][0] == '\0' : eq + 1 == arg.size()) {
            return "option '--" + name + "' has an empty value";
        }
    }
    return std::nullopt;
}

}  // namespace

bool parsed_args::has(const std::string& name) const {
    for (const option_occurrence& given : occurrences) {
        if (given.name == name) {
            return true;
        }
    }
    return false;
}

std::string parsed_args::value_or(const std::string& name, const std::string& fallback) const {
    for (auto it = occurrences.rbegin(); it != occurrences.rend(); ++it) {
        if (it->name == name) {
            return it->value;
        }
    }
    return fallback;
}

std::vector<std::string> parsed_args::values(const std::string& name) const {
    std::vector<std::string> found;
    for (const option_occurrence& given : occurrences) {
        if (given.name == name) {
            found.push_back(given.value);
        }
    }
    return found;
}

void print_usage(const command_usage& usage, std::FILE* out) {
    std::fprintf(out, "usage: tavrix %s %s\n\n%s\n", usage.command, usage.synopsis, usage.description);
    std::fprintf(out, "\noptions:\n");
    std::vector<option_info> options = usage.options;
    options.push_back(CONFIG_OPTION);
    for (const option_info& option : options) {
        std::string left = std::string("--") + option.name;
        if (option.value_name != nullptr) {
            left += std::string(" ") + option.value_name;
        }
        if (left.size() > 26) {
            std::fprintf(out, "  %s\n  %-26s %s\n", left.c_str(), "", option.help);
        } else {
            std::fprintf(out, "  %-26s %s\n", left.c_str(), option.help);
        }
    }
    std::fprintf(out, "  %-26s %s\n", "-h, --help", "show this help");
}

// CLI11 matches the names, splits "--name=value", honours "--" and keeps
// every occurrence in order; our own usage text stays the help.
std::optional<parsed_args> parse_args(const command_usage& command, int argc, char** argv) {
    command_usage usage = command;
    usage.options.push_back(CONFIG_OPTION);
    if (const auto refused = refused_word(usage, argc, argv)) {
        usage_error(usage, *refused);
        return std::nullopt;
    }
    CLI::App app{"", usage.command};
    // The same options on every system: on Windows CLI11 would also take
    // "/name" for an option, and with it a path written the POSIX way.
    app.allow_windows_style_options(false);
    app.set_help_flag();
    CLI::Option* help = app.add_flag("-h,--help");
    std::vector<std::pair<CLI::Option*, const option_info*>> declared;
    for (const option_info& option : usage.options) {
        const std::string name = std::string("--") + option.name;
        CLI::Option* added = option.value_name == nullptr ? app.add_flag(name) : app.add_option(name);
        added->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        declared.emplace_back(added, &option);
    }
    parsed_args args;
    CLI::Option* files = app.add_option("files", args.positionals);
    std::vector<std::string> reversed(argv, argv + argc);
    std::reverse(reversed.begin(), reversed.end());
    try {
        app.parse(std::move(reversed));
    } catch (const CLI::ParseError& e) {
        usage_error(usage, e.what());
        return std::nullopt;
    }
    args.help = help->count() > 0;
    std::map<const CLI::Option*, std::size_t> taken;
    for (const CLI::Option* given : app.parse_order()) {
        if (given == help || given == files) {
            continue;
        }
        const auto entry =
            std::find_if(declared.begin(), declared.end(), [given](const auto& d) { return d.first == given; });
        const option_info& option = *entry->second;
        std::string value;
        if (option.value_name != nullptr) {
            value = given->results()[taken[given]++];
        }
        args.occurrences.push_back({option.name, value});
    }
    for (const auto& [added, option] : declared) {
        if (!option->repeatable && added->count() > 1) {
            usage_error(usage, std::string("option '--") + option->name + "' is given more than once");
            return std::nullopt;
        }
    }
    if (args.has(CONFIG_OPTION.name) && !args.help) {
        std::vector<option_occurrence> from_file;
        std::string error;
        if (!read_config_file(command, args.value_or(CONFIG_OPTION.name, ""), from_file, error)) {
            usage_error(usage, error);
            return std::nullopt;
        }
        // The file's options first, in its order, and only those the command
        // line does not give: the command line wins, option by option.
        std::vector<option_occurrence> merged;
        for (option_occurrence& given : from_file) {
            if (!args.has(given.name)) {
                merged.push_back(std::move(given));
            }
        }
        merged.insert(merged.end(), args.occurrences.begin(), args.occurrences.end());
        args.occurrences = std::move(merged);
    }
    return args;
}

command_start start_command(const command_usage& usage, int argc, char** argv) {
    command_start start;
    auto args = parse_args(usage, argc, argv);
    if (!args) {
        start.exit_code = EXIT_USAGE;
        return start;
    }
    if (args->help) {
        print_usage(usage, stdout);
        return start;
    }
    if (usage.positionals >= 0 && args->positionals.size() != static_cast<std::size_t>(usage.positionals)) {
        start.exit_code = usage_error(usage, usage.positional_error);
        return start;
    }
    for (const std::string& positional : args->positionals) {
        if (positional.empty()) {
            start.exit_code = usage_error(usage, "an empty file name ('') names no file");
            return start;
        }
    }
    start.args = std::move(args);
    return start;
}

int run_command(const command_usage& usage, int argc, char** argv, command_body body) {
    const command_start start = start_command(usage, argc, argv);
    return start.args ? body(usage, *start.args) : start.exit_code;
}

int usage_error(const command_usage& usage, const std::string& message) {
    std::fprintf(stderr, "tavrix %s: %s\n", usage.command, message.c_str());
    std::fprintf(stderr, "Try 'tavrix %s --help'.\n", usage.command);
    return EXIT_USAGE;
}

int runtime_error(const char* command, const std::string& message) {
    std::fprintf(stderr, "tavrix %s: error: %s\n", command, message.c_str());
    return EXIT_FAILURE_RUNTIME;
}

void warning(const char* command, const std::string& message) {
    std::fprintf(stderr, "tavrix %s: warning: %s\n", command, message.c_str());
}

namespace {

// The one grammar of a number in an option: an optional sign, decimal
// digits, and for a real number a fraction and a decimal exponent. No space,
// no hexadecimal, no inf or nan: what strtol and strtod take beyond this is
// never what a user meant.
bool is_decimal(const std::string& text, bool real) {
    std::size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
        }
        return i - from;
    };
    std::size_t mantissa = digits();
    if (real && i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) {
        return false;
    }
    if (real && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        if (digits() == 0) {
            return false;
        }
    }
    return i == text.size();
}

}  // namespace

std::optional<long> parse_integer(const std::string& text) {
    if (!is_decimal(text, false)) {
        return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') {
        return std::nullopt;
    }
    return value;
}

std::optional<double> parse_number(const std::string& text) {
    if (!is_decimal(text, true)) {
        return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (errno == ERANGE || *end != '\0') {
        return std::nullopt;
    }
    return value;
}

namespace {

// A bound as a user would write it: 1000000000, not 1e+09.
std::string bound_text(double bound) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", bound);
    return text;
}

std::string bound_text(long bound) { return std::to_string(bound); }

// An optional number option within [low, high], with one message form for
// whole and real numbers.
template <typename Number>
bool read_bounded_value(const char* name, const std::string& given, Number low, Number high, Number& value,
                        std::string& error) {
    constexpr bool whole = std::is_integral_v<Number>;
    std::optional<Number> number;
    if constexpr (whole) {
        number = parse_integer(given);
    } else {
        number = parse_number(given);
    }
    if (!number || !std::isfinite(double(*number)) || *number < low || *number > high) {
        // A bound at the type's end is no bound to a user: "of 0 or more".
        const std::string range = high == std::numeric_limits<Number>::max()
                                      ? "of " + bound_text(low) + " or more"
                                      : "from " + bound_text(low) + " to " + bound_text(high);
        error = std::string("--") + name + (whole ? " must be a whole number " : " must be a number ") + range +
                ", not '" + given + "'";
        return false;
    }
    value = *number;
    return true;
}

template <typename Number>
bool read_bounded(const parsed_args& args, const char* name, Number low, Number high, Number& value,
                  std::string& error) {
    return !args.has(name) || read_bounded_value(name, args.value_or(name, ""), low, high, value, error);
}

}  // namespace

bool read_number(const parsed_args& args, const char* name, double low, double high, double& value,
                 std::string& error) {
    return read_bounded(args, name, low, high, value, error);
}

bool read_positive(const parsed_args& args, const char* name, double high, double& value, std::string& error) {
    if (!args.has(name)) {
        return true;
    }
    const std::string given = args.value_or(name, "");
    const auto number = parse_number(given);
    if (!number || !std::isfinite(*number) || !(*number > 0) || *number > high) {
        error = std::string("--") + name + " must be a number above 0" +
                (std::isinf(high) ? "" : " and at most " + bound_text(high)) + ", not '" + given + "'";
        return false;
    }
    value = *number;
    return true;
}

bool read_integer(const parsed_args& args, const char* name, long low, long high, long& value, std::string& error) {
    return read_bounded(args, name, low, high, value, error);
}

bool read_integer_value(const char* name, const std::string& given, long low, long high, long& value,
                        std::string& error) {
    return read_bounded_value(name, given, low, high, value, error);
}

}  // namespace tavrix::tool
