// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "realtime/start_session.hpp"

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "common/cli_args.hpp"
#include "common/settings_file.hpp"
#include "input/stop_signals.hpp"
#include "platform/desktop.hpp"
#include "platform/files.hpp"
#include "platform/serial_port.hpp"
#include "platform/stop_signals.hpp"
#include "realtime/recent_records.hpp"
#include "realtime/start_choices.hpp"

namespace tavrix::tool {

// The page, built into the program from tools/outputs/start.html.
extern const char* const START_PAGE_HTML;

namespace {

// How often the main thread looks for the page's requests between stops.
constexpr auto REQUEST_POLL = std::chrono::milliseconds(50);

}  // namespace

// What the page asks of the session; a named namespace, as the session's
// state holds it.
namespace start_session_detail {

// Start and calibrate carry the page's settings; stop and recentre carry none.
enum class request_kind { start, stop, recentre, calibrate };

// What runs on the thread: nothing, `live` or `calibrate`.
enum class run_kind { none, tracking, calibrating };

// Built on the page server's thread by the route callbacks and handled on the main thread by run.
struct page_request {
    request_kind kind;
    settings_file chosen;  // for start and calibrate
};

}  // namespace start_session_detail

// Shared by the page server's thread (the route callbacks and state_json) and the main thread
// (run); mutex_ guards the queue and every field the page reads. The run's thread touches only
// arguments_, tracker_done_ and tracker_code_.
class start_session::state {
    using request_kind = start_session_detail::request_kind;
    using run_kind = start_session_detail::run_kind;
    using page_request = start_session_detail::page_request;

public:
    explicit state(start_entries entries) : entries_(entries) {}

    // Both paths are set even when the settings cannot be read, so the recent list is still
    // loaded. A read failure sets settings_broken_, which makes settings_complete false and keeps
    // start_tracking from saving over the file. The result is false only when there is no settings
    // folder.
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
            warning("start", why + "; the file is left as it is");
        }
        recent_ = read_recent_records(recent_path_);
        return true;
    }

    // Requires a port, a record, and opentrack or a CSV output. Unlike cannot_track, it does not
    // check that the record file exists.
    bool settings_complete() const {
        return !settings_broken_ && settings_.text("device") && settings_.text("calibration") &&
               (settings_.text("opentrack") || settings_.text("out"));
    }

    // The start page's own address, which is not a run's page.
    void set_own_page(const std::string& url) { own_page_ = url; }

    // The callbacks capture this, so the routes must not outlive the state. Each action only
    // queues its request and answers 202, which means the request was taken, not carried out.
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

    // Queues the saved settings as they are, with no page values merged in.
    void start_saved() { queue({request_kind::start, settings_}); }

    // Serves the page's requests until a stop comes from outside.
    void run() {
        // Requests are checked every REQUEST_POLL, and sleep_unless_stopped wakes early on a stop
        // from outside.
        while (!stop_requested()) {
            sleep_unless_stopped(std::chrono::steady_clock::now() + REQUEST_POLL);
            if (stop_requested()) {
                break;
            }
            // The run's thread sets tracker_done_ as its last step, so this join returns promptly.
            // A nonzero exit code is left in problem_ for the page.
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
            // The whole queue is swapped out under the lock, so handle, and the joins it may do,
            // run with the lock free for the page's thread.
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
            // Joined before the state can be destroyed, since destroying a joinable std::thread
            // calls std::terminate.
            tracker_.join();
        }
    }

private:
    // Always answers 202 Accepted; failures are reported later through problem_.
    int queue(page_request request) {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(std::move(request));
        return 202;
    }

    // Starts from a copy of the saved settings taken under the lock and overwrites only the
    // PAGE_SETTINGS keys the body holds. A request naming just the port therefore keeps the saved
    // record and outputs. One bad value refuses the whole request with 400, and nothing is queued.
    int take_start(request_kind kind, const std::string& body, std::string& reply) {
        // With exceptions off, malformed JSON parses to a discarded value that is_object rejects,
        // so a bad body gets 400 rather than throwing.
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
            // Resolved before it is set, so a relative file name typed on the page is kept under
            // the home folder.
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

    // The serial ports are listed before the lock is taken, so the port scan does not hold up the
    // main thread. A label shows the device in parentheses only when it differs from the path,
    // then ": name" when there is one. The calibrate command falls back to "PORT" and "unit.cal"
    // when nothing is chosen.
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
        // The run page is cleared when nothing runs, or when the last page served is the start
        // page itself or the page that was last before the run began. The page thus links only to
        // a page the run has opened.
        if (running_ == run_kind::none || run_page == own_page_ || run_page == page_before_run_) {
            run_page.clear();
        }
        // dump(-1) gives compact JSON. The replace handler substitutes invalid UTF-8, for example
        // in a path or port name, instead of throwing.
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

    // Runs on the main thread only. Recentre is passed on only while tracking, never during
    // calibration.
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

    // Clearing comes only after the join. Cleared earlier, the run could miss the request; left
    // set, run's loop would take it for a stop from outside and end the whole session.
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

    // Any run is stopped first, so a refused start leaves nothing running. With broken settings
    // nothing is saved and their problem stays shown while tracking still starts. A failed save is
    // likewise shown, and tracking starts anyway.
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
        // cannot_track has already required a device and a calibration record, so both
        // dereferences have a value.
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
            // Only a record that tracking starts with goes on the recent list; calibration adds
            // none.
            remember_recent_record(recent_, calibration, recent_path_);
        }
        launch(run_kind::tracking, entries_.tracking, std::move(arguments));
    }

    // Calibration on the chosen port: the record is refitted into a new file
    // beside it, or made from nothing under its name when there is none yet.
    void start_calibrating(const settings_file& chosen) {
        // Unlike start, this neither saves the settings nor requires the record to exist, since a
        // missing record means calibration from nothing.
        stop_tracking();
        const auto device = chosen.text("device");
        const auto record = chosen.text("calibration");
        std::lock_guard<std::mutex> lock(mutex_);
        if (!device || !record) {
            problem_ = "choose the port, and the calibration record to refit (or where to write a new one)";
            return;
        }
        // new_record_path returns the record's own name when no file is there, so the old record
        // is passed for refitting only when it exists. For example, an existing unit.cal gives
        // --out=unit-new.cal followed by unit.cal.
        new_record_ = new_record_path(*record);
        std::vector<std::string> arguments = {"--device=" + *device, "--http=0", "--out=" + new_record_};
        if (new_record_ != *record) {
            arguments.push_back(*record);
        }
        problem_.clear();
        launch_locked(run_kind::calibrating, entries_.calibrating, std::move(arguments));
    }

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
            // argc counts the arguments without a program name, as command_entry expects. argv
            // ends with a null pointer as a command line's does, and its pointers stay valid while
            // arguments_ is left alone.
            tracker_code_ = entry(int(arguments_.size()), argv.data());
            tracker_done_ = true;
        });
    }

    // The file is written first, and settings_ changes only when the write succeeds, so the page
    // never shows settings that were not kept.
    bool save(const settings_file& chosen, std::string& error) {
        if (!write_settings(settings_path_, chosen, error)) {
            return false;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        settings_ = chosen;
        return true;
    }

    const start_entries entries_;
    std::mutex mutex_;  // guards what the page's thread reads and writes
    std::deque<page_request> requests_;
    settings_file settings_;
    bool settings_broken_ = false;
    std::string settings_path_;
    std::string recent_path_;
    std::vector<std::string> recent_;
    // Read by the page's thread under the lock and written by the main thread under it.
    run_kind running_ = run_kind::none;
    // Empty when there is nothing to report; otherwise shown on the page until the next start,
    // calibration or failed run replaces it.
    std::string problem_;
    std::string own_page_;
    // The last page served when a run was launched, so that the page is not mistaken for the run's
    // own.
    std::string page_before_run_;
    std::string new_record_;  // where the last calibration writes
    // The thread that runs `live` or `calibrate`, and what it was given.
    std::thread tracker_;
    std::vector<std::string> arguments_;
    // Atomic because the run's thread writes it while the main thread reads it without the lock.
    std::atomic<bool> tracker_done_{false};
    std::atomic<int> tracker_code_{EXIT_OK};
};

// The state lives behind a pointer, so the header needs neither threads nor the settings types.
start_session::start_session(start_entries entries) : state_(std::make_unique<state>(entries)) {}

start_session::~start_session() = default;

bool start_session::open_settings(std::string& error) { return state_->open_settings(error); }

bool start_session::settings_complete() const { return state_->settings_complete(); }

void start_session::set_own_page(const std::string& url) { state_->set_own_page(url); }

page_routes start_session::routes() { return state_->routes(); }

void start_session::start_saved() { state_->start_saved(); }

void start_session::run() { state_->run(); }

}  // namespace tavrix::tool
