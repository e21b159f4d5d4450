// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The page server's judgement of a request, from raw bytes through the
// parser with the server's limits to the route: whatever arrives, nothing
// crashes, nothing reads out of bounds, an action is allowed only with the
// run's key under one of the server's own names, and every refusal has an
// answer or none at all.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "outputs/page_request.hpp"

namespace {

using tavrix::tool::page_guard;
using tavrix::tool::page_route;

page_guard guard_for(const char* host) {
    page_guard guard;
    guard.served_host = host;
    guard.key = "0123456789abcdef0123456789abcdef";
    guard.action_paths = {"/zero"};
    guard.has_script = true;
    guard.has_events = true;
    return guard;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const page_guard guards[] = {guard_for("127.0.0.1"), guard_for("0.0.0.0"), guard_for("::1")};
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const page_guard& guard : guards) {
        const auto verdict = tavrix::tool::judge_request_bytes(bytes, guard);
        if (verdict.route == page_route::action && bytes.find(guard.key) == std::string_view::npos) {
            __builtin_trap();
        }
        if (verdict.route == page_route::refused && verdict.status != 0 &&
            (verdict.status < 400 || verdict.status > 599 || verdict.why[0] == '\0')) {
            __builtin_trap();
        }
    }
    return 0;
}
