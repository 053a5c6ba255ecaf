/* Times one run of a program from just before it is started to its end, for bench/night.sh:
 * a shell's own fork (a millisecond for a big shell) would be timed with it otherwise, as
 * much for a night of a few milliseconds as for a long one.
 *
 *   stopwatch SECONDS_FILE PROGRAM [ARGUMENT...]
 *
 * The program gets the stopwatch's standard input, output, error and environment; it is
 * started by posix_spawn (a vfork, no copy of the stopwatch's memory). The wall seconds go
 * to SECONDS_FILE; the exit code is the program's, or 1 when it did not end by itself. */
#define _GNU_SOURCE
#include <errno.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: stopwatch SECONDS_FILE PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t child;
    int failed = posix_spawn(&child, argv[2], NULL, NULL, argv + 2, environ);
    if (failed != 0) {
        fprintf(stderr, "stopwatch: cannot start %s: %s\n", argv[2], strerror(failed));
        return 1;
    }
    int status;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            fprintf(stderr, "stopwatch: cannot wait for %s: %s\n", argv[2], strerror(errno));
            return 1;
        }
    }
    clock_gettime(CLOCK_MONOTONIC, &end);

    FILE* out = fopen(argv[1], "w");
    if (out == NULL) {
        fprintf(stderr, "stopwatch: cannot open %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    double seconds = (double)(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9;
    if (fprintf(out, "%.6f\n", seconds) < 0 || fclose(out) != 0) {
        fprintf(stderr, "stopwatch: cannot write %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    fprintf(stderr, "stopwatch: %s ended by signal %d\n", argv[2], WTERMSIG(status));
    return 1;
}
