#pragma once

// Runs work in a forked child whose address space may grow by headroom bytes beyond what it
// has at the fork; gives the child's exit code, or minus the signal that ended it.

#include <cstddef>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace varnoli::test {

inline int withMemoryLimit(std::size_t headroom, const std::function<int()>& work) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        unsigned long pages = 0;
        std::FILE* statm = std::fopen("/proc/self/statm", "r");
        if (statm == nullptr || std::fscanf(statm, "%lu", &pages) != 1) {
            ::_exit(90);
        }
        std::fclose(statm);
        const auto now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
        const struct rlimit limit { now + headroom, now + headroom };
        if (::setrlimit(RLIMIT_AS, &limit) != 0) {
            ::_exit(91);
        }
        ::_exit(work());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) {
        return -1000;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

} // namespace varnoli::test
