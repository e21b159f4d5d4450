// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "platform/input_stream.hpp"

#include <gtest/gtest.h>
#include <chrono>
#include <string>

#include "platform/files.hpp"

namespace tavrix::platform {
namespace {

// A recording that is still being written: what is there is read, the end
// of what is there is no end, and what is added later arrives.
TEST(InputStream, FollowsAFileAsItGrows) {
    std::string folder, error;
    ASSERT_TRUE(create_temporary_folder("tavrix-input-", folder, error)) << error;
    const std::string path = join_path(folder, "growing.raw");
    std::FILE* writer = open_file(path, "wb");
    ASSERT_NE(writer, nullptr);
    std::fputs("\x0a\x0d\x1a", writer);
    std::fflush(writer);
    {
        input_stream stream;
        ASSERT_EQ(stream.open(path, 50, error), input_open_status::opened) << error;
        std::uint8_t buffer[16];
        EXPECT_EQ(stream.read(buffer, sizeof buffer, error), 3) << error;
        EXPECT_EQ(stream.read(buffer, sizeof buffer, error), 0) << error;
        EXPECT_FALSE(stream.ended());
        std::fputs("\xff\x11", writer);
        std::fflush(writer);
        long got = 0;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (got == 0 && std::chrono::steady_clock::now() < give_up) {
            got = stream.read(buffer, sizeof buffer, error);
        }
        ASSERT_EQ(got, 2) << error;
        EXPECT_EQ(buffer[0], 0xff);
        EXPECT_EQ(buffer[1], 0x11);
    }
    std::fclose(writer);

    input_stream missing;
    EXPECT_EQ(missing.open(join_path(folder, "not-yet.raw"), 50, error), input_open_status::absent);
    EXPECT_NE(error.find("not-yet.raw"), std::string::npos) << error;
    remove_folder_tree(folder);
}

}  // namespace
}  // namespace tavrix::platform
