// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The few JSON values the pages' state is written with by hand: it is made
// several times a second on the records' thread, so it is plain text built
// in place rather than a document tree.
#pragma once

#include <string>

namespace tavrix::tool {

// `text` as a JSON string literal, quotes included; control bytes escaped.
std::string json_string(const std::string& text);

// A number with `decimals` places; JSON has no NaN or infinity, so a
// non-finite number is null.
std::string json_number(double value, int decimals);

}  // namespace tavrix::tool
