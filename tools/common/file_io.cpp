#include "common/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace tavrix::tool {

namespace {

// Temporary files still open, removed if the run is interrupted by a signal.
constexpr int MAX_PENDING = 8;
char pending_paths[MAX_PENDING][PATH_MAX];
volatile std::sig_atomic_t pending_used[MAX_PENDING];

extern "C" void remove_pending_and_die(int signal_number) {
    for (int i = 0; i < MAX_PENDING; ++i) {
        if (pending_used[i] != 0) {
            unlink(pending_paths[i]);
        }
    }
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

int remember_pending(const std::string& path) {
    static bool handlers = false;
    if (!handlers) {
        // Only where the signal would end the program anyway: a command that
        // handles a signal itself keeps its handler.
        for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
            struct sigaction current {};
            if (sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
                std::signal(s, remove_pending_and_die);
            }
        }
        handlers = true;
    }
    for (int i = 0; i < MAX_PENDING; ++i) {
        if (pending_used[i] == 0 && path.size() < PATH_MAX) {
            std::memcpy(pending_paths[i], path.c_str(), path.size() + 1);
            pending_used[i] = 1;
            return i;
        }
    }
    return -1;
}

void forget_pending(const std::string& path) {
    for (int i = 0; i < MAX_PENDING; ++i) {
        if (pending_used[i] != 0 && path == pending_paths[i]) {
            pending_used[i] = 0;
        }
    }
}

std::string parent_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a path names, for comparing two of them: the device and inode of an
// existing file, or of the folder that will hold a new one and its name.
struct file_key {
    dev_t device;
    ino_t inode;
    std::string name;
    bool operator==(const file_key&) const = default;
};

// Nothing for a character device (a terminal, /dev/null): many writers may
// share one without harm.
std::optional<file_key> key_of(const std::string& path, int standard_fd) {
    struct stat st {};
    const bool found = path == "-" ? fstat(standard_fd, &st) == 0 : stat(path.c_str(), &st) == 0;
    if (found) {
        if (S_ISCHR(st.st_mode)) {
            return std::nullopt;
        }
        return file_key{st.st_dev, st.st_ino, ""};
    }
    if (path != "-" && stat(parent_of(path).c_str(), &st) == 0) {
        return file_key{st.st_dev, st.st_ino, base_of(path)};
    }
    return std::nullopt;
}

}  // namespace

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
    bytes.clear();
    std::uint8_t buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    if (std::ferror(in.get()) != 0) {
        error = "cannot read " + input_name(path) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

input_file::~input_file() {
    if (owned_ && file_ != nullptr) {
        std::fclose(file_);
    }
}

bool input_file::open(const std::string& path, std::string& error) {
    path_ = path;
    if (path == "-") {
        file_ = stdin;
        owned_ = false;
    } else {
        file_ = std::fopen(path.c_str(), "rb");
        if (file_ == nullptr) {
            error = "cannot open '" + path + "': " + std::strerror(errno);
            return false;
        }
        owned_ = true;
    }
    struct stat st {};
    if (fstat(fileno(file_), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = "cannot read " + input_name(path) + ": it is a folder";
        return false;
    }
    size_ = fstat(fileno(file_), &st) == 0 && S_ISREG(st.st_mode) ? std::uint64_t(st.st_size) : 0;
    return true;
}

std::uint64_t input_file::position() const {
    const long at = file_ == nullptr ? -1 : std::ftell(file_);
    return at < 0 ? 0 : std::uint64_t(at);
}

output_file::~output_file() { discard(); }

void output_file::discard() {
    if (owned_ && file_ != nullptr) {
        std::fclose(file_);
    }
    if (writing_ != target_ && !writing_.empty()) {
        unlink(writing_.c_str());
        forget_pending(writing_);
    }
    file_ = nullptr;
    owned_ = false;
    writing_.clear();
}

bool output_file::open(const std::string& path, std::string& error) {
    discard();
    path_ = path;
    if (path == "-") {
        file_ = stdout;
        owned_ = false;
        return true;
    }
    struct stat st {};
    const bool exists = stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        error = file_error("cannot create", path);
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a pipe cannot be replaced; it is written as it is.
        target_ = writing_ = path;
        file_ = std::fopen(path.c_str(), "wb");
        if (file_ == nullptr) {
            error = file_error("cannot create", path);
            return false;
        }
        owned_ = true;
        return true;
    }
    if (exists && access(path.c_str(), W_OK) != 0) {
        error = file_error("cannot write", path);
        return false;
    }
    target_ = path;
    if (exists) {
        // Through a symbolic link the file it leads to is replaced, not the link.
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved) != nullptr) {
            target_ = resolved;
        }
    }
    std::string temp = parent_of(target_) + "/." + base_of(target_) + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = file_error("cannot create", path);
        return false;
    }
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, exists ? (st.st_mode & 07777) : (0666 & ~mask));
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        error = file_error("cannot create", path);
        ::close(fd);
        unlink(temp.c_str());
        return false;
    }
    owned_ = true;
    writing_ = temp;
    remember_pending(writing_);
    return true;
}

bool output_file::finish(std::string& error) {
    if (file_ == nullptr) {
        return true;
    }
    bool ok = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    int saved = errno;
    if (owned_) {
        const bool closed = std::fclose(file_) == 0;
        if (ok && !closed) {
            saved = errno;
        }
        ok = closed && ok;
    }
    file_ = nullptr;
    owned_ = false;
    if (!ok) {
        error = "cannot write " + output_name(path_) + ": " + std::strerror(saved);
        discard();
    }
    return ok;
}

bool output_file::publish(std::string& error) {
    if (!writing_.empty() && writing_ != target_) {
        if (std::rename(writing_.c_str(), target_.c_str()) != 0) {
            error = "cannot write " + output_name(path_) + ": " + std::strerror(errno);
            discard();
            return false;
        }
        forget_pending(writing_);
    }
    writing_.clear();
    return true;
}

bool output_file::close(std::string& error) { return finish(error) && publish(error); }

bool check_separate_files(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                          std::string& error) {
    std::size_t stdin_uses = 0;
    for (const std::string& input : inputs) {
        stdin_uses += input == "-" ? 1 : 0;
    }
    if (stdin_uses > 1) {
        error = "standard input ('-') can be read for one input only";
        return false;
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const auto out = key_of(outputs[i], STDOUT_FILENO);
        for (const std::string& input : inputs) {
            const auto in = key_of(input, STDIN_FILENO);
            if (out && in && *out == *in) {
                error = "output " + output_name(outputs[i]) + " is the input " + input_name(input) +
                        "; refusing to overwrite it";
                return false;
            }
        }
        for (std::size_t j = 0; j < i; ++j) {
            const bool both_stdout = outputs[i] == "-" && outputs[j] == "-";
            const auto other = key_of(outputs[j], STDOUT_FILENO);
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
