// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>

#include "platform/stop_signals.hpp"

namespace tavrix::platform {

namespace {

file_facts facts_of(const struct stat& st) {
    file_facts facts;
    if (S_ISREG(st.st_mode)) {
        facts.kind = file_kind::regular;
    } else if (S_ISDIR(st.st_mode)) {
        facts.kind = file_kind::folder;
    } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        facts.kind = file_kind::device;
        facts.device = std::uint64_t(st.st_rdev);
    } else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
        facts.kind = file_kind::pipe;
    } else {
        facts.kind = file_kind::other;
    }
    facts.identity = {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
    facts.size = S_ISREG(st.st_mode) ? std::uint64_t(st.st_size) : 0;
    return facts;
}

// Temporary files still open, removed when a signal ends the program. Plain
// arrays: the signal handler may touch nothing else.
constexpr int MAX_PENDING = 8;
char pending_paths[MAX_PENDING][PATH_MAX];
volatile std::sig_atomic_t pending_used[MAX_PENDING];

extern "C" void tavrix_platform_remove_pending_and_die(int signal_number) {
    // A command that handles stops itself removes its own files.
    if (!stop_handlers_installed()) {
        for (int i = 0; i < MAX_PENDING; ++i) {
            if (pending_used[i] != 0) {
                unlink(pending_paths[i]);
            }
        }
    }
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void remember_pending(const std::string& path) {
    static bool handlers = false;
    if (!handlers) {
        // Only where the signal would end the program anyway: a command that
        // handles a signal itself keeps its handler.
        for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
            struct sigaction current {};
            if (sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
                std::signal(s, tavrix_platform_remove_pending_and_die);
            }
        }
        handlers = true;
    }
    for (int i = 0; i < MAX_PENDING; ++i) {
        if (pending_used[i] == 0 && path.size() < PATH_MAX) {
            std::memcpy(pending_paths[i], path.c_str(), path.size() + 1);
            pending_used[i] = 1;
            return;
        }
    }
}

// Unnamed temporary files (O_TMPFILE) still to be linked in, each by a
// descriptor of its own kept after the writer's stream is closed; their
// `path` is that descriptor's name in /proc, through which linkat() gives
// the file its name.
constexpr int MAX_UNNAMED = 8;
std::mutex unnamed_mutex;
int unnamed_fds[MAX_UNNAMED] = {-1, -1, -1, -1, -1, -1, -1, -1};

std::string unnamed_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The slot of an unnamed temporary file's path; -1 for any other path.
int unnamed_slot(const std::string& path) {
    for (int i = 0; i < MAX_UNNAMED; ++i) {
        if (unnamed_fds[i] >= 0 && path == unnamed_path(unnamed_fds[i])) {
            return i;
        }
    }
    return -1;
}

// An unnamed file in the target's folder, or false where the system or the
// file system has none (then a named one is made instead).
bool create_unnamed_beside(const std::string& target, mode_t mode, temporary_file& temporary) {
#ifdef O_TMPFILE
    std::lock_guard<std::mutex> lock(unnamed_mutex);
    int slot = 0;
    while (slot < MAX_UNNAMED && unnamed_fds[slot] >= 0) {
        ++slot;
    }
    if (slot == MAX_UNNAMED || access("/proc/self/fd", X_OK) != 0) {
        return false;
    }
    const int fd = ::open(parent_folder(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    fchmod(fd, mode);
    const int kept = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    std::FILE* file = kept < 0 ? nullptr : fdopen(fd, "wb");
    if (file == nullptr) {
        ::close(fd);
        if (kept >= 0) {
            ::close(kept);
        }
        return false;
    }
    unnamed_fds[slot] = kept;
    temporary.file = file;
    temporary.path = unnamed_path(kept);
    return true;
#else
    (void)target;
    (void)mode;
    (void)temporary;
    return false;
#endif
}

// Gives the unnamed file in SLOT the name TARGET: linked in under a fresh
// hidden name beside it, then renamed over it in one step.
bool link_unnamed(int slot, const std::string& target, std::string& reason) {
    std::string hidden = ".";
    hidden += base_name(target);
    hidden += ".";
    const std::string stem = join_path(parent_folder(target), hidden);
    std::random_device seed;
    std::mt19937_64 pick(seed());
    const std::string from = unnamed_path(unnamed_fds[slot]);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = stem + std::to_string(pick() % 1000000000u);
        if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            reason = std::strerror(errno);
            return false;
        }
        if (std::rename(name.c_str(), target.c_str()) != 0) {
            reason = std::strerror(errno);
            unlink(name.c_str());
            return false;
        }
        return true;
    }
    reason = "no free temporary name beside it";
    return false;
}

}  // namespace

file_facts facts_of_path(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? facts_of(st) : file_facts{};
}

file_facts facts_of_stream(int stream) {
    struct stat st {};
    return fstat(stream, &st) == 0 ? facts_of(st) : file_facts{};
}

std::FILE* open_file(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

bool remove_file(const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(unnamed_mutex);
        if (unnamed_slot(path) >= 0) {
            return true;
        }
    }
    return unlink(path.c_str()) == 0;
}

bool is_writable(const std::string& path) { return access(path.c_str(), W_OK) == 0; }

std::string last_error_text() { return std::strerror(errno); }

std::string parent_folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string join_path(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string resolved_path(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

bool create_temporary_beside(const std::string& target, temporary_file& temporary, std::string& reason, bool named) {
    struct stat st {};
    const bool exists = stat(target.c_str(), &st) == 0;
    const mode_t mask = umask(0);
    umask(mask);
    const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~mask);
    if (!named && create_unnamed_beside(target, mode, temporary)) {
        return true;
    }
    // Built in steps: GCC 12 at -O3 warns (falsely) about "." + std::string.
    std::string hidden = ".";
    hidden += base_name(target);
    hidden += ".XXXXXX";
    std::string name = join_path(parent_folder(target), hidden);
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    // mkstemp() makes the file for its owner alone; the result gets what the
    // target had, or what a new file would get.
    fchmod(fd, mode);
    temporary.file = fdopen(fd, "wb");
    if (temporary.file == nullptr) {
        reason = std::strerror(errno);
        ::close(fd);
        unlink(name.c_str());
        return false;
    }
    temporary.path = name;
    remember_pending(name);
    return true;
}

void settle_temporary(const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(unnamed_mutex);
        if (const int slot = unnamed_slot(path); slot >= 0) {
            ::close(unnamed_fds[slot]);
            unnamed_fds[slot] = -1;
            return;
        }
    }
    for (int i = 0; i < MAX_PENDING; ++i) {
        if (pending_used[i] != 0 && path == pending_paths[i]) {
            pending_used[i] = 0;
        }
    }
}

bool replace_file(const std::string& from, const std::string& target, std::string& reason) {
    {
        std::lock_guard<std::mutex> lock(unnamed_mutex);
        if (const int slot = unnamed_slot(from); slot >= 0) {
            return link_unnamed(slot, target, reason);
        }
    }
    if (std::rename(from.c_str(), target.c_str()) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

bool create_temporary_folder(const std::string& prefix, std::string& folder, std::string& error) {
    const char* base = std::getenv("TMPDIR");
    std::string name = join_path(base != nullptr && *base != '\0' ? base : "/tmp", prefix + "XXXXXX");
    if (mkdtemp(name.data()) == nullptr) {
        error = "cannot create a temporary folder in '" + parent_folder(name) + "': " + std::strerror(errno);
        return false;
    }
    folder = name;
    return true;
}

std::FILE* open_anonymous_scratch(std::string& folder, std::string& error) {
    const char* base = std::getenv("TMPDIR");
    folder = base != nullptr && *base != '\0' ? base : "/tmp";
    std::string name = join_path(folder, "tavrix-spill-XXXXXX");
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    // Unnamed at once: the file goes with the last handle.
    unlink(name.c_str());
    std::FILE* file = fdopen(fd, "w+b");
    if (file == nullptr) {
        error = std::strerror(errno);
        close(fd);
    }
    return file;
}

bool seek_file(std::FILE* file, std::uint64_t offset) { return fseeko(file, off_t(offset), SEEK_SET) == 0; }

bool remove_folder_tree(const std::string& folder) {
    std::error_code code;
    std::filesystem::remove_all(folder, code);
    return !code;
}

}  // namespace tavrix::platform
