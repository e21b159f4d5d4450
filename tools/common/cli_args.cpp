#include "common/cli_args.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace tavrix::tool {

namespace {

const option_info* find_option(const command_usage& usage, const std::string& name) {
    for (const option_info& option : usage.options) {
        if (name == option.name) {
            return &option;
        }
    }
    return nullptr;
}

// A word taken for an option rather than a value: "--name" or "-h". Negative
// numbers and names such as "-.png" or "-" are values.
bool looks_like_option(const std::string& word) { return word.rfind("--", 0) == 0 || word == "-h"; }

}  // namespace

std::string parsed_args::value_or(const std::string& name, const std::string& fallback) const {
    const auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
}

void print_usage(const command_usage& usage, std::FILE* out) {
    std::fprintf(out, "usage: tavrix %s %s\n\n%s\n", usage.command, usage.synopsis, usage.description);
    if (usage.options.empty()) {
        return;
    }
    std::fprintf(out, "\noptions:\n");
    for (const option_info& option : usage.options) {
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

std::optional<parsed_args> parse_args(const command_usage& usage, int argc, char** argv) {
    parsed_args args;
    bool options_done = false;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        // "-" alone is a file name: standard input or output.
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            args.positionals.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            args.help = true;
            continue;
        }
        if (arg.rfind("--", 0) != 0) {
            usage_error(usage, "unknown option '" + arg + "'");
            return std::nullopt;
        }
        const std::size_t eq = arg.find('=');
        const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        const option_info* option = find_option(usage, name);
        if (option == nullptr) {
            usage_error(usage, "unknown option '--" + name + "'");
            return std::nullopt;
        }
        if (option->value_name == nullptr) {
            if (eq != std::string::npos) {
                usage_error(usage, "option '--" + name + "' takes no value");
                return std::nullopt;
            }
            args.options[name] = "";
        } else {
            std::string value;
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
            } else if (i + 1 < argc && !looks_like_option(argv[i + 1])) {
                value = argv[++i];
            } else {
                std::string message = "option '--" + name + "' needs a value (" + option->value_name + ")";
                if (i + 1 < argc) {
                    message += ", not the option '" + std::string(argv[i + 1]) + "' (write --" + name + "=" +
                               argv[i + 1] + " if that is the value)";
                }
                usage_error(usage, message);
                return std::nullopt;
            }
            if (value.empty()) {
                usage_error(usage, "option '--" + name + "' has an empty value");
                return std::nullopt;
            }
            args.options[name] = value;
        }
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

}  // namespace tavrix::tool
