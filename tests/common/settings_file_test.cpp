// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The start page's settings file: what a hand-edited file may hold, what a
// broken one gets (the file and the line), and values that survive being
// written and read back whatever characters a Windows path holds.
#include "common/settings_file.hpp"

#include <gtest/gtest.h>

#include "platform/files.hpp"

namespace {

using tavrix::tool::parse_settings;
using tavrix::tool::settings_file;

TEST(SettingsFile, ReadsWhatAnEditorLeaves) {
    const std::string text =
        "\xEF\xBB\xBF# kept by the start page\r\n"
        "\r\n"
        "device = \"COM5\"   # the dongle\r\n"
        "calibration = 'C:\\Users\\me\\unit.cal'\r\n"
        "out=\"C:\\\\data\\\\head \\u00FC.csv\"\r\n"
        "baud = 38400\r\n";
    settings_file settings;
    std::string error;
    ASSERT_TRUE(parse_settings(text, "s.toml", settings, error)) << error;
    EXPECT_EQ(settings.text("device"), "COM5");
    EXPECT_EQ(settings.text("calibration"), "C:\\Users\\me\\unit.cal");
    EXPECT_EQ(settings.text("out"), "C:\\data\\head \xC3\xBC.csv");
    // A number is kept as written for the option that reads it, and is no text.
    ASSERT_EQ(settings.entries.size(), 4u);
    EXPECT_EQ(settings.entries[3].value, "38400");
    EXPECT_FALSE(settings.text("baud"));
}

TEST(SettingsFile, ABrokenLineIsNamedWithItsFileAndLine) {
    struct bad_case {
        std::string line;
        const char* says;
    };
    const bad_case cases[] = {
        {"device \"COM5\"", "expected NAME = VALUE"},
        {"device = \"COM5", "no closing"},
        {"device = 'COM5", "no closing"},
        {"calibration = \"C:\\Users\\unit.cal\"", "a Windows path needs \\\\ or 'single quotes'"},
        {"calibration = \"C:\\data\\unit.cal\"", "unknown escape \\d"},
        {"device = \"\\u12\"", "hex digits"},
        {"device = \"\\uD800\"", "names no character"},
        {"device = \"COM5\" COM6", "more after the value"},
        {"device = COM 5", "more after the value"},
        {"device = [\"COM5\"]", "a value is"},
        {"device =", "has no value"},
        {"[live]", "tables are not used"},
        {"= \"COM5\"", "a line is a name"},
        {"device = \"COM5\"\ndevice = \"COM6\"", "set twice"},
        {std::string("device = \"CO\0M5\"", 16), "not a text file"},
    };
    for (const bad_case& c : cases) {
        const std::string text = "# first\n" + c.line + "\n";
        settings_file settings;
        std::string error;
        EXPECT_FALSE(parse_settings(text, "/home/me/s.toml", settings, error)) << c.line;
        const std::string line = c.line.find('\n') == std::string::npos ? "2" : "3";
        EXPECT_EQ(error.rfind("/home/me/s.toml:" + line + ": ", 0), 0u) << c.line << " -> " << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.line << " -> " << error;
    }
}

TEST(SettingsFile, WrittenValuesReadBackUnchanged) {
    const std::string folder_prefix = "tavrix-settings-";
    std::string folder;
    std::string error;
    ASSERT_TRUE(tavrix::platform::create_temporary_folder(folder_prefix, folder, error)) << error;
    const std::string path = tavrix::platform::join_path(folder, "settings.toml");
    settings_file settings;
    settings.set_text("calibration", "C:\\Mes données\\ü 測試\\\"unit\" #1.cal");
    settings.set_text("device", "COM5");
    settings.set_text("out", std::string("tab\there\x7F\x01.csv"));
    settings.entries.push_back({"baud", "38400", false});
    ASSERT_TRUE(tavrix::tool::write_settings(path, settings, error)) << error;
    // Written again: the file is replaced whole, not appended to.
    settings.set_text("device", "COM12");
    settings.set_text("out", "");
    ASSERT_TRUE(tavrix::tool::write_settings(path, settings, error)) << error;
    settings_file back;
    ASSERT_TRUE(tavrix::tool::read_settings(path, back, error)) << error;
    EXPECT_EQ(back.text("calibration"), settings.text("calibration"));
    EXPECT_EQ(back.text("device"), "COM12");
    EXPECT_FALSE(back.text("out"));
    ASSERT_EQ(back.entries.size(), 3u);
    EXPECT_EQ(back.entries[2].value, "38400");
    // A missing file is no setting yet, not an error.
    settings_file none;
    EXPECT_TRUE(tavrix::tool::read_settings(tavrix::platform::join_path(folder, "none.toml"), none, error));
    EXPECT_TRUE(none.entries.empty());
    tavrix::platform::remove_folder_tree(folder);
}

}  // namespace
