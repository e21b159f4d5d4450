// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "platform/files.hpp"

#include <gtest/gtest.h>
#include <filesystem>
#include <string>

#ifndef _WIN32
#  include <unistd.h>
#endif

namespace tavrix::platform {
namespace {

class Files : public ::testing::Test {
protected:
    // Each test gets its own temporary folder and first checks that it exists as a folder.
    // TearDown removes the tree and checks it is gone, but skips both when folder_ was never
    // filled.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(create_temporary_folder("tavrix-files-", folder_, error)) << error;
        EXPECT_EQ(facts_of_path(folder_).kind, file_kind::folder);
    }
    void TearDown() override {
        if (!folder_.empty()) {
            EXPECT_TRUE(remove_folder_tree(folder_));
            EXPECT_EQ(facts_of_path(folder_).kind, file_kind::missing);
        }
    }
    std::string path(const std::string& name) const { return join_path(folder_, name); }
    // ASSERT_NE in a void helper returns only from write, so a failed open lets the calling test
    // go on without the file.
    static void write(const std::string& file, const std::string& text) {
        std::FILE* f = open_file(file, "wb");
        ASSERT_NE(f, nullptr) << file;
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    // Returns "<missing>" instead of failing when the file cannot be opened, so expectations can
    // compare against it. Reads in 256-byte chunks until fread returns 0.
    static std::string read(const std::string& file) {
        std::FILE* f = open_file(file, "rb");
        if (f == nullptr) {
            return "<missing>";
        }
        std::string text;
        char buffer[256];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
            text.append(buffer, n);
        }
        std::fclose(f);
        return text;
    }
    void replaces_the_target_in_one_step(bool named);
    // Empty until SetUp creates the folder.
    std::string folder_;
};

// On Windows both separators split the path, and a drive prefix stays with the folder. Elsewhere a
// backslash is an ordinary character, so "runs\\out.csv" is a bare name in ".".
TEST(FileNames, SplitIntoFolderAndName) {
    struct row {
        const char* path;
        const char* folder;
        const char* name;
    };
#ifdef _WIN32
    const row rows[] = {
        {"out.csv", ".", "out.csv"},
        {"runs\\out.csv", "runs", "out.csv"},
        {"runs/out.csv", "runs", "out.csv"},
        {"C:\\out.csv", "C:\\", "out.csv"},
        {"C:out.csv", "C:", "out.csv"},
        {"\\out.csv", "\\", "out.csv"},
        {"C:\\a b\\c.d\\e", "C:\\a b\\c.d", "e"},
    };
#else
    const row rows[] = {
        {"out.csv", ".", "out.csv"},     {"runs/out.csv", "runs", "out.csv"},     {"/out.csv", "/", "out.csv"},
        {"/a b/c.d/e", "/a b/c.d", "e"}, {"runs\\out.csv", ".", "runs\\out.csv"},
    };
#endif
    for (const row& r : rows) {
        EXPECT_EQ(parent_folder(r.path), r.folder) << r.path;
        EXPECT_EQ(base_name(r.path), r.name) << r.path;
    }
}

// A folder already ending in a separator, or a bare "C:", gets no separator added, and an empty
// folder yields just the name.
TEST(FileNames, JoinWithOneSeparator) {
#ifdef _WIN32
    EXPECT_EQ(join_path("runs", "a.csv"), "runs\\a.csv");
    EXPECT_EQ(join_path("runs/", "a.csv"), "runs/a.csv");
    EXPECT_EQ(join_path("C:\\", "a.csv"), "C:\\a.csv");
    EXPECT_EQ(join_path("C:", "a.csv"), "C:a.csv");
#else
    EXPECT_EQ(join_path("runs", "a.csv"), "runs/a.csv");
    EXPECT_EQ(join_path("runs/", "a.csv"), "runs/a.csv");
    EXPECT_EQ(join_path("/", "a.csv"), "/a.csv");
#endif
    EXPECT_EQ(join_path("", "a.csv"), "a.csv");
}

// identity must match for every path reaching the same file, including a ".." detour, its resolved
// form, a symbolic link and a hard link. It must also differ between two distinct files.
TEST_F(Files, FactsNameTheFileNotItsSpelling) {
    const std::string a = path("a.csv");
    const std::string b = path("b.csv");
    write(a, "12345");
    write(b, "x");
    const file_facts fa = facts_of_path(a);
    EXPECT_EQ(fa.kind, file_kind::regular);
    EXPECT_EQ(fa.size, 5u);
    EXPECT_NE(fa.identity, facts_of_path(b).identity);
    EXPECT_EQ(facts_of_path(path("missing.csv")).kind, file_kind::missing);
    // Another spelling of the same file.
    const std::string detour = join_path(join_path(folder_, ".."), join_path(base_name(folder_), "a.csv"));
    EXPECT_EQ(facts_of_path(detour).identity, fa.identity) << detour;
    EXPECT_EQ(facts_of_path(resolved_path(detour)).identity, fa.identity);
#ifndef _WIN32
    ASSERT_EQ(symlink(a.c_str(), path("link.csv").c_str()), 0);
    ASSERT_EQ(link(a.c_str(), path("hard.csv").c_str()), 0);
    EXPECT_EQ(facts_of_path(path("link.csv")).identity, fa.identity);
    EXPECT_EQ(facts_of_path(path("hard.csv")).identity, fa.identity);
    EXPECT_EQ(resolved_path(path("link.csv")), resolved_path(a));
    EXPECT_EQ(facts_of_path("/dev/null").kind, file_kind::device);
#else
    EXPECT_EQ(facts_of_path("NUL").kind, file_kind::device);
#endif
}

TEST_F(Files, NamesInUtf8ReachTheFile) {
    // A name with bytes outside ASCII, to show that opening, sizing and removing all reach the
    // same file.
    const std::string name = path("\xC3\xA4rger \xE2\x82\xAC \xE6\xB8\xAC.csv");  // "ärger € 測.csv"
    write(name, "bytes");
    EXPECT_EQ(read(name), "bytes");
    EXPECT_EQ(facts_of_path(name).size, 5u);
    EXPECT_TRUE(remove_file(name));
    EXPECT_EQ(facts_of_path(name).kind, file_kind::missing);
}

// The target keeps its old bytes until the replacement is complete, and the
// temporary file never lands on an existing name; on Linux it has no name at
// all until then, so a kill leaves nothing behind.
TEST_F(Files, TemporaryFileReplacesTheTargetInOneStep) {
    // Runs once with named temporaries and once without. The folder is emptied between runs,
    // target included, so the second run counts files from a clean folder.
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed where the system can");
        replaces_the_target_in_one_step(named);
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(folder_))) {
            std::filesystem::remove(entry.path());
        }
    }
}

void Files::replaces_the_target_in_one_step(bool named) {
    const std::string target = path("out.csv");
    write(target, "old");
    temporary_file first, second;
    std::string error;
    // Two temporaries beside one target must get distinct paths.
    ASSERT_TRUE(create_temporary_beside(target, first, error, named)) << error;
    ASSERT_TRUE(create_temporary_beside(target, second, error, named)) << error;
    EXPECT_NE(first.path, second.path);
    std::size_t beside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(folder_))) {
        beside += entry.path().filename() != "out.csv" ? 1 : 0;
    }
#ifdef __linux__
    EXPECT_EQ(beside, named ? 2u : 0u) << "files beside the target while writing";
#endif
    // Named temporaries sit in the target's folder and their names start with ".out.csv.".
    if (named || beside != 0) {
        EXPECT_EQ(parent_folder(first.path), parent_folder(target));
        EXPECT_EQ(base_name(first.path).rfind(".out.csv.", 0), 0u) << first.path;
    }
    // The text holds CR LF and a 0x1A byte, so reading it back unchanged shows both write and read
    // were binary.
    std::fputs("new\r\n\x1a", first.file);
    std::fclose(first.file);
    std::fclose(second.file);
    // The target still reads "old" after the temporary has been written and closed, right up to
    // replace_file.
    EXPECT_EQ(read(target), "old");
    ASSERT_TRUE(replace_file(first.path, target, error)) << error;
    settle_temporary(first.path);
    EXPECT_EQ(read(target), "new\r\n\x1a");
    EXPECT_EQ(facts_of_path(first.path).kind, file_kind::missing);

    // A new target, and a replacement that cannot happen (FROM is kept).
    ASSERT_TRUE(replace_file(second.path, path("fresh.csv"), error)) << error;
    settle_temporary(second.path);
    EXPECT_EQ(facts_of_path(path("fresh.csv")).kind, file_kind::regular);
    error.clear();
    // A failed replacement returns false with a message and leaves the target's content as it was.
    EXPECT_FALSE(replace_file(path("no-such-temporary"), target, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(read(target), "new\r\n\x1a");
}

TEST_F(Files, NoTemporaryFileInAFolderThatIsNotThere) {
    temporary_file temporary;
    std::string error;
    // Fails when the folder of the target does not exist, leaving file null and an error message
    // set.
    EXPECT_FALSE(create_temporary_beside(join_path(path("no-such-folder"), "out.csv"), temporary, error));
    EXPECT_EQ(temporary.file, nullptr);
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace tavrix::platform
