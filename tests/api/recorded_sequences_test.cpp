// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Recorded call sequences with the answers expected of the library, byte for
// byte. Each sequence (NAME.scn) runs through a fresh library instance and its
// transcript is compared line by line with NAME.txt.
//
// A sequence line is `version`, `caldata U HEX`, `compute U HEX`,
// `getconfig U`, `setconfig U HEX` or `reset U`; `#` starts a comment. An
// answer line is `<call> <unit> -> <rc> <hex|->`. Output buffers are filled
// with 0xAA before each call so that an untouched buffer shows; a write past
// the documented size appends " OVERRUN".
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "api/library.hpp"

namespace tavrix::test {
namespace {

namespace fs = std::filesystem;

// Every output buffer is prefilled with this byte, so any byte that differs afterwards is one the
// library wrote.
constexpr std::uint8_t GUARD_FILL = 0xAA;
// Spare bytes past each documented size: output writes that land in them show as " OVERRUN", and
// input records end in this many zeros.
constexpr std::size_t GUARD = 64;

fs::path recorded_dir() { return fs::path(TAVRIX_TEST_DATA_DIR) / "recorded"; }

// Sequence stems become test names in file-name order.
std::vector<std::string> sequence_names() {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overload makes a missing directory yield no names instead of throwing;
    // DataIsPresent then reports it.
    for (const auto& entry : fs::directory_iterator(recorded_dir(), error)) {
        if (entry.path().extension() == ".scn") {
            names.push_back(entry.path().stem().string());
        }
    }
    // directory_iterator order is unspecified, so sorting keeps the test list and its order stable
    // between runs.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> read_lines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        // A trailing CR is dropped so files saved with CRLF line ends compare equal to the
        // produced answers.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The bytes of HEX, zero-padded to at least min_size, followed by the guard.
std::optional<std::vector<std::uint8_t>> parse_hex(const std::string& text, std::size_t min_size) {
    // An odd digit count cannot form whole bytes and makes the line fail to parse.
    if (text.size() % 2 != 0) return std::nullopt;
    // Example: "0102" with min_size 4 gives 01 02 00 00 followed by 64 zero bytes, so a short
    // record still gives the library its full size to read.
    std::vector<std::uint8_t> bytes(std::max(text.size() / 2, min_size) + GUARD, 0);
    for (std::size_t i = 0; i < text.size() / 2; ++i) {
        char* end = nullptr;
        const std::string pair = text.substr(2 * i, 2);
        const long value = std::strtol(pair.c_str(), &end, 16);
        // Both characters of the pair must be consumed; "g0" stops at the first one and is
        // rejected.
        if (end != pair.c_str() + 2) return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(value);
    }
    return bytes;
}

std::optional<int> parse_unit(const std::string& text) {
    char* end = nullptr;
    // errno is cleared first so only an ERANGE from this call rejects the word.
    errno = 0;
    // Base 0 takes decimal, 0x-prefixed hex and 0-prefixed octal, so "0x10" parses as 16 and "-1"
    // as -1.
    const long long value = std::strtoll(text.c_str(), &end, 0);
    // Units outside the int32 range are rejected instead of being truncated, while negative units
    // within it pass through to the library.
    if (errno != 0 || *end != '\0' || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// Two lowercase digits per byte, high nibble first: 0xAB becomes "ab".
std::string hex(const std::uint8_t* bytes, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xF];
    }
    return text;
}

// Checks the half-open range [from, to) for bytes still equal to GUARD_FILL.
bool untouched(const std::vector<std::uint8_t>& buffer, std::size_t from, std::size_t to) {
    return std::all_of(buffer.begin() + std::ptrdiff_t(from), buffer.begin() + std::ptrdiff_t(to),
                       [](std::uint8_t b) { return b == GUARD_FILL; });
}

// Only the guard past the documented size is checked, so writes inside the size never count as an
// overrun.
std::string overrun(const std::vector<std::uint8_t>& buffer, std::size_t size) {
    return untouched(buffer, size, buffer.size()) ? "" : " OVERRUN";
}

// One call of a sequence line on `lib`; the answer line, or nullopt for a
// line that does not parse.
std::optional<std::string> run_call(library_state& lib, const std::vector<std::string>& words) {
    const std::string& call = words[0];
    if (call == "version") {
        // version takes no unit and writes 8 bytes; its answer line shows "-" in the unit column.
        std::vector<std::uint8_t> out(8 + GUARD, GUARD_FILL);
        const int rc = library_version(reinterpret_cast<char*>(out.data()));
        return "version - -> " + std::to_string(rc) + " " + hex(out.data(), 8) + overrun(out, 8);
    }
    if (words.size() < 2) return std::nullopt;
    const auto unit = parse_unit(words[1]);
    if (!unit) return std::nullopt;
    // The unit is echoed in decimal, so "0x10" in a sequence appears as "16" in the answer.
    const std::string prefix = call + " " + std::to_string(*unit) + " -> ";

    if (call == "getconfig") {
        std::vector<std::uint8_t> out(20 + GUARD, GUARD_FILL);
        const int rc = library_getconfig(lib, *unit, out.data());
        return prefix + std::to_string(rc) + " " + hex(out.data(), 20) + overrun(out, 20);
    }
    if (call == "reset") {
        return prefix + std::to_string(library_reset(lib, *unit)) + " -";
    }
    // caldata, setconfig and compute need a hex word; any words after it are ignored.
    if (words.size() < 3) return std::nullopt;
    if (call == "caldata") {
        const auto cal = parse_hex(words[2], TAVRIX_CAL_RECORD_SIZE);
        if (!cal) return std::nullopt;
        return prefix + std::to_string(library_caldata(lib, *unit, cal->data())) + " -";
    }
    if (call == "setconfig") {
        const auto config = parse_hex(words[2], TAVRIX_CONFIG_SIZE);
        if (!config) return std::nullopt;
        return prefix + std::to_string(library_setconfig(lib, *unit, config->data())) + " -";
    }
    if (call == "compute") {
        const auto raw = parse_hex(words[2], TAVRIX_RAW_RECORD_SIZE);
        if (!raw) return std::nullopt;
        std::vector<std::uint8_t> out(TAVRIX_RESULT_SIZE + GUARD, GUARD_FILL);
        const int rc = library_compute(lib, *unit, raw->data(), out.data());
        // The result is shown when the call reports 1 or changed any byte; a failing call that
        // left the buffer untouched shows "-". The overrun check runs either way.
        const bool written = rc == 1 || !untouched(out, 0, TAVRIX_RESULT_SIZE);
        return prefix + std::to_string(rc) + " " + (written ? hex(out.data(), TAVRIX_RESULT_SIZE) : "-") +
               overrun(out, TAVRIX_RESULT_SIZE);
    }
    // An unknown call name counts as a line that does not parse.
    return std::nullopt;
}

class RecordedSequence : public ::testing::TestWithParam<std::string> {};

TEST_P(RecordedSequence, AnswersMatchByteForByte) {
    const std::vector<std::string> sequence = read_lines(recorded_dir() / (GetParam() + ".scn"));
    const std::vector<std::string> expected = read_lines(recorded_dir() / (GetParam() + ".txt"));
    // A missing or empty .scn file fails here, since read_lines returns no lines for a file it
    // cannot open.
    ASSERT_FALSE(sequence.empty());

    // Each sequence starts from its own value-initialised library, so no state carries over
    // between sequences.
    auto lib = std::make_unique<library_state>();
    std::size_t answer = 0;
    for (std::size_t line = 0; line < sequence.size(); ++line) {
        std::istringstream words_in(sequence[line]);
        std::vector<std::string> words;
        for (std::string word; words_in >> word;) words.push_back(word);
        // Only a line whose first word starts with '#' is a comment; a '#' later in a line is just
        // another word.
        if (words.empty() || words[0][0] == '#') continue;

        const auto actual = run_call(*lib, words);
        ASSERT_TRUE(actual) << GetParam() << ".scn line " << line + 1 << " does not parse";
        // answer counts calls rather than lines, so blank and comment lines consume no recorded
        // answer.
        ASSERT_LT(answer, expected.size()) << "more calls than recorded answers at line " << line + 1;
        ASSERT_EQ(expected[answer], *actual) << GetParam() << ".scn line " << line + 1 << ", call " << answer + 1;
        ++answer;
    }
    // A sequence that ends before its answers do fails here.
    EXPECT_EQ(answer, expected.size()) << "recorded answers left over";
}

// The parameter itself is the test name, so sequence stems must be valid gtest names.
INSTANTIATE_TEST_SUITE_P(Recorded, RecordedSequence, ::testing::ValuesIn(sequence_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// With no sequences the parameterised suite would have no tests at all; this test makes that
// visible.
TEST(RecordedSequences, DataIsPresent) { EXPECT_FALSE(sequence_names().empty()) << recorded_dir(); }

}  // namespace
}  // namespace tavrix::test
