// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "outputs/page_server.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/span_body.hpp>
#include <boost/beast/http/write.hpp>
#include <chrono>
#include <cstdio>
#include <list>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "common/net_address.hpp"
#include "outputs/page_request_head.hpp"
#include "platform/sockets.hpp"

namespace tavrix::tool {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// A whole request, from its first byte (or the end of the last answer on a
// kept-alive connection) to its last: a client that trickles is let go.
constexpr auto REQUEST_DEADLINE = std::chrono::seconds(5);
// A whole answer, or one event: a browser that stops reading is let go.
constexpr auto ANSWER_DEADLINE = std::chrono::seconds(5);
// After a refusal the answer is sent and sending shut; the connection is
// closed this much later, so that the client reads the answer rather than a
// reset, and nothing more is read from it meanwhile.
constexpr auto REFUSAL_LINGER = std::chrono::milliseconds(500);
// Connections with a request under way or kept alive; the newest always gets
// served, the oldest is let go. Each holds at most the head's limit.
constexpr std::size_t MAX_CONNECTIONS = 64;
// Event streams stay open for as long as the page does: a budget of their own.
constexpr int MAX_EVENT_STREAMS = 4;
// A browser needs no more than this; the records come at 160 a second.
constexpr auto EVENT_GAP = std::chrono::milliseconds(20);
// A comment line this often finds event streams whose browser has gone.
constexpr auto EVENT_KEEPALIVE = std::chrono::seconds(1);
// Where the page as written says the run's key goes.
constexpr std::string_view KEY_MARKER = "@TAVRIX_PAGE_KEY@";

std::string new_page_key() {
    std::random_device source;
    std::string key;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(source()));
        key += part;
    }
    return key;
}

}  // namespace

// A connection to the page's server; a named namespace, as the server's state
// holds them.
namespace page_server_detail {
class connection;
}  // namespace page_server_detail

struct page_server::state {
    page_routes routes;
    page_guard guard;
    std::string page;                                               // the html with this run's key
    std::list<std::weak_ptr<page_server_detail::connection>> open;  // request connections, oldest first
    int event_streams = 0;
    // Last among the members the connections touch: destroying it destroys
    // the connections still pending, which count themselves out above.
    net::io_context io{1};
    tcp::acceptor acceptor{io};
    net::steady_timer accept_pause{io};
    std::thread thread;

    void accept();
    void admit(tcp::socket socket);
    void forget(const page_server_detail::connection* which);
};

namespace page_server_detail {

class connection : public std::enable_shared_from_this<connection> {
public:
    connection(tcp::socket socket, page_server::state& server)
        : stream_(std::move(socket)), timer_(stream_.get_executor()), server_(server) {}
    ~connection() {
        if (streaming_) {
            --server_.event_streams;
        }
    }

    void start() { read_request(); }

    // Let go to make room for a newer connection.
    void drop() {
        beast::error_code ignored;
        stream_.socket().close(ignored);
        timer_.cancel();
    }

private:
    void read_request() {
        parser_.emplace();
        limit_request_parser(*parser_);
        stream_.expires_after(REQUEST_DEADLINE);
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code error, std::size_t) { self->on_head(error); });
    }

    void on_head(beast::error_code error) {
        if (error) {
            return refuse(judge_read_error(error));
        }
        verdict_ = judge_request_head(*parser_, server_.guard);
        if (verdict_.route == page_route::refused) {
            return refuse(verdict_);
        }
        if (!parser_->is_done()) {
            // A body within the limit, for an action that was allowed.
            http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code e, std::size_t) {
                if (e) {
                    return self->refuse(judge_read_error(e));
                }
                self->answer();
            });
            return;
        }
        answer();
    }

    void answer() {
        const bool keep_alive = parser_->get().keep_alive();
        const page_routes& routes = server_.routes;
        switch (verdict_.route) {
            case page_route::page:
                return send(200, "text/html; charset=utf-8", server_.page, keep_alive);
            case page_route::script:
                return send(200, "application/javascript", routes.script, keep_alive);
            case page_route::state:
                body_ = routes.state();
                return send(200, "application/json", body_, keep_alive);
            case page_route::action: {
                body_.clear();
                const int status = routes.actions[verdict_.action].act(parser_->get().body(), body_);
                return send(status, body_.empty() ? nullptr : "application/json", body_, keep_alive);
            }
            case page_route::events:
                return start_events();
            case page_route::refused:
                break;
        }
        refuse(verdict_);
    }

    void refuse(const page_verdict& verdict) {
        if (verdict.status == 0) {
            return close_now();
        }
        send(verdict.status, "text/plain; charset=utf-8", verdict.why, false);
    }

    void send(int status, const char* type, std::string_view body, bool keep_alive) {
        response_ = {};
        response_.version(11);
        response_.result(static_cast<unsigned>(status));
        response_.set(http::field::cache_control, "no-store");
        response_.set("X-Content-Type-Options", "nosniff");
        response_.set("X-Frame-Options", "DENY");
        if (type != nullptr) {
            response_.set(http::field::content_type, type);
        }
        if (status == 503) {
            response_.set(http::field::retry_after, "2");
        }
        response_.body() = http::span_body<const char>::value_type(body.data(), body.size());
        response_.keep_alive(keep_alive);
        response_.prepare_payload();
        stream_.expires_after(ANSWER_DEADLINE);
        http::async_write(stream_, response_,
                          [self = shared_from_this(), keep_alive](beast::error_code error, std::size_t) {
                              if (error) {
                                  return self->close_now();
                              }
                              if (keep_alive) {
                                  return self->read_request();
                              }
                              self->close_after_answer();
                          });
    }

    void close_after_answer() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        timer_.expires_after(REFUSAL_LINGER);
        timer_.async_wait([self = shared_from_this()](beast::error_code) { self->close_now(); });
    }

    void close_now() {
        beast::error_code ignored;
        stream_.socket().close(ignored);
    }

    void start_events() {
        if (server_.event_streams >= MAX_EVENT_STREAMS) {
            return refuse({page_route::refused, 503, "too many live views open; close one\n"});
        }
        ++server_.event_streams;
        streaming_ = true;
        // Out of the request connections: a stream is never let go for a newer one.
        server_.forget(this);
        out_ =
            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
            "X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n";
        write_event();
    }

    void write_event() {
        stream_.expires_after(ANSWER_DEADLINE);
        net::async_write(stream_, net::buffer(out_), [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error) {
                return self->close_now();
            }
            self->last_write_ = std::chrono::steady_clock::now();
            self->wait_for_event();
        });
    }

    void wait_for_event() {
        timer_.expires_after(EVENT_GAP);
        timer_.async_wait([self = shared_from_this()](beast::error_code error) {
            if (!error && self->stream_.socket().is_open()) {
                self->next_event();
            }
        });
    }

    void next_event() {
        std::string json;
        if (server_.routes.next_event(sequence_, json)) {
            out_ = "data: " + json + "\n\n";
            return write_event();
        }
        if (std::chrono::steady_clock::now() - last_write_ >= EVENT_KEEPALIVE) {
            out_ = ": still here\n\n";
            return write_event();
        }
        wait_for_event();
    }

    beast::tcp_stream stream_;
    net::steady_timer timer_;
    page_server::state& server_;
    // Bounded: the parser stops at the head's limit, the buffer a little after.
    beast::flat_buffer buffer_{MAX_REQUEST_HEAD_BYTES + MAX_REQUEST_BODY_BYTES + 1024};
    std::optional<page_request_parser> parser_;
    page_verdict verdict_;
    http::response<http::span_body<const char>> response_;
    std::string body_;
    // Event streams only.
    bool streaming_ = false;
    std::string out_;
    std::uint64_t sequence_ = 0;
    std::chrono::steady_clock::time_point last_write_;
};

}  // namespace page_server_detail

void page_server::state::accept() {
    acceptor.async_accept([this](beast::error_code error, tcp::socket socket) {
        if (!error) {
            admit(std::move(socket));
            return accept();
        }
        // Nothing closes the acceptor but the server's end, after which no
        // handler runs, so every failure is tried again: a client gone before
        // it was taken can come back as "aborted" on Windows, and an accept
        // not asked again would leave the page unanswered for the rest of the
        // run. Out of descriptors, say: try again shortly rather than spin.
        accept_pause.expires_after(std::chrono::milliseconds(50));
        accept_pause.async_wait([this](beast::error_code e) {
            if (!e) {
                accept();
            }
        });
    });
}

void page_server::state::admit(tcp::socket socket) {
    open.remove_if([](const std::weak_ptr<page_server_detail::connection>& c) { return c.expired(); });
    while (open.size() >= MAX_CONNECTIONS) {
        if (auto oldest = open.front().lock()) {
            oldest->drop();
        }
        open.pop_front();
    }
    auto fresh = std::make_shared<page_server_detail::connection>(std::move(socket), *this);
    open.push_back(fresh);
    fresh->start();
}

void page_server::state::forget(const page_server_detail::connection* which) {
    open.remove_if([which](const std::weak_ptr<page_server_detail::connection>& c) {
        const auto alive = c.lock();
        return !alive || alive.get() == which;
    });
}

bool parse_http_address(const std::string& where, std::string& host, int& port) {
    host = "127.0.0.1";
    port = 0;
    const bool has_host = where.find(':') != std::string::npos;
    return has_host ? split_host_port(where, 0, true, host, port)
                    : split_host_port("127.0.0.1:" + where, 0, true, host, port);
}

bool read_http_option(const parsed_args& args, std::string& where, std::string& error) {
    if (!args.has("http")) {
        return true;
    }
    const std::string given = args.value_or("http", "");
    std::string host;
    int port = 0;
    if (!parse_http_address(given, host, port)) {
        error = "--http takes [ADDR:]PORT with a port of 0 to 65535, not '" + given + "'";
        return false;
    }
    where = given;
    return true;
}

namespace {
std::mutex last_page_mutex;
std::string last_page;
}  // namespace

std::string last_served_page() {
    std::lock_guard<std::mutex> lock(last_page_mutex);
    return last_page;
}

page_server::page_server() = default;

page_server::~page_server() { stop(); }

bool page_server::start(const std::string& where, page_routes routes, std::string& error) {
    std::string host;
    int port = 0;
    if (!parse_http_address(where, host, port)) {
        error = "--http takes [ADDR:]PORT, not '" + where + "'";
        return false;
    }
    if (const std::string why = platform::bind_problem(host, port); !why.empty()) {
        error = "cannot serve the page on " + where + ": " + why;
        return false;
    }
    auto s = std::make_unique<state>();
    s->guard.served_host = host;
    s->guard.key = new_page_key();
    for (const page_action& action : routes.actions) {
        s->guard.action_paths.push_back(action.path);
    }
    s->guard.has_script = !routes.script.empty();
    s->guard.has_events = static_cast<bool>(routes.next_event);
    s->page = routes.html;
    const std::size_t marker = s->page.find(KEY_MARKER);
    if (marker == std::string::npos) {
        error = "the page has no place for its key";
        return false;
    }
    s->page.replace(marker, KEY_MARKER.size(), s->guard.key);
    s->routes = std::move(routes);

    beast::error_code failed;
    const tcp::endpoint endpoint(net::ip::make_address(host, failed), static_cast<unsigned short>(port));
    if (!failed) {
        s->acceptor.open(endpoint.protocol(), failed);
    }
    if (!failed) {
        // SO_REUSEADDR where it keeps a port this server's alone, the
        // exclusive use where it would not (Windows).
        platform::keep_port_exclusive(platform::socket_handle(s->acceptor.native_handle()));
        s->acceptor.bind(endpoint, failed);
        if (failed) {
            error = port == 0 ? "cannot serve the page on " + host + ": no free port"
                              : "cannot serve the page on " + where + ": the port is taken";
            return false;
        }
        s->acceptor.listen(net::socket_base::max_listen_connections, failed);
    }
    if (failed) {
        error = "cannot serve the page on " + where + ": " + failed.message();
        return false;
    }
    port = s->acceptor.local_endpoint().port();
    const bool v6 = host.find(':') != std::string::npos;
    url_ = "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/";
    {
        std::lock_guard<std::mutex> lock(last_page_mutex);
        last_page = url_;
    }

    s->accept();
    state* running = s.get();
    s->thread = std::thread([running] { running->io.run(); });
    state_ = std::move(s);
    return true;
}

void page_server::stop() {
    if (!state_) {
        return;
    }
    // Nothing on the server's thread ever blocks: it returns at once, and the
    // connections go with the io_context.
    state_->io.stop();
    if (state_->thread.joinable()) {
        state_->thread.join();
    }
    state_.reset();
}

}  // namespace tavrix::tool
