// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The files the start page names for a user: calibration never writes over a
// record that is there, and the list of recent records survives an editor's
// line ends and refuses lines no run may be handed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "realtime/recent_records.hpp"
#include "realtime/start_choices.hpp"

namespace {

using tavrix::platform::join_path;
using tavrix::tool::MAX_RECENT;

class StartRecords : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(tavrix::platform::create_temporary_folder("tavrix-start-", folder_, error)) << error;
    }
    void TearDown() override { tavrix::platform::remove_folder_tree(folder_); }

    std::string touch(const std::string& name, const std::string& text = "") const {
        const std::string path = join_path(folder_, name);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr) << path;
        if (file != nullptr) {
            std::fwrite(text.data(), 1, text.size(), file);
            std::fclose(file);
        }
        return path;
    }

    std::string folder_;
};

TEST_F(StartRecords, ANewRecordNeverReplacesAFileThatIsThere) {
    const std::string record = join_path(folder_, "unit.cal");
    // No record yet: calibration from nothing writes it under its own name.
    EXPECT_EQ(tavrix::tool::new_record_path(record), record);
    touch("unit.cal");
    EXPECT_EQ(tavrix::tool::new_record_path(record), join_path(folder_, "unit-new.cal"));
    touch("unit-new.cal");
    touch("unit-new-2.cal");
    EXPECT_EQ(tavrix::tool::new_record_path(record), join_path(folder_, "unit-new-3.cal"));
    // A record named otherwise keeps its whole name as the stem.
    touch("head");
    EXPECT_EQ(tavrix::tool::new_record_path(join_path(folder_, "head")), join_path(folder_, "head-new.cal"));
}

TEST_F(StartRecords, TheRecentListReadsBackNewestFirstWithoutWhatNoRunMayTake) {
    const std::string path = touch("recent.txt", "/a.cal\r\n\r\n--out=x\r\n/b\x01.cal\n/c.cal");
    EXPECT_EQ(tavrix::tool::read_recent_records(path), (std::vector<std::string>{"/a.cal", "/c.cal"}));
    EXPECT_TRUE(tavrix::tool::read_recent_records(join_path(folder_, "none.txt")).empty());

    std::vector<std::string> recent;
    for (int n = 0; n < int(MAX_RECENT) + 2; ++n) {
        tavrix::tool::remember_recent_record(recent, "/r" + std::to_string(n) + ".cal", path);
    }
    tavrix::tool::remember_recent_record(recent, "/r5.cal", path);
    const std::vector<std::string> back = tavrix::tool::read_recent_records(path);
    ASSERT_EQ(back.size(), MAX_RECENT);
    EXPECT_EQ(back, recent);
    EXPECT_EQ(back[0], "/r5.cal");
    EXPECT_EQ(back[1], "/r9.cal");
    EXPECT_EQ(back.back(), "/r2.cal");
}

}  // namespace
