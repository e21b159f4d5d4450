// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// End-to-end figures of `tavrix live`, measured through the real parts:
//
//   latency   records written to a pseudo-terminal at 160 a second; for each,
//             the time from writing the bytes that confirm its end (the next
//             record's header: live hands a record on only then) to receiving
//             its opentrack datagram on loopback; p50, p99 and max over
//             --records records.
//   cpu       1 and 4 units, each on its own pseudo-terminal at 160 records a
//             second, CSV and opentrack outputs on; the processor time (user +
//             system) live takes over --seconds, as a share of one core, and
//             in the same run, side by side on as many pseudo-terminals of
//             their own, `cat` reading the same bytes: the floor.
//
// tavrix_live_bench --tool PATH [--records N] [--seconds S] [--what latency|cpu|all]
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "records/raw_record.hpp"
#include "records/record_clock.hpp"
#include "sim/simulator.hpp"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr auto RECORD_GAP = std::chrono::nanoseconds(std::int64_t(1e9 / tavrix::RECORDS_PER_SECOND));
constexpr std::size_t RECORD = tavrix::RAW_RECORD_BYTES;
constexpr std::size_t HEADER = 2;  // format and counter: what confirms the record before
// Records before results start (the library answers from the 50th) and a few more.
constexpr int WARM_UP = 80;

struct pty {
    int master = -1;
    std::string slave;
};

pty open_pty() {
    pty p;
    p.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (p.master < 0 || grantpt(p.master) != 0 || unlockpt(p.master) != 0) {
        std::perror("posix_openpt");
        std::exit(1);
    }
    p.slave = ptsname(p.master);
    termios tio{};
    tcgetattr(p.master, &tio);
    cfmakeraw(&tio);
    tcsetattr(p.master, TCSANOW, &tio);
    // Opened and closed once, the slave reads as hung up until live opens it.
    close(open(p.slave.c_str(), O_RDWR | O_NOCTTY));
    return p;
}

void wait_for_reader(const pty& p) {
    for (int i = 0; i < 500; ++i) {
        pollfd q{p.master, POLLOUT, 0};
        poll(&q, 1, 0);
        if ((q.revents & POLLHUP) == 0) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::fprintf(stderr, "live did not open %s\n", p.slave.c_str());
    std::exit(1);
}

void write_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n <= 0) {
            std::perror("write");
            std::exit(1);
        }
        data += n;
        size -= std::size_t(n);
    }
}

std::vector<tavrix::sim::record_bytes> records_for(double seconds, tavrix::sim::cal_bytes& cal) {
    tavrix::sim::simulation_settings settings = tavrix::sim::typical_settings(tavrix::sim::profile_id::mixed);
    settings.seconds = seconds;
    const tavrix::sim::recording rec = tavrix::sim::simulate_recording(settings);
    cal = rec.calibration;
    return rec.records;
}

pid_t start_program(const std::string& program, const char* command, const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        if (command != nullptr) {
            argv.push_back(const_cast<char*>(command));
        }
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        std::perror("execv");
        _exit(127);
    }
    return pid;
}

pid_t start_live(const std::string& tool, const std::vector<std::string>& args) {
    return start_program(tool, "live", args);
}

// The processor time (user + system) a process has taken so far, in seconds.
double process_seconds(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE* f = std::fopen(path, "r");
    if (f == nullptr) {
        return 0;
    }
    char text[1024] = {};
    const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = 0;
    // Fields after the command name in parentheses: state is field 3, utime 14, stime 15.
    const char* rest = std::strrchr(text, ')');
    unsigned long utime = 0, stime = 0;
    if (rest == nullptr ||
        std::sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2) {
        return 0;
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Stops live with SIGINT; answers its processor time in seconds.
double stop_live(pid_t pid) {
    kill(pid, SIGINT);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "live ended with status %d\n", status);
    }
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int udp_socket(int& port) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

std::string write_cal(const tavrix::sim::cal_bytes& cal, const std::string& dir) {
    const std::string path = dir + "/bench.cal";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(cal.data(), 1, cal.size(), f);
    std::fclose(f);
    return path;
}

void latency(const std::string& tool, const std::string& dir, int count) {
    tavrix::sim::cal_bytes cal{};
    const auto records = records_for(double(count + WARM_UP + 1) / 160.0 + 1, cal);
    const std::string cal_path = write_cal(cal, dir);
    int port = 0;
    const int udp = udp_socket(port);
    const pty p = open_pty();
    const pid_t live =
        start_live(tool, {cal_path, "--device", p.slave, "--opentrack", "127.0.0.1:" + std::to_string(port)});
    wait_for_reader(p);
    std::vector<double> micros;
    micros.reserve(std::size_t(count));
    int lost = 0;
    auto due = clock_type::now();
    std::uint8_t datagram[64];
    // The stream stays whole: each turn writes the rest of the record before
    // and then the header that confirms it.
    write_all(p.master, records[0].data(), HEADER);
    for (int i = 1; i <= count + WARM_UP; ++i) {
        std::this_thread::sleep_until(due);
        due += RECORD_GAP;
        write_all(p.master, records[std::size_t(i - 1)].data() + HEADER, RECORD - HEADER);
        const auto sent = clock_type::now();
        write_all(p.master, records[std::size_t(i)].data(), HEADER);
        pollfd q{udp, POLLIN, 0};
        if (poll(&q, 1, 100) != 1) {
            lost += i > WARM_UP;
            continue;
        }
        const auto received = clock_type::now();
        recv(udp, datagram, sizeof datagram, 0);
        if (i > WARM_UP) {
            micros.push_back(std::chrono::duration<double, std::micro>(received - sent).count());
        }
    }
    stop_live(live);
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) { return micros[std::min(micros.size() - 1, std::size_t(q * double(micros.size())))]; };
    std::printf(
        "latency, confirming header on the pseudo-terminal to datagram on loopback (after the record's own "
        "6.25 ms), %zu records (%d without datagram): p50 %.0f us, p90 %.0f us, p99 %.0f us, max %.0f us\n",
        micros.size(), lost, at(0.50), at(0.90), at(0.99), micros.back());
}

// Live on `units` pseudo-terminals and, side by side in the same run, one
// `cat` each on as many others, reading the same bytes and throwing them
// away: the cost of being woken 160 times a second alone.
void cpu(const std::string& tool, const std::string& dir, int units, double seconds) {
    tavrix::sim::cal_bytes cal{};
    const auto records = records_for(seconds + 1, cal);
    const std::string cal_path = write_cal(cal, dir);
    int port = 0;
    const int udp = udp_socket(port);
    std::vector<pty> ptys;
    std::vector<pty> cat_ptys;
    std::vector<std::string> args{cal_path};
    for (int u = 0; u < units; ++u) {
        ptys.push_back(open_pty());
        cat_ptys.push_back(open_pty());
        args.insert(args.end(), {"--device", ptys.back().slave});
    }
    args.insert(args.end(), {"--out", dir + "/bench.csv", "--opentrack", "127.0.0.1:" + std::to_string(port)});
    const pid_t live = start_live(tool, args);
    std::vector<pid_t> cats;
    for (const pty& p : cat_ptys) {
        cats.push_back(start_program("/bin/cat", nullptr, {p.slave}));
    }
    for (const pty& p : ptys) {
        wait_for_reader(p);
    }
    for (const pty& p : cat_ptys) {
        wait_for_reader(p);
    }
    auto cat_seconds = [&] {
        double sum = 0;
        for (pid_t c : cats) {
            sum += process_seconds(c);
        }
        return sum;
    };
    auto due = clock_type::now();
    // Start-up (loading libraries, the calibration) is not what the goal is about:
    // the figure counts from the second second on.
    const std::size_t count = std::size_t((seconds + 1) * 160);
    double live_before = 0;
    double cat_before = 0;
    auto start = due;
    std::uint8_t sink[4096];
    for (std::size_t i = 0; i < count; ++i) {
        std::this_thread::sleep_until(due);
        due += RECORD_GAP;
        for (std::size_t u = 0; u < ptys.size(); ++u) {
            write_all(ptys[u].master, records[i].data(), RECORD);
            write_all(cat_ptys[u].master, records[i].data(), RECORD);
        }
        while (recv(udp, sink, sizeof sink, MSG_DONTWAIT) > 0) {
        }
        if (i == 160) {
            start = clock_type::now();
            live_before = process_seconds(live);
            cat_before = cat_seconds();
        }
    }
    const double wall = std::chrono::duration<double>(clock_type::now() - start).count();
    const double live_used = process_seconds(live) - live_before;
    const double cat_used = cat_seconds() - cat_before;
    for (pid_t c : cats) {
        kill(c, SIGTERM);
        waitpid(c, nullptr, 0);
    }
    const double whole = stop_live(live);
    std::printf(
        "%d unit%s at 160 records/s each over %.1f s: live (CSV and opentrack on) %.2f %% of one core (%.2f s; "
        "%.2f s with start-up and exit), side by side cat %.2f %% (%.2f s)\n",
        units, units == 1 ? "" : "s", wall, 100 * live_used / wall, live_used, whole, 100 * cat_used / wall, cat_used);
    for (const pty& p : ptys) {
        close(p.master);
    }
    for (const pty& p : cat_ptys) {
        close(p.master);
    }
    close(udp);
}

}  // namespace

int main(int argc, char** argv) {
    std::string tool;
    int records = 10000;
    double seconds = 60;
    std::string what = "all";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--tool") {
            tool = argv[i + 1];
        } else if (name == "--records") {
            records = std::atoi(argv[i + 1]);
        } else if (name == "--seconds") {
            seconds = std::atof(argv[i + 1]);
        } else if (name == "--what") {
            what = argv[i + 1];
        }
    }
    if (tool.empty() || records < 1 || seconds <= 0 || (what != "all" && what != "latency" && what != "cpu")) {
        std::fprintf(
            stderr,
            "usage: tavrix_live_bench --tool PATH/tavrix [--records N] [--seconds S] [--what latency|cpu|all]\n");
        return 2;
    }
    char dir_template[] = "/tmp/tavrix-live-bench-XXXXXX";
    const char* dir = mkdtemp(dir_template);
    std::signal(SIGPIPE, SIG_IGN);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (what != "cpu") {
        latency(tool, dir, records);
    }
    if (what != "latency") {
        cpu(tool, dir, 1, seconds);
        cpu(tool, dir, 4, seconds);
    }
    for (const char* name : {"/bench.cal", "/bench.csv"}) {
        unlink((std::string(dir) + name).c_str());
    }
    rmdir(dir);
    return 0;
}
