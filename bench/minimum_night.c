/* The least I/O a night can do: it replays a plan made from one real night's before and after
 * (bench/night.sh makes it) with as few system calls as the changes allow, so that the
 * engine's night can be timed against it.
 *
 *   minimum_night PLAN      run from the folder the plan's paths are relative to
 *
 * The plan is one file of steps, each a line "OP [LENGTH] PATH" and, where a LENGTH is
 * given, that many bytes of content right after the line:
 *   R PATH        read the whole file (a file the night reads)
 *   A LEN PATH    append the bytes in one write (created if the night created it)
 *   W LEN PATH    rewrite the file in place with the bytes (a bar, an emptied mailbox)
 *   S LEN PATH    replace the file safely: PATH.min written, fsync, renamed over PATH
 *   D PATH        remove the file
 * The steps run in the plan's order, then one syncfs makes the rest durable. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char readBuffer[1 << 20];

static int fail(const char* what, const char* path) {
    fprintf(stderr, "minimum_night: %s %s: %s\n", what, path, strerror(errno));
    return 1;
}

/* Writes all of [data, data + length) to fd; one write unless the kernel takes less. */
static int writeAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t written = write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        data += written;
        length -= (size_t)written;
    }
    return 0;
}

static int readWhole(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail("cannot open", path);
    ssize_t got;
    while ((got = read(fd, readBuffer, sizeof readBuffer)) != 0) {
        if (got < 0 && errno != EINTR) {
            close(fd);
            return fail("cannot read", path);
        }
    }
    close(fd);
    return 0;
}

static int writeFile(const char* path, int flags, const char* data, size_t length, int sync) {
    int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666);
    if (fd < 0) return fail("cannot open", path);
    if (writeAll(fd, data, length) != 0 || (sync && fsync(fd) != 0)) {
        close(fd);
        return fail("cannot write", path);
    }
    if (close(fd) != 0) return fail("cannot close", path);
    return 0;
}

static int replaceSafely(const char* path, const char* data, size_t length) {
    char temporary[4096];
    if (snprintf(temporary, sizeof temporary, "%s.min", path) >= (int)sizeof temporary) {
        errno = ENAMETOOLONG;
        return fail("path too long", path);
    }
    if (writeFile(temporary, O_TRUNC, data, length, 1) != 0) return 1;
    if (rename(temporary, path) != 0) return fail("cannot rename over", path);
    return 0;
}

/* The whole plan in memory, read with as few calls as its size allows. */
static char* loadPlan(const char* path, size_t* size) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return NULL;
    size_t capacity = 1 << 20, used = 0;
    char* plan = malloc(capacity);
    for (;;) {
        if (plan == NULL) break;
        if (used == capacity) {
            char* bigger = realloc(plan, capacity *= 2);
            if (bigger == NULL) {
                free(plan);
                plan = NULL;
                break;
            }
            plan = bigger;
        }
        ssize_t got = read(fd, plan + used, capacity - used);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            free(plan);
            plan = NULL;
            break;
        }
        if (got == 0) break;
        used += (size_t)got;
    }
    close(fd);
    *size = used;
    return plan;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: minimum_night PLAN\n");
        return 2;
    }
    size_t size = 0;
    char* plan = loadPlan(argv[1], &size);
    if (plan == NULL) return fail("cannot read the plan", argv[1]);

    size_t at = 0;
    while (at < size) {
        char* line = plan + at;
        char* end = memchr(line, '\n', size - at);
        if (end == NULL || end - line < 3 || line[1] != ' ') {
            fprintf(stderr, "minimum_night: broken plan at byte %zu\n", at);
            return 1;
        }
        *end = '\0';
        at = (size_t)(end - plan) + 1;
        char op = line[0];
        char* path = line + 2;
        size_t length = 0;
        if (op == 'A' || op == 'W' || op == 'S') {
            char* afterNumber;
            length = strtoull(path, &afterNumber, 10);
            if (*afterNumber != ' ' || length > size - at) {
                fprintf(stderr, "minimum_night: broken step %s\n", line);
                return 1;
            }
            path = afterNumber + 1;
        }
        const char* data = plan + at;
        at += length;
        int failed;
        switch (op) {
        case 'R':
            failed = readWhole(path);
            break;
        case 'A':
            failed = writeFile(path, O_APPEND, data, length, 0);
            break;
        case 'W':
            failed = writeFile(path, O_TRUNC, data, length, 0);
            break;
        case 'S':
            failed = replaceSafely(path, data, length);
            break;
        case 'D':
            failed = unlink(path) != 0 ? fail("cannot remove", path) : 0;
            break;
        default:
            fprintf(stderr, "minimum_night: unknown step %s\n", line);
            return 1;
        }
        if (failed) return 1;
    }

    int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (here < 0 || syncfs(here) != 0) return fail("cannot sync", ".");
    close(here);
    free(plan);
    return 0;
}
