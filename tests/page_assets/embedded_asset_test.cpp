// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "outputs/embedded_asset.hpp"

#include <gtest/gtest.h>
#include <fstream>
#include <iterator>
#include <string>

namespace tavrix::tool {
namespace {

// The program serves the very bytes the package installed, and the notice
// its licence asks for travels with them.
TEST(EmbeddedAsset, ThreeJsIsThePackagesFileWithItsNotice) {
    std::ifstream in(TAVRIX_THREE_JS_FILE, std::ios::binary);
    ASSERT_TRUE(in) << TAVRIX_THREE_JS_FILE;
    const std::string installed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(THREE_MIN_JS.size, installed.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(THREE_MIN_JS.data), THREE_MIN_JS.size), installed);
    EXPECT_STREQ(THREE_MIN_JS.content_type, "application/javascript");

    const std::string notice = THREE_MIN_JS.notice;
    for (const char* part : {"three.js", "Copyright ", "three.js authors", "Licence: Expat",
                             "Permission is hereby granted, free of charge",
                             "The above copyright notice and this permission notice shall be included",
                             "OTHER DEALINGS IN THE SOFTWARE."}) {
        EXPECT_NE(notice.find(part), std::string::npos) << part << "\n" << notice;
    }
    // Paragraphs stay apart; nothing of the package's other files' licences.
    EXPECT_NE(notice.find("subject to\nthe following conditions:\n\nThe above"), std::string::npos) << notice;
    EXPECT_EQ(notice.find("Apache"), std::string::npos) << notice;
}

}  // namespace
}  // namespace tavrix::tool
