// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "outputs/page_request.hpp"

#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/beast/http/error.hpp>
#include <cctype>

#include "outputs/page_request_head.hpp"

namespace tavrix::tool {

namespace http = boost::beast::http;

namespace {

std::string_view view_of(boost::beast::string_view text) { return {text.data(), text.size()}; }

std::string lowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// The host of a Host header: "name:port", "[v6]:port" or a bare name.
std::string_view host_of(std::string_view header) {
    if (!header.empty() && header[0] == '[') {
        const std::size_t close = header.find(']');
        return close == std::string_view::npos ? header : header.substr(1, close - 1);
    }
    return header.substr(0, header.find(':'));
}

bool is_ip_literal(const std::string& host) {
    boost::system::error_code error;
    boost::asio::ip::make_address(host, error);
    return !error;
}

bool is_wildcard(const std::string& host) { return host == "0.0.0.0" || host == "::"; }

// Equal keys, compared in a time that does not tell how much of a guess was right.
bool same_key(std::string_view given, const std::string& key) {
    if (key.empty() || given.size() != key.size()) {
        return false;
    }
    unsigned char differ = 0;
    for (std::size_t i = 0; i < key.size(); ++i) {
        differ |= static_cast<unsigned char>(given[i] ^ key[i]);
    }
    return differ == 0;
}

// A browser says where a request comes from; another program says nothing,
// and needs the key all the same. A page of another origin that got a request
// past the key (it cannot read the page) is still refused here.
bool from_the_page_itself(const http::request<http::string_body>& request) {
    if (request.count("Sec-Fetch-Site") > 1 || request.count(http::field::origin) > 1) {
        return false;
    }
    if (request.count("Sec-Fetch-Site") == 1 && view_of(request["Sec-Fetch-Site"]) != "same-origin") {
        return false;
    }
    if (request.count(http::field::origin) == 1) {
        const std::string expected = "http://" + lowercase(view_of(request[http::field::host]));
        return lowercase(view_of(request[http::field::origin])) == expected;
    }
    return true;
}

constexpr page_verdict refused(int status, const char* why) { return {page_route::refused, status, why}; }

}  // namespace

bool host_allowed(std::string_view header, const std::string& served_host) {
    const std::string host = lowercase(host_of(header));
    if (host == "localhost" || host == "localhost." || host == "127.0.0.1" || host == "::1") {
        return true;
    }
    // A name other than the loopback's could be any site's, pointed here by
    // its DNS: only the address itself is this server's for sure.
    if (!is_ip_literal(host)) {
        return host == served_host;
    }
    return host == served_host || is_wildcard(served_host);
}

void limit_request_parser(page_request_parser& parser) {
    parser.header_limit(std::uint32_t(MAX_REQUEST_HEAD_BYTES));
    parser.body_limit(std::uint64_t(MAX_REQUEST_BODY_BYTES));
}

page_verdict judge_request_head(const page_request_parser& parser, const page_guard& guard) {
    const auto& request = parser.get();
    if (request.target().size() > MAX_REQUEST_LINE_BYTES) {
        return refused(414, "the request line is longer than 8 KB\n");
    }
    for (const auto& field : request) {
        if (field.name_string().size() + 2 + field.value().size() > MAX_REQUEST_LINE_BYTES) {
            return refused(431, "a header is longer than 8 KB\n");
        }
    }
    if (request.count(http::field::host) != 1 ||
        !host_allowed(view_of(request[http::field::host]), guard.served_host)) {
        return refused(403, "this page answers to its own address and the loopback names only\n");
    }
    // No page sends a chunked body; a length is known before any body is read.
    if (parser.chunked() || request.count(http::field::transfer_encoding) != 0) {
        return refused(501, "no request here has a chunked body\n");
    }
    const std::uint64_t body = parser.content_length() ? *parser.content_length() : 0;
    std::string_view path = view_of(request.target());
    path = path.substr(0, path.find('?'));
    const auto action = std::find(guard.action_paths.begin(), guard.action_paths.end(), path);
    if (request.method() == http::verb::post && action != guard.action_paths.end()) {
        if (body > MAX_REQUEST_BODY_BYTES) {
            return refused(413, "no action here has a body larger than 1 KB\n");
        }
        if (!from_the_page_itself(request) || request.count("X-Tavrix-Key") != 1 ||
            !same_key(view_of(request["X-Tavrix-Key"]), guard.key)) {
            return refused(403, "actions are taken for the tool's own page only\n");
        }
        return {page_route::action, 200, "", std::size_t(action - guard.action_paths.begin())};
    }
    if (request.method() != http::verb::get) {
        return refused(405, "the pages are read with GET; only their own actions are posted\n");
    }
    if (body > 0) {
        return refused(413, "a GET here has no body\n");
    }
    if (path == "/") {
        return {page_route::page, 200, ""};
    }
    if (path == "/state") {
        return {page_route::state, 200, ""};
    }
    if (guard.has_script && path == "/three.min.js") {
        return {page_route::script, 200, ""};
    }
    if (guard.has_events && path == "/events") {
        return {page_route::events, 200, ""};
    }
    return refused(404, "no such page\n");
}

page_verdict judge_read_error(const boost::system::error_code& error) {
    if (error == http::error::header_limit || error == http::error::buffer_overflow) {
        return refused(431, "the request's head is larger than 64 KB\n");
    }
    if (error == http::error::body_limit) {
        return refused(413, "no action here has a body larger than 1 KB\n");
    }
    if (error.category() == boost::system::error_code(http::error::bad_target).category() &&
        error != http::error::end_of_stream && error != http::error::partial_message &&
        error != http::error::need_more) {
        return refused(400, "not an HTTP request\n");
    }
    // The client went, or took too long: there is no one to answer.
    return refused(0, "");
}

page_verdict judge_request_bytes(std::string_view bytes, const page_guard& guard) {
    page_request_parser parser;
    limit_request_parser(parser);
    parser.eager(false);
    if (bytes.empty()) {
        return refused(0, "");
    }
    boost::system::error_code error;
    parser.put(boost::asio::buffer(bytes.data(), bytes.size()), error);
    if (error || !parser.is_header_done()) {
        return judge_read_error(error ? error : http::error::need_more);
    }
    return judge_request_head(parser, guard);
}

}  // namespace tavrix::tool
