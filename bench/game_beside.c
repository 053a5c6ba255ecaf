/* A host game that goes on while the night runs: every INTERVAL microseconds it writes into
 * the game's directory a note to an NPC and a line of news, every eighth time a post in
 * bar.txt, every third time an edit of the next human's record in player.dat, the way a
 * door game writes them, and logs each.
 *
 *   game_beside HOSTDIR LOG [INTERVAL]      write until SIGTERM (default every 1000 us);
 *                                           SIGUSR1 when a night starts again after a kill
 *   game_beside --count HOSTDIR LOG FOUND   after the night: what the game wrote that is
 *                                           missing or misplaced; FOUND is player.dat as the
 *                                           night found it
 *
 * A note goes on the end of the NPC's mailbox in one write. The NPC takes out whatever its
 * mailbox holds when it reads it; a note sent after that must stay. The game sees the read
 * (inotify's IN_CLOSE_NOWRITE on the mailbox: a file opened for reading only, closed after
 * it was read; the night's appends open theirs for writing) and logs whether the note came
 * after it; only those are counted, the others may be answered.
 * A news line and its divider go on the end of lognow.txt in one write. A bar post is read,
 * moved up and written back in place, as the game keeps its 18-line window. A human's edit
 * writes a new number into a reserved range of the record (the engine never changes those
 * bytes), so the last edit must be what the record holds unless the night changed the record
 * itself; then the night's record stands, and those are counted apart. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#define RECORD 236
#define MAX_RECORDS 256
#define EDIT_AT 74 /* a reserved range of four bytes */

static const char* separator =
    "`0-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-`2";
static const char* divider = "`.                                `2-`0=`2-`0=`2-`0=`2-";
static volatile sig_atomic_t stopped = 0, nightAgain = 0;

static void stop(int signal) {
    (void)signal;
    stopped = 1;
}

/* SIGUSR1: a night starts again (after a kill), and its NPCs read their mail anew. */
static void again(int signal) {
    (void)signal;
    nightAgain = 1;
}

static char* readAll(const char* path, size_t* size) {
    int fd = open(path, O_RDONLY);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
        if (fd >= 0) close(fd);
        *size = 0;
        return NULL;
    }
    char* bytes = malloc((size_t)info.st_size + 1);
    ssize_t got = read(fd, bytes, (size_t)info.st_size);
    close(fd);
    *size = got > 0 ? (size_t)got : 0;
    bytes[*size] = 0;
    return bytes;
}

static int isNpc(const unsigned char* record) {
    return record[21] == 4 && memcmp(record + 22, "NPC\xff", 4) == 0;
}

/* Records of player.dat: 1 for an NPC, 2 for a human, 0 for an empty or deleted record. */
static int kinds(const char* player, int* kind) {
    size_t size = 0;
    unsigned char* bytes = (unsigned char*)readAll(player, &size);
    int count = (int)(size / RECORD);
    if (count > MAX_RECORDS) count = MAX_RECORDS;
    for (int r = 0; r < count; ++r) {
        const unsigned char* record = bytes + (size_t)r * RECORD;
        int named = record[0] > 0 && !(record[0] == 1 && record[1] == 'X');
        kind[r] = !named ? 0 : isNpc(record) ? 1 : 2;
    }
    free(bytes);
    return count;
}

static void appendOnce(const char* path, const char* bytes) {
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT, 0666);
    if (fd < 0) return;
    if (write(fd, bytes, strlen(bytes)) < 0) {
    }
    close(fd);
}

/* The bar's window moved up by one entry, written back in place. */
static void postInBar(const char* path, long n) {
    int fd = open(path, O_RDWR);
    if (fd < 0) return;
    char old[8192];
    ssize_t got = read(fd, old, sizeof old - 1);
    old[got > 0 ? got : 0] = 0;
    char* lines[18] = {0};
    int count = 0;
    for (char* at = old; *at && count < 18;) {
        char* end = strstr(at, "\r\n");
        if (!end) end = at + strlen(at);
        lines[count++] = at;
        at = *end ? end + 2 : end;
        *end = 0;
    }
    char bar[8192] = "";
    size_t used = 0;
    for (int line = 2; line < 18; ++line)
        used += (size_t)snprintf(bar + used, sizeof bar - used, "%s\r\n",
                                 line < count ? lines[line] : "");
    used += (size_t)snprintf(bar + used, sizeof bar - used,
                             "  `%%Game Player:\r\n  `2Game post #%ld\r\n", n);
    if (pwrite(fd, bar, used, 0) < 0 || ftruncate(fd, (off_t)used) != 0) {
    }
    close(fd);
}

static void editHuman(const char* player, int record, long n) {
    int fd = open(player, O_WRONLY);
    if (fd < 0) return;
    unsigned char value[4] = {(unsigned char)n, (unsigned char)(n >> 8), (unsigned char)(n >> 16),
                              (unsigned char)(n >> 24)};
    if (pwrite(fd, value, 4, (off_t)(record - 1) * RECORD + EDIT_AT) != 4) {
    }
    close(fd);
}

static int write_(const char* host, const char* logPath, long interval) {
    char player[4096], news[4096], bar[4096], path[4096];
    snprintf(player, sizeof player, "%splayer.dat", host);
    snprintf(news, sizeof news, "%slognow.txt", host);
    snprintf(bar, sizeof bar, "%sbar.txt", host);
    int kind[MAX_RECORDS] = {0};
    int count = kinds(player, kind);
    int npcs[MAX_RECORDS], humans[MAX_RECORDS], npcCount = 0, humanCount = 0;
    for (int r = 0; r < count; ++r) {
        if (kind[r] == 1) npcs[npcCount++] = r + 1;
        if (kind[r] == 2) humans[humanCount++] = r + 1;
    }
    if (npcCount == 0 || humanCount == 0) {
        fprintf(stderr, "game_beside: %s holds no NPC or no human\n", player);
        return 1;
    }
    int watch = inotify_init1(IN_NONBLOCK);
    if (watch < 0 || inotify_add_watch(watch, host, IN_CLOSE_NOWRITE) < 0) {
        perror("game_beside: inotify");
        return 1;
    }
    char mailboxRead[MAX_RECORDS] = {0};
    FILE* log = fopen(logPath, "w");
    if (!log) {
        perror(logPath);
        return 1;
    }
    signal(SIGTERM, stop);
    signal(SIGUSR1, again);
    struct timespec pause = {interval / 1000000, (interval % 1000000) * 1000};
    for (long n = 1; !stopped; ++n) {
        char events[4096];
        ssize_t got;
        if (nightAgain) {
            while (read(watch, events, sizeof events) > 0) {
            }
            memset(mailboxRead, 0, sizeof mailboxRead);
            nightAgain = 0;
        }
        while ((got = read(watch, events, sizeof events)) > 0)
            for (char* at = events; at < events + got;) {
                struct inotify_event* event = (struct inotify_event*)at;
                int number = -1;
                if (event->len > 0 && sscanf(event->name, "mail%d.dat", &number) == 1 &&
                    number >= 0 && number < MAX_RECORDS)
                    mailboxRead[number] = 1;
                at += sizeof *event + event->len;
            }
        char text[1024];
        int kind = (int)(n % 4);
        /* A post every eighth tick, so the night's entries do not always push the game's out
         * of the window before it is looked at; each human is edited once, every third tick, so
         * no later edit hides one the night undid. */
        if ((kind == 3 && n % 32 != 3) || (kind == 0 && (n % 12 != 0 || n / 12 > humanCount)))
            kind = -1;
        switch (kind) {
        case -1:
            break;
        case 1: {
            int record = npcs[(n / 4) % npcCount];
            snprintf(path, sizeof path, "%smail%d.dat", host, record - 1);
            snprintf(text, sizeof text,
                     "\r\n  `0Game Player`2 sent you this...\r\n%s\r\nGame note #%ld\r\n`%%\r\n"
                     "`-%03d\r\n",
                     separator, n, humans[0] - 1);
            int after = mailboxRead[record - 1];
            appendOnce(path, text);
            struct timespec now;
            clock_gettime(CLOCK_REALTIME, &now);
            fprintf(log, "N %ld %d %d %ld.%06ld\n", n, record, after, (long)now.tv_sec % 86400,
                    now.tv_nsec / 1000);
            break;
        }
        case 2:
            snprintf(text, sizeof text, "  `%%Game news #%ld\r\n%s\r\n", n, divider);
            appendOnce(news, text);
            fprintf(log, "W %ld\n", n);
            break;
        case 3:
            postInBar(bar, n);
            fprintf(log, "B %ld\n", n);
            break;
        default: {
            int record = humans[n / 12 - 1];
            editHuman(player, record, n);
            fprintf(log, "H %ld %d\n", n, record);
        }
        }
        if (n % 4 == 0) nanosleep(&pause, NULL);
    }
    fclose(log);
    return 0;
}

/* Where the nth note, news line or post stands in the text; -1 when it is not there. */
static long find(const char* text, const char* what) {
    const char* at = strstr(text, what);
    return at ? at - text : -1;
}

static int count_(const char* host, const char* logPath, const char* foundPath) {
    char path[4096];
    FILE* log = fopen(logPath, "r");
    if (!log) {
        perror(logPath);
        return 1;
    }
    size_t newsSize = 0, barSize = 0, playerSize = 0, foundSize = 0;
    snprintf(path, sizeof path, "%slognow.txt", host);
    char* news = readAll(path, &newsSize);
    snprintf(path, sizeof path, "%sbar.txt", host);
    char* bar = readAll(path, &barSize);
    snprintf(path, sizeof path, "%splayer.dat", host);
    unsigned char* player = (unsigned char*)readAll(path, &playerSize);
    unsigned char* found = (unsigned char*)readAll(foundPath, &foundSize);
    long notes = 0, notesBefore = 0, newsLines = 0, posts = 0, edits = 0;
    long lostNotes = 0, misplacedNotes = 0, takenNotes = 0, lostNews = 0, misplacedNews = 0;
    long lastNews = -1, lastPost = 0, firstPost = 0, postsInBar = 0, lostPosts = 0;
    long misplacedPosts = 0, lastInBar = -1;
    long lastEdit[MAX_RECORDS] = {0};
    long lastNoteAt[MAX_RECORDS];
    for (int r = 0; r < MAX_RECORDS; ++r)
        lastNoteAt[r] = -1;
    char kind;
    long n;
    char text[1024];
    while (fscanf(log, " %c %ld", &kind, &n) == 2) {
        if (kind == 'N') {
            int record = 0, after = 0;
            double sent = 0; /* seconds into the day: for reading the log beside a trace */
            if (fscanf(log, "%d %d %lf", &record, &after, &sent) != 3) break;
            snprintf(path, sizeof path, "%smail%d.dat", host, record - 1);
            size_t size = 0;
            char* mailbox = readAll(path, &size);
            snprintf(text, sizeof text,
                     "\r\n  `0Game Player`2 sent you this...\r\n%s\r\nGame note #%ld\r\n`%%\r\n`-",
                     separator, n);
            long at = mailbox ? find(mailbox, text) : -1;
            ++notes;
            if (!after) {
                ++notesBefore;
                if (at < 0) ++takenNotes;
            } else if (at < 0) {
                ++lostNotes;
            } else if (at < lastNoteAt[record]) {
                ++misplacedNotes;
            }
            if (at >= 0) lastNoteAt[record] = at;
            free(mailbox);
        } else if (kind == 'W') {
            ++newsLines;
            snprintf(text, sizeof text, "\r\n  `%%Game news #%ld\r\n%s\r\n", n, divider);
            long at = news ? find(news, text) : -1;
            if (at < 0)
                ++lostNews;
            else if (at < lastNews || find(news + at + 1, text) >= 0)
                ++misplacedNews;
            if (at >= 0) lastNews = at;
        } else if (kind == 'B') {
            ++posts;
            if (firstPost == 0) firstPost = n;
            lastPost = n;
            snprintf(text, sizeof text, "  `%%Game Player:\r\n  `2Game post #%ld\r\n", n);
            long at = bar ? find(bar, text) : -1;
            if (at >= 0) {
                ++postsInBar;
                if (at < lastInBar) ++misplacedPosts;
                lastInBar = at;
            }
        } else if (kind == 'H') {
            int record = 0;
            if (fscanf(log, "%d", &record) != 1) break;
            ++edits;
            if (record > 0 && record <= MAX_RECORDS) lastEdit[record - 1] = n;
        }
    }
    fclose(log);
    /* The bar keeps the last nine entries: the posts still there must be the latest, one after
     * the other; an older post there with a later one gone was written over. */
    if (postsInBar > 0) {
        long expected = postsInBar;
        long newest = 0;
        for (long p = lastPost; p >= firstPost && newest == 0; p -= 32) {
            snprintf(text, sizeof text, "  `%%Game Player:\r\n  `2Game post #%ld\r\n", p);
            if (find(bar, text) >= 0) newest = p;
        }
        long present = 0;
        for (long p = newest; p >= firstPost && present < expected; p -= 32) {
            snprintf(text, sizeof text, "  `%%Game Player:\r\n  `2Game post #%ld\r\n", p);
            if (find(bar, text) >= 0)
                ++present;
            else
                ++lostPosts;
        }
        if (newest != lastPost) {
            /* Posts after the newest one left: only more entries on top could have pushed them
             * out, and then it would be gone too. */
            lostPosts += (lastPost - newest) / 32;
        }
    }
    long editsKept = 0, editsLost = 0, editsNight = 0;
    for (int r = 0; r < MAX_RECORDS; ++r) {
        if (lastEdit[r] == 0) continue;
        size_t at = (size_t)r * RECORD;
        if (at + RECORD > playerSize || at + RECORD > foundSize) {
            ++editsLost;
            continue;
        }
        const unsigned char* now = player + at;
        long held = (long)now[EDIT_AT] | (long)now[EDIT_AT + 1] << 8 |
                    (long)now[EDIT_AT + 2] << 16 | (long)now[EDIT_AT + 3] << 24;
        int nightChanged =
            memcmp(now, found + at, EDIT_AT) != 0 ||
            memcmp(now + EDIT_AT + 4, found + at + EDIT_AT + 4, RECORD - EDIT_AT - 4) != 0;
        if (held == lastEdit[r])
            ++editsKept;
        else if (nightChanged)
            ++editsNight;
        else
            ++editsLost;
    }
    printf("notes %ld (%ld sent before the NPC read its mail, %ld of them answered) lost %ld "
           "misplaced %ld; news %ld lost %ld misplaced %ld; bar posts %ld (%ld still in the "
           "window) lost %ld misplaced %ld; humans edited %ld kept %ld lost %ld (changed by the "
           "night too, whose record stands: %ld)\n",
           notes, notesBefore, takenNotes, lostNotes, misplacedNotes, newsLines, lostNews,
           misplacedNews, posts, postsInBar, lostPosts, misplacedPosts, edits, editsKept, editsLost,
           editsNight);
    free(news);
    free(bar);
    free(player);
    free(found);
    return lostNotes + misplacedNotes + lostNews + misplacedNews + lostPosts + misplacedPosts +
                       editsLost >
                   0
               ? 2
               : 0;
}

int main(int argc, char** argv) {
    if (argc == 5 && strcmp(argv[1], "--count") == 0) return count_(argv[2], argv[3], argv[4]);
    if (argc == 3 || argc == 4) return write_(argv[1], argv[2], argc == 4 ? atol(argv[3]) : 1000);
    fprintf(stderr, "usage: game_beside HOSTDIR LOG [INTERVAL] | --count HOSTDIR LOG FOUND\n");
    return 64;
}
