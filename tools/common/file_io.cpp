// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "common/file_io.hpp"

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/files.hpp"
#include "platform/standard_streams.hpp"

namespace tavrix::tool {

namespace {

using platform::file_kind;

// What a path names, for comparing two of them: the identity of an existing
// file, or of the folder that will hold a new one and its name.
struct file_key {
    platform::file_identity identity;
    // Empty for an existing file; for a new one, the name it will take in the folder `identity`
    // names.
    std::string name;
    bool operator==(const file_key&) const = default;
};

// Nothing for a device (a terminal, /dev/null, NUL): many writers may share
// one without harm; nothing either where the system cannot say which file it
// is (a standard stream wine hands over), rather than a false match.
std::optional<file_key> key_of(const std::string& path, int standard_stream) {
    // `standard_stream` is the descriptor examined when the path is "-": 0 for an input, 1 for an
    // output.
    const platform::file_facts facts =
        path == "-" ? platform::facts_of_stream(standard_stream) : platform::facts_of_path(path);
    if (facts.kind != file_kind::missing) {
        if (facts.kind == file_kind::device || facts.kind == file_kind::other) {
            return std::nullopt;
        }
        return file_key{facts.identity, ""};
    }
    // A path that does not exist yet is keyed by its parent folder and base name, so two namings
    // of one new file in one folder compare equal. With no such folder, or for a missing "-",
    // there is no key.
    if (path != "-") {
        const platform::file_facts folder = platform::facts_of_path(platform::parent_folder(path));
        if (folder.kind == file_kind::folder) {
            return file_key{folder.identity, platform::base_name(path)};
        }
    }
    return std::nullopt;
}

}  // namespace

// This reads errno when called, so it must come straight after the failing call, or after errno is
// set by hand as open_as does.
std::string file_error(const char* what, const std::string& path) {
    return std::string(what) + " '" + path + "': " + std::strerror(errno);
}

std::string input_name(const std::string& path) { return path == "-" ? "standard input" : "'" + path + "'"; }
std::string output_name(const std::string& path) { return path == "-" ? "standard output" : "'" + path + "'"; }

bool read_file_bytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    input_file in;
    if (!in.open(path, error)) {
        return false;
    }
    // The caller's bytes are cleared only after the open succeeds; on an open error they are left
    // as they were.
    bytes.clear();
    std::uint8_t buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    // ferror tells a read error from the end of the file, since both end the loop. On an error,
    // `bytes` holds what was read before it.
    if (std::ferror(in.get()) != 0) {
        error = "cannot read " + input_name(path) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

input_file::~input_file() {
    // Standard input is not owned, so it is never closed here.
    if (owned_ && file_ != nullptr) {
        std::fclose(file_);
    }
}

bool input_file::open(const std::string& path, std::string& error) {
    path_ = path;
    if (path == "-") {
        if (platform::standard_input_closed()) {
            error = "cannot read standard input: it is closed";
            return false;
        }
        file_ = stdin;
        owned_ = false;
    } else {
        // A folder cannot be opened on every system: it is named as what it is.
        if (platform::facts_of_path(path).kind == file_kind::folder) {
            error = "cannot read " + input_name(path) + ": it is a folder";
            return false;
        }
        file_ = platform::open_file(path, "rb");
        if (file_ == nullptr) {
            error = "cannot open '" + path + "': " + std::strerror(errno);
            return false;
        }
        owned_ = true;
    }
    // This is checked again on the opened stream, which also covers "-" when standard input is a
    // folder.
    const platform::file_facts facts = platform::facts_of_stream(fileno(file_));
    if (facts.kind == file_kind::folder) {
        error = "cannot read " + input_name(path) + ": it is a folder";
        // This returns with an owned file still open; the destructor closes it.
        return false;
    }
    // The size is known only for a regular file; a pipe or terminal gives 0.
    size_ = facts.kind == file_kind::regular ? facts.size : 0;
    return true;
}

std::uint64_t input_file::position() const {
    // ftell gives -1 on a pipe or terminal, which reads as position 0.
    const long at = file_ == nullptr ? -1 : std::ftell(file_);
    return at < 0 ? 0 : std::uint64_t(at);
}

output_file::~output_file() { discard(); }

void output_file::discard() {
    if (owned_ && file_ != nullptr) {
        std::fclose(file_);
    }
    // Only a temporary is removed. For a device or pipe written in place, writing_ equals target_,
    // so it is never deleted. Clearing writing_ makes a second call, as from the destructor, do
    // nothing.
    if (writing_ != target_ && !writing_.empty()) {
        platform::remove_file(writing_);
        platform::settle_temporary(writing_);
    }
    file_ = nullptr;
    owned_ = false;
    writing_.clear();
}

bool output_file::open(const std::string& path, std::string& error) { return open_as(path, false, error); }

bool output_file::open_for_program(const std::string& path, std::string& error) { return open_as(path, true, error); }

bool output_file::open_as(const std::string& path, bool named, std::string& error) {
    // Dropping any earlier temporary first lets one object be opened again without leaving a stray
    // file.
    discard();
    path_ = path;
    if (path == "-") {
        if (platform::standard_output_closed()) {
            error = "cannot write standard output: it is closed";
            return false;
        }
        file_ = stdout;
        owned_ = false;
        return true;
    }
    const platform::file_facts facts = platform::facts_of_path(path);
    const bool exists = facts.kind != file_kind::missing;
    if (facts.kind == file_kind::folder) {
        // errno is set so that file_error names the cause.
        errno = EISDIR;
        error = file_error("cannot create", path);
        return false;
    }
    if (exists && facts.kind != file_kind::regular) {
        // A device or a pipe cannot be replaced; it is written as it is.
        target_ = writing_ = path;
        // Since writing_ equals target_ here, neither discard nor publish removes or replaces this
        // path.
        file_ = platform::open_file(path, "wb");
        if (file_ == nullptr) {
            error = file_error("cannot create", path);
            return false;
        }
        owned_ = true;
        return true;
    }
    if (exists && !platform::is_writable(path)) {
        errno = EACCES;
        error = file_error("cannot write", path);
        return false;
    }
    // Through a symbolic link the file it leads to is replaced, not the link.
    target_ = exists ? platform::resolved_path(path) : path;
    // The data goes to a temporary beside the target, so a failure before publish leaves the old
    // file as it was. `named` is passed on unchanged.
    platform::temporary_file temporary;
    std::string why;
    if (!platform::create_temporary_beside(target_, temporary, why, named)) {
        error = "cannot create '" + path + "': " + why;
        return false;
    }
    file_ = temporary.file;
    owned_ = true;
    writing_ = temporary.path;
    return true;
}

bool output_file::finish(std::string& error) {
    if (file_ == nullptr) {
        return true;
    }
    // The flush and the stream's error flag are checked before closing. errno from the first
    // failure is kept, and a close error's errno is used only when nothing failed before it.
    bool ok = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    int saved = errno;
    if (owned_) {
        const bool closed = std::fclose(file_) == 0;
        if (ok && !closed) {
            saved = errno;
        }
        ok = closed && ok;
    }
    // The stream is forgotten before discard, so discard does not close it a second time. On
    // failure, discard then removes the temporary.
    file_ = nullptr;
    owned_ = false;
    if (!ok) {
        error = "cannot write " + output_name(path_) + ": " + std::strerror(saved);
        discard();
    }
    return ok;
}

bool output_file::publish(std::string& error) {
    // Only a temporary needs moving over the target. Standard output and a device written in place
    // have nothing to publish.
    if (!writing_.empty() && writing_ != target_) {
        std::string why;
        if (!platform::replace_file(writing_, target_, why)) {
            error = "cannot write " + output_name(path_) + ": " + why;
            discard();
            return false;
        }
        platform::settle_temporary(writing_);
    }
    writing_.clear();
    return true;
}

// The target changes only after every byte was flushed and the file closed without error.
bool output_file::close(std::string& error) { return finish(error) && publish(error); }

bool check_separate_files(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                          std::string& error) {
    // Standard input can feed one input at most, so the "-" inputs are counted.
    std::size_t stdin_uses = 0;
    for (const std::string& input : inputs) {
        stdin_uses += input == "-" ? 1 : 0;
    }
    if (stdin_uses > 1) {
        error = "standard input ('-') can be read for one input only";
        return false;
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        // Each output is compared with every input by key (descriptor 1 for a "-" output, 0 for a
        // "-" input). So writing into a file being read is refused, including standard output
        // redirected onto an input file.
        const auto out = key_of(outputs[i], 1);
        for (const std::string& input : inputs) {
            const auto in = key_of(input, 0);
            if (out && in && *out == *in) {
                error = "output " + output_name(outputs[i]) + " is the input " + input_name(input) +
                        "; refusing to overwrite it";
                return false;
            }
        }
        // Each output is also compared with every earlier output, so each pair is checked once.
        // Two "-" outputs clash even when standard output has no key, as with a terminal.
        for (std::size_t j = 0; j < i; ++j) {
            const bool both_stdout = outputs[i] == "-" && outputs[j] == "-";
            const auto other = key_of(outputs[j], 1);
            if (both_stdout || (out && other && *out == *other)) {
                error = "outputs " + output_name(outputs[j]) + " and " + output_name(outputs[i]) +
                        " are the same file; give each output its own";
                return false;
            }
        }
    }
    return true;
}

}  // namespace tavrix::tool
