// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Files the live page loads besides itself, built into the program so that
// the page needs nothing from the system it runs on (tavrix_embed_asset in
// cmake/EmbedAsset.cmake turns each into a generated source).
#pragma once

#include <cstddef>

namespace tavrix::tool {

struct embedded_asset {
    const char* content_type;
    const unsigned char* data;
    std::size_t size;
    // What its licence asks to go with every copy: its name, its copyright
    // and the licence's text.
    const char* notice;
};

// three.js, the page's 3-D drawing, from Debian's libjs-three.
extern const embedded_asset THREE_MIN_JS;

}  // namespace tavrix::tool
