// Runs a shell line and writes its peak resident size, in bytes, to a file:
//   velmora_peak_memory REPORT 'SHELL LINE'
// A program started straight from the test process would count the test
// process's own pages, which it shares until it replaces itself; started
// from this small program, it counts only what it uses.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s REPORT 'SHELL LINE'\n", argv[0]);
        return 2;
    }
    const pid_t child = fork();
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", argv[2], static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return 125;
    std::FILE* report = std::fopen(argv[1], "w");
    if (report == nullptr) return 125;
    // The shell's own size and, through it, the largest of the programs it waited for.
    std::fprintf(report, "%lld\n", static_cast<long long>(usage.ru_maxrss) * 1024);
    if (std::fclose(report) != 0) return 125;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 126;
}
