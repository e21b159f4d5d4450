// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The page server's request parser, shared by the server and by the
// judgement of raw bytes: one place sets its limits.
#pragma once

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include "outputs/page_request.hpp"

namespace tavrix::tool {

using page_request_parser = boost::beast::http::request_parser<boost::beast::http::string_body>;

// The head and body limits, set before the first byte is parsed.
void limit_request_parser(page_request_parser& parser);
// What a whole head, parsed within the limits, gets.
page_verdict judge_request_head(const page_request_parser& parser, const page_guard& guard);
// What a request that could not be read gets (status 0: no answer, only the close).
page_verdict judge_read_error(const boost::system::error_code& error);

}  // namespace tavrix::tool
