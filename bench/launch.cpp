// Start-up of programs started alternately, as a new user's machine sees it:
//
//   bench_launch ROUNDS PROGRAM [PROGRAM...]
//
// Each PROGRAM is a path, optionally followed by ";NAME=VALUE" settings for its environment.
// Every run gets a fresh home, program and runtime directory (a new user's first start) unless
// a setting says otherwise, and VARNOLI_BENCH_EXIT_AT_PAINT, so that a benchmark build ends at
// its first paint. The setting ";seed=DIR" copies what DIR holds into the fresh program
// directory before each run (a log, a journal to recover). Per program: launch (fork) to
// first paint and the peak resident memory, as median and range, and the medians' ratio to
// the last program. Runs on the DISPLAY given.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct Program {
    std::string argument;
    std::string path;
    std::vector<std::string> env;
    std::string seed;
    std::vector<double> launchMs;
    std::vector<double> rssMb;
};

long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

Program parse(const std::string& argument) {
    Program p;
    p.argument = argument;
    std::size_t at = argument.find(';');
    p.path = argument.substr(0, at);
    while (at != std::string::npos) {
        const std::size_t next = argument.find(';', at + 1);
        std::string setting =
            argument.substr(at + 1, next == std::string::npos ? next : next - at - 1);
        if (setting.rfind("seed=", 0) == 0) {
            p.seed = setting.substr(5);
        } else {
            p.env.push_back(std::move(setting));
        }
        at = next;
    }
    return p;
}

bool runOnce(Program& p, const std::string& scratch) {
    const std::string home = scratch + "/home";
    const std::string run = scratch + "/run";
    const std::string data = home + "/data";
    std::string clean = "rm -rf '" + home + "' '" + run + "' && mkdir -p '" + data +
                        "' && mkdir -m 700 '" + run + "'";
    if (!p.seed.empty()) {
        // Synced: a copy still dirty in the page cache would make the program's first fsync
        // of the log write all of it, a cost no log that has been there a while has.
        clean += " && cp -a '" + p.seed + "/.' '" + data + "/' && sync '" + data + "'/*";
    }
    if (std::system(clean.c_str()) != 0) {
        return false;
    }
    int out[2];
    if (pipe(out) != 0) {
        return false;
    }
    const long long started = monotonicNs();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        // The instance's lock and channel there too, never in the user's real place.
        setenv("VARNOLI_RUNTIME_DIR", run.c_str(), 1);
        setenv("VARNOLI_TEMP_DIR", run.c_str(), 1);
        setenv("VARNOLI_PROGRAM_DIR", data.c_str(), 1);
        setenv("VARNOLI_BENCH_EXIT_AT_PAINT", "1", 1);
        for (const std::string& e : p.env) {
            putenv(const_cast<char*>(e.c_str()));
        }
        execl(p.path.c_str(), p.path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[256];
    ssize_t n = 0;
    while ((n = read(out[0], buf, sizeof buf)) > 0) {
        text.append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    long long painted = 0;
    if (std::sscanf(text.c_str(), "painted %lld", &painted) != 1 || !WIFEXITED(status)) {
        std::fprintf(stderr, "%s: no paint seen\n", p.argument.c_str());
        return false;
    }
    p.launchMs.push_back(static_cast<double>(painted - started) / 1e6);
    p.rssMb.push_back(static_cast<double>(usage.ru_maxrss) / 1024.0);
    return true;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ROUNDS PROGRAM[;NAME=VALUE...] ...\n", argv[0]);
        return 2;
    }
    const int rounds = std::max(1, std::atoi(argv[1]));
    std::vector<Program> programs;
    for (int i = 2; i < argc; ++i) {
        programs.push_back(parse(argv[i]));
    }
    char scratchTemplate[] = "/tmp/bench_launch.XXXXXX";
    const char* scratch = mkdtemp(scratchTemplate);
    if (scratch == nullptr) {
        return 1;
    }
    // One warm-up run each, so the page cache holds every library for all of them.
    for (Program& p : programs) {
        if (!runOnce(p, scratch)) {
            return 1;
        }
        p.launchMs.clear();
        p.rssMb.clear();
    }
    for (int r = 0; r < rounds; ++r) {
        for (Program& p : programs) {
            if (!runOnce(p, scratch)) {
                return 1;
            }
        }
    }
    std::system((std::string("rm -rf '") + scratch + "'").c_str());
    const Program& base = programs.back();
    const double baseMs = median(base.launchMs);
    const double baseMb = median(base.rssMb);
    std::printf(
        "| program | launch to paint, ms (median, range) | ratio | peak RSS, MB | ratio |\n");
    std::printf("|---|---|---|---|---|\n");
    for (const Program& p : programs) {
        const double ms = median(p.launchMs);
        const double mb = median(p.rssMb);
        std::printf("| %s | %.1f (%.1f-%.1f) | %.3f | %.2f (%.2f-%.2f) | %.3f |\n",
                    p.argument.c_str(), ms, *std::min_element(p.launchMs.begin(), p.launchMs.end()),
                    *std::max_element(p.launchMs.begin(), p.launchMs.end()), ms / baseMs, mb,
                    *std::min_element(p.rssMb.begin(), p.rssMb.end()),
                    *std::max_element(p.rssMb.begin(), p.rssMb.end()), mb / baseMb);
    }
    return 0;
}
