// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include <gtest/gtest.h>

#include "api/library.hpp"

TEST(Library, VersionText) {
    char buffer[8] = {};
    EXPECT_EQ(tavrix::library_version(buffer), 5);
    EXPECT_STREQ(buffer, "1.02");
}
