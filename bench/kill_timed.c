/* Kills a program with SIGKILL at a chosen moment, for bench/kill_nights.sh --timed:
 *
 *   kill_timed after NS PROGRAM [ARGUMENT ...]
 *       NS nanoseconds after it was started
 *   kill_timed write K NS REPORT PROGRAM [ARGUMENT ...]
 *       NS nanoseconds after its K-th long write (write or pwrite64 of more than two pages to
 *       a descriptor above 2) began: the kernel may then be copying the write's pages
 *
 * With write, the program runs traced until that write, which it is let go into; the file,
 * its offset and the write's length are written to the file REPORT ("PATH OFFSET BYTES"), or,
 * when the program ended first, how many long writes it made ("ended after N"). Exits with
 * the program's status: its exit code, or 128 plus the signal that ended it. K 0 kills
 * nothing and lists every long write so. Linux only. */
#define _GNU_SOURCE
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { long_write = 2 * 4096 };

static long long now_ns(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

static int status_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

static void sleep_until(long long at) {
    struct timespec when = {at / 1000000000LL, at % 1000000000LL};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, NULL) == EINTR) {
    }
}

/* Where the write the stopped child is entering goes. */
static void print_target(FILE* report, pid_t child, const struct __ptrace_syscall_info* info) {
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/%d/fd/%llu", (int)child,
             (unsigned long long)info->entry.args[0]);
    ssize_t length = readlink(link, path, sizeof path - 1);
    path[length > 0 ? length : 0] = '\0';
    long long offset = (long long)info->entry.args[3];
    if (info->entry.nr == SYS_write) {
        /* From the file's position. */
        char fdinfo[64];
        snprintf(fdinfo, sizeof fdinfo, "/proc/%d/fdinfo/%llu", (int)child,
                 (unsigned long long)info->entry.args[0]);
        FILE* file = fopen(fdinfo, "r");
        offset = -1;
        if (file != NULL) {
            if (fscanf(file, "pos: %lld", &offset) != 1) offset = -1;
            fclose(file);
        }
    }
    fprintf(report, "%s %lld %llu\n", path, offset, (unsigned long long)info->entry.args[2]);
    fflush(report);
}

int main(int argc, char** argv) {
    int in_write = argc >= 6 && strcmp(argv[1], "write") == 0;
    if (!in_write && !(argc >= 4 && strcmp(argv[1], "after") == 0)) {
        fprintf(stderr, "usage: kill_timed after NS PROGRAM [ARGUMENT ...]\n"
                        "       kill_timed write K NS REPORT PROGRAM [ARGUMENT ...]\n");
        return 2;
    }
    long wanted = in_write ? atol(argv[2]) : 0;
    long long delay = atoll(argv[in_write ? 3 : 2]);
    char** program = argv + (in_write ? 5 : 3);
    FILE* report = in_write ? fopen(argv[4], "w") : NULL;
    if (in_write && report == NULL) {
        perror(argv[4]);
        return 1;
    }

    long long started = now_ns();
    pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        if (in_write) {
            ptrace(PTRACE_TRACEME, 0, NULL, NULL);
            raise(SIGSTOP);
        }
        execvp(program[0], program);
        _exit(127);
    }
    int status = 0;
    if (!in_write) {
        sleep_until(started + delay);
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return status_of(status);
    }

    waitpid(child, &status, 0); /* its SIGSTOP */
    ptrace(PTRACE_SETOPTIONS, child, NULL, (void*)(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    long seen = 0;
    int pass = 0; /* a signal to hand on */
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, child, NULL, (void*)(long)pass) != 0) break;
        pass = 0;
        if (waitpid(child, &status, 0) < 0 || WIFEXITED(status) || WIFSIGNALED(status)) break;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            pass = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
            continue;
        }
        struct __ptrace_syscall_info info;
        if (ptrace(PTRACE_GET_SYSCALL_INFO, child, (void*)sizeof info, &info) <= 0 ||
            info.op != PTRACE_SYSCALL_INFO_ENTRY)
            continue;
        if ((info.entry.nr != SYS_write && info.entry.nr != SYS_pwrite64) ||
            info.entry.args[0] <= 2 || info.entry.args[2] <= long_write)
            continue;
        ++seen;
        if (wanted == 0) print_target(report, child, &info);
        if (seen != wanted) continue;
        print_target(report, child, &info);
        /* Let go into the write, untraced, and killed on the way. */
        long long from = now_ns();
        ptrace(PTRACE_DETACH, child, NULL, NULL);
        while (now_ns() - from < delay) {
        }
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return status_of(status);
    }
    fprintf(report, "ended after %ld\n", seen);
    return status_of(status);
}
