// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// start: the start page, for a user who has no command line at hand (a
// double-click on Windows). The page lists the serial ports, takes the
// calibration record and the outputs, and starts, recentres and stops
// tracking, which runs `live` itself on a thread of its own; calibration runs
// `calibrate` the same way. Either serves its own page, which the start page
// links to. What was chosen is kept in the settings file, and the next start
// tracks with it at once.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "commands/commands.hpp"
#include "common/cli_args.hpp"
#include "common/file_io.hpp"
#include "common/settings_file.hpp"
#include "input/stop_signals.hpp"
#include "outputs/page_server.hpp"
#include "platform/desktop.hpp"
#include "platform/files.hpp"
#include "platform/serial_port.hpp"
#include "platform/stop_signals.hpp"

namespace tavrix::tool {

// The page, built into the program from tools/outputs/start.html.
extern const char* const START_PAGE_HTML;

namespace {

constexpr const char* COMMAND = "start";
// What the page sets, under `live`'s option names ("calibration" is its
// first argument).
constexpr const char* PAGE_SETTINGS[] = {"device", "calibration", "opentrack", "out"};
constexpr std::size_t MAX_RECENT = 8;
// How often the main thread looks for the page's requests between stops.
constexpr auto REQUEST_POLL = std::chrono::milliseconds(50);

command_usage start_usage() {
    return {
        COMMAND,
        "[--no-browser] [--http [ADDR:]PORT]",
        "Serves the start page and opens it in the browser: choose the unit's port,\n"
        "its calibration record and the outputs (opentrack, a CSV), then start,\n"
        "recentre and stop tracking there. Tracking runs as `tavrix live` does, and\n"
        "calibration, started there too, as `tavrix calibrate` does; the page links to\n"
        "the page each serves. A relative path typed on the page is taken from the\n"
        "user's home folder.\n"
        "The choices are kept in the settings file (settings.toml in %APPDATA%\\tavrix\n"
        "on Windows, in $XDG_CONFIG_HOME/tavrix or ~/.config/tavrix elsewhere), and\n"
        "the next start tracks with them at once. A settings file that cannot be read\n"
        "is named with its line and left as it is. On Windows a double-click on\n"
        "tavrix.exe does this. Ctrl-C, or closing the window, ends it.\n"
        "Exit codes: 0 stopped, 1 runtime error (no settings folder, no port to serve on),\n"
        "2 usage error.",
        {
            {"no-browser", nullptr, "only print the page's address"},
            {"http", "[ADDR:]PORT", "where to serve the page (default 127.0.0.1 on a free port)"},
        },
        0,
        "start takes no file names",
    };
}

// True for a value the page may hand to `live`: text that no option
// parser can take for an option, and no control character.
bool plain_value(const std::string& value) {
    if (!value.empty() && value[0] == '-') {
        return false;
    }
    for (const char c : value) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

enum class request_kind { start, stop, recentre, calibrate };

// What runs on the thread: nothing, `live` or `calibrate`.
enum class run_kind { none, tracking, calibrating };

// Where calibration writes its new record: a name next to the old record
// that no file has yet, so no record is ever written over; the record's own
// name when there is none yet (calibration from nothing).
std::string new_record_path(const std::string& record) {
    if (platform::facts_of_path(record).kind == platform::file_kind::missing) {
        return record;
    }
    std::string stem = record;
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".cal") == 0) {
        stem.resize(stem.size() - 4);
    }
    std::string path = stem + "-new.cal";
    for (int n = 2; platform::facts_of_path(path).kind != platform::file_kind::missing; ++n) {
        path = stem + "-new-" + std::to_string(n) + ".cal";
    }
    return path;
}

struct page_request {
    request_kind kind;
    settings_file chosen;  // for start and calibrate
};

class start_session {
public:
    bool open_settings(std::string& error) {
        std::string folder;
        if (!platform::settings_folder(folder, error)) {
            return false;
        }
        settings_path_ = platform::join_path(folder, "settings.toml");
        recent_path_ = platform::join_path(folder, "recent-calibrations.txt");
        std::string why;
        if (!read_settings(settings_path_, settings_, why)) {
            settings_broken_ = true;
            problem_ = why + "\nThe settings file is left as it is: correct it, or delete it to start afresh.";
            warning(COMMAND, why + "; the file is left as it is");
        }
        read_recent();
        return true;
    }

    bool settings_complete() const {
        return !settings_broken_ && settings_.text("device") && settings_.text("calibration") &&
               (settings_.text("opentrack") || settings_.text("out"));
    }

    // The start page's own address, which is not a run's page.
    void set_own_page(const std::string& url) { own_page_ = url; }

    page_routes routes() {
        page_routes routes;
        routes.html = START_PAGE_HTML;
        routes.state = [this] { return state_json(); };
        routes.actions.push_back({"/start", [this](const std::string& body, std::string& reply) {
                                      return take_start(request_kind::start, body, reply);
                                  }});
        routes.actions.push_back({"/calibrate", [this](const std::string& body, std::string& reply) {
                                      return take_start(request_kind::calibrate, body, reply);
                                  }});
        routes.actions.push_back({"/stop", [this](const std::string&, std::string&) {
                                      return queue({request_kind::stop, {}});
                                  }});
        routes.actions.push_back({"/recentre", [this](const std::string&, std::string&) {
                                      return queue({request_kind::recentre, {}});
                                  }});
        return routes;
    }

    void start_saved() { queue({request_kind::start, settings_}); }

    // Serves the page's requests until a stop comes from outside.
    void run() {
        while (!stop_requested()) {
            sleep_unless_stopped(std::chrono::steady_clock::now() + REQUEST_POLL);
            if (stop_requested()) {
                break;
            }
            if (tracker_done_ && tracker_.joinable()) {
                tracker_.join();
                std::lock_guard<std::mutex> lock(mutex_);
                const char* what = running_ == run_kind::calibrating ? "calibration" : "tracking";
                running_ = run_kind::none;
                if (tracker_code_ != EXIT_OK) {
                    problem_ = std::string(what) + " stopped with exit code " + std::to_string(tracker_code_.load()) +
                               "; the tool's window says why";
                }
            }
            std::deque<page_request> taken;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                taken.swap(requests_);
            }
            for (page_request& request : taken) {
                handle(request);
            }
        }
        // The stop from outside ends tracking too.
        if (tracker_.joinable()) {
            tracker_.join();
        }
    }

private:
    int queue(page_request request) {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(std::move(request));
        return 202;
    }

    int take_start(request_kind kind, const std::string& body, std::string& reply) {
        const nlohmann::json given = nlohmann::json::parse(body, nullptr, false);
        if (!given.is_object()) {
            reply = nlohmann::json({{"problem", "the request is not a JSON object"}}).dump();
            return 400;
        }
        page_request request{kind, {}};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            request.chosen = settings_;
        }
        for (const char* name : PAGE_SETTINGS) {
            const auto value = given.find(name);
            if (value == given.end()) {
                continue;
            }
            if (!value->is_string() || !plain_value(value->get<std::string>())) {
                reply =
                    nlohmann::json({{"problem", std::string(name) + ": a value is text that does not start with '-' "
                                                                    "and holds no control characters"}})
                        .dump();
                return 400;
            }
            std::string text = value->get<std::string>();
            if (!resolve_from_home(name, text)) {
                reply = nlohmann::json({{"problem", std::string(name) + ": give the file's full path (" + text +
                                                        " is relative, and there is no home folder to take it from)"}})
                            .dump();
                return 400;
            }
            request.chosen.set_text(name, text);
        }
        return queue(std::move(request));
    }

    // A program started from the desktop works in its own folder, which the
    // user never meant: a relative file name typed on the page is taken from
    // the home folder instead. False when it is relative and there is none.
    static bool resolve_from_home(const std::string& name, std::string& value) {
        if ((name != "calibration" && name != "out") || value.empty() || platform::is_absolute_path(value)) {
            return true;
        }
        const std::string home = platform::home_folder();
        if (home.empty()) {
            return false;
        }
        value = platform::join_path(home, value);
        return true;
    }

    std::string state_json() {
        nlohmann::json ports = nlohmann::json::array();
        for (const platform::listed_port& port : platform::list_serial_ports()) {
            std::string label = port.path == port.device ? port.path : port.path + " (" + port.device + ")";
            if (!port.name.empty()) {
                label += ": " + port.name;
            }
            ports.push_back({{"path", port.path}, {"label", label}});
        }
        std::lock_guard<std::mutex> lock(mutex_);
        nlohmann::json chosen = nlohmann::json::object();
        for (const char* name : PAGE_SETTINGS) {
            chosen[name] = settings_.text(name).value_or("");
        }
        const std::string device = settings_.text("device").value_or("PORT");
        const std::string record = settings_.text("calibration").value_or("unit.cal");
        // A run's page, once it serves one (the last page begun before the
        // run is not its own).
        std::string run_page = last_served_page();
        if (running_ == run_kind::none || run_page == own_page_ || run_page == page_before_run_) {
            run_page.clear();
        }
        return nlohmann::json({{"tracking", running_ == run_kind::tracking},
                               {"calibrating", running_ == run_kind::calibrating},
                               {"run_page", run_page},
                               {"new_record", new_record_},
                               {"home", platform::home_folder()},
                               {"problem", problem_},
                               {"settings", chosen},
                               {"settings_file", settings_path_},
                               {"recent", recent_},
                               {"ports", ports},
                               {"calibrate_command", "tavrix calibrate --device " + device +
                                                         " --http 0 --out new-unit.cal \"" + record + "\""}})
            .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }

    void handle(page_request& request) {
        switch (request.kind) {
            case request_kind::stop:
                stop_tracking();
                return;
            case request_kind::recentre:
                if (running_ == run_kind::tracking) {
                    platform::request_recentre();
                }
                return;
            case request_kind::start:
                start_tracking(request.chosen);
                return;
            case request_kind::calibrate:
                start_calibrating(request.chosen);
                return;
        }
    }

    void stop_tracking() {
        if (!tracker_.joinable()) {
            return;
        }
        // The live loop ends on a stop request as it does on Ctrl-C; the
        // request is then forgotten, for this process goes on.
        platform::request_stop();
        tracker_.join();
        platform::clear_stop_request();
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = run_kind::none;
    }

    // Why these settings cannot track; empty when they can.
    static std::string cannot_track(const settings_file& chosen) {
        const auto calibration = chosen.text("calibration");
        if (!chosen.text("device") || !calibration || !(chosen.text("opentrack") || chosen.text("out"))) {
            return "choose the port, the calibration record and an output (opentrack or a CSV file)";
        }
        if (platform::facts_of_path(*calibration).kind == platform::file_kind::missing) {
            return "there is no calibration record at " + *calibration + " (give its full path)";
        }
        return {};
    }

    void start_tracking(const settings_file& chosen) {
        stop_tracking();
        std::string problem = cannot_track(chosen);
        if (!problem.empty()) {
            std::lock_guard<std::mutex> lock(mutex_);
            problem_ = problem;
            return;
        }
        if (settings_broken_) {
            problem = problem_;  // tracks all the same, and the file stays as it is
        } else if (std::string error; !save(chosen, error)) {
            problem = "cannot keep the settings: " + error;
        }
        const std::string device = *chosen.text("device");
        const std::string calibration = *chosen.text("calibration");
        // The live view is served too, on a free port, for the page to link to.
        std::vector<std::string> arguments = {calibration, "--device=" + device, "--http=0"};
        for (const char* name : {"opentrack", "out"}) {
            if (const auto value = chosen.text(name)) {
                arguments.push_back(std::string("--") + name + "=" + *value);
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            problem_ = problem;
            remember_recent(calibration);
        }
        launch(run_kind::tracking, run_live, std::move(arguments));
    }

    // Calibration on the chosen port: the record is refitted into a new file
    // beside it, or made from nothing under its name when there is none yet.
    void start_calibrating(const settings_file& chosen) {
        stop_tracking();
        const auto device = chosen.text("device");
        const auto record = chosen.text("calibration");
        std::lock_guard<std::mutex> lock(mutex_);
        if (!device || !record) {
            problem_ = "choose the port, and the calibration record to refit (or where to write a new one)";
            return;
        }
        new_record_ = new_record_path(*record);
        std::vector<std::string> arguments = {"--device=" + *device, "--http=0", "--out=" + new_record_};
        if (new_record_ != *record) {
            arguments.push_back(*record);
        }
        problem_.clear();
        launch_locked(run_kind::calibrating, run_calibrate, std::move(arguments));
    }

    using command_entry = int (*)(int, char**);

    void launch(run_kind kind, command_entry entry, std::vector<std::string> arguments) {
        std::lock_guard<std::mutex> lock(mutex_);
        launch_locked(kind, entry, std::move(arguments));
    }

    // Under the lock; nothing runs on the thread.
    void launch_locked(run_kind kind, command_entry entry, std::vector<std::string> arguments) {
        running_ = kind;
        page_before_run_ = last_served_page();
        arguments_ = std::move(arguments);
        tracker_done_ = false;
        tracker_ = std::thread([this, entry] {
            std::vector<char*> argv;
            for (std::string& word : arguments_) {
                argv.push_back(word.data());
            }
            argv.push_back(nullptr);
            tracker_code_ = entry(int(arguments_.size()), argv.data());
            tracker_done_ = true;
        });
    }

    bool save(const settings_file& chosen, std::string& error) {
        if (!write_settings(settings_path_, chosen, error)) {
            return false;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        settings_ = chosen;
        return true;
    }

    void read_recent() {
        std::vector<std::uint8_t> bytes;
        std::string ignored;
        if (platform::facts_of_path(recent_path_).kind == platform::file_kind::missing ||
            !read_file_bytes(recent_path_, bytes, ignored)) {
            return;
        }
        const std::string text(bytes.begin(), bytes.end());
        for (std::size_t start = 0; start < text.size() && recent_.size() < MAX_RECENT;) {
            std::size_t end = text.find('\n', start);
            end = end == std::string::npos ? text.size() : end;
            std::string line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            if (!line.empty() && plain_value(line)) {
                recent_.push_back(line);
            }
            start = end + 1;
        }
    }

    // Under the lock. The list is a convenience: failing to keep it is no error.
    void remember_recent(const std::string& path) {
        std::erase(recent_, path);
        recent_.insert(recent_.begin(), path);
        if (recent_.size() > MAX_RECENT) {
            recent_.resize(MAX_RECENT);
        }
        std::string text;
        for (const std::string& r : recent_) {
            text += r + "\n";
        }
        output_file file;
        std::string ignored;
        if (file.open(recent_path_, ignored) && std::fwrite(text.data(), 1, text.size(), file.get()) == text.size()) {
            file.close(ignored);
        }
    }

    std::mutex mutex_;  // guards what the page's thread reads and writes
    std::deque<page_request> requests_;
    settings_file settings_;
    bool settings_broken_ = false;
    std::string settings_path_;
    std::string recent_path_;
    std::vector<std::string> recent_;
    run_kind running_ = run_kind::none;
    std::string problem_;
    std::string own_page_;
    std::string page_before_run_;
    std::string new_record_;  // where the last calibration writes
    // The thread that runs `live` or `calibrate`, and what it was given.
    std::thread tracker_;
    std::vector<std::string> arguments_;
    std::atomic<bool> tracker_done_{false};
    std::atomic<int> tracker_code_{EXIT_OK};
};

int start(const command_usage& usage, const parsed_args& args) {
    std::string error;
    start_session session;
    if (!session.open_settings(error)) {
        return runtime_error(COMMAND, error);
    }
    page_server server;
    const std::string where = args.value_or("http", "0");
    std::string host;
    int port = 0;
    if (!parse_http_address(where, host, port)) {
        return usage_error(usage, "--http takes [ADDR:]PORT, not '" + where + "'");
    }
    if (!server.start(where, session.routes(), error)) {
        return runtime_error(COMMAND, error);
    }
    // Before the address is out: whoever reads it may stop us at once.
    install_stop_signals();
    session.set_own_page(server.url());
    std::fprintf(stderr, "tavrix start: the start page is at %s\n", server.url().c_str());
    if (!args.has("no-browser") && !platform::open_in_browser(server.url(), error)) {
        warning(COMMAND, error);
    }
    if (session.settings_complete()) {
        session.start_saved();
    }
    session.run();
    server.stop();
    return EXIT_OK;
}

}  // namespace

int run_start(int argc, char** argv) { return run_command(start_usage(), argc, argv, start); }

}  // namespace tavrix::tool
