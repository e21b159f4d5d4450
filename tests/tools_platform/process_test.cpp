// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "platform/process.hpp"

#include <gtest/gtest.h>

namespace tavrix::platform {
namespace {

// Each word must reach the program as it was, whatever it holds.
TEST(Process, WindowsCommandLineKeepsEveryWordWhole) {
    struct row {
        std::vector<std::string> words;
        const char* line;
    };
    // A word without spaces, tabs or quotes stays bare, even with backslashes; a space, a tab or
    // an empty word brings quotes; each quote gets a backslash. Backslashes are doubled only
    // before a quote: back\\"quote becomes five backslashes and an escaped quote, and a trailing
    // backslash is doubled before the added closing quote.
    const row rows[] = {
        {{"rsvg-convert", "--format=png"}, "rsvg-convert --format=png"},
        {{"a", "two words"}, "a \"two words\""},
        {{"a", ""}, "a \"\""},
        {{"a", "say \"hi\""}, "a \"say \\\"hi\\\"\""},
        {{"a", "C:\\plots\\x.png"}, "a C:\\plots\\x.png"},
        {{"a", "C:\\my plots\\"}, "a \"C:\\my plots\\\\\""},
        {{"a", "back\\\\\"quote"}, "a \"back\\\\\\\\\\\"quote\""},
        {{"a", "tab\there"}, "a \"tab\there\""},
    };
    for (const row& r : rows) {
        EXPECT_EQ(windows_command_line(r.words), r.line) << r.words.back();
    }
}

// run_program returns the child's exit status, PROGRAM_NOT_FOUND when the program cannot be found
// and PROGRAM_FAILED for an empty word list.
TEST(Process, ReportsTheProgramsExitStatusAndAMissingProgram) {
#ifdef _WIN32
    EXPECT_EQ(run_program({"cmd", "/c", "exit 3"}), 3);
    EXPECT_EQ(run_program({"cmd", "/c", "exit 0"}), 0);
#else
    EXPECT_EQ(run_program({"sh", "-c", "exit 3"}), 3);
    EXPECT_EQ(run_program({"sh", "-c", "exit 0"}), 0);
#endif
    EXPECT_EQ(run_program({"tavrix-no-such-program"}), PROGRAM_NOT_FOUND);
    EXPECT_EQ(run_program({}), PROGRAM_FAILED);
}

}  // namespace
}  // namespace tavrix::platform
