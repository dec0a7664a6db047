/*
 * The counting core of the crash-step library: see CrashStepCore.h.
 *
 * Plain C without the sanitizers' flags: it must load into any test program,
 * an AddressSanitizer build's included. Its own files (the log, the count's
 * file) go through the system calls themselves: the library's open and write
 * would count them.
 */
#define _GNU_SOURCE
#undef _FORTIFY_SOURCE
#include "CrashStepCore.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

/* What the programs of one job share: in the count's file, mapped by each. */
struct JobCount {
    long steps;         /* the steps numbered so far */
    long writtenLogged; /* the last step after which a write was logged */
    pid_t first;        /* the job's first process */
    pid_t group;        /* the process group it leads; 0: none */
};

static pthread_once_t g_once = PTHREAD_ONCE_INIT;
static int g_active;
static pid_t g_pid;
static char g_roots[CrashStepMaxRoots][PATH_MAX];
static size_t g_rootLen[CrashStepMaxRoots];
static int g_rootCount;
static char g_log[PATH_MAX];
static long g_at;
static int g_after;
static int g_plainFs;
static char g_watch[CrashStepMaxRoots][PATH_MAX];
static size_t g_watchLen[CrashStepMaxRoots];
static int g_watchCount;
/* This process's own count until the job's is mapped (and when it cannot be). */
static struct JobCount g_ownCount = {0, -1, 0, 0};
static struct JobCount *g_job = &g_ownCount;

static const char StateVariable[] = "TV_CRASHSTEP_STATE";

/* --- paths ------------------------------------------------------------- */

/* The lexically clean form of the absolute path in: no "//", "." or ".."
   parts, no trailing '/'. 0 when it does not fit. */
static int cleanPath(const char *in, char *out, size_t cap)
{
    size_t len = 0;
    const char *p = in;
    while (*p) {
        while (*p == '/')
            ++p;
        const char *part = p;
        while (*p && *p != '/')
            ++p;
        const size_t n = (size_t)(p - part);
        if (n == 0 || (n == 1 && part[0] == '.'))
            continue;
        if (n == 2 && part[0] == '.' && part[1] == '.') {
            while (len > 0 && out[len - 1] != '/')
                --len;
            if (len > 0)
                --len;
            continue;
        }
        if (len + 1 + n + 1 > cap)
            return 0;
        out[len++] = '/';
        memcpy(out + len, part, n);
        len += n;
    }
    if (len == 0) {
        if (cap < 2)
            return 0;
        out[len++] = '/';
    }
    out[len] = '\0';
    return 1;
}

/* The absolute path of path, relative to the folder dirFd names (AT_FDCWD:
   the current folder). An empty path names dirFd itself (AT_EMPTY_PATH).
   0 when it cannot be known. */
static int absolutePath(int dirFd, const char *path, char *out, size_t cap)
{
    if (!path)
        return 0;
    if (path[0] == '/')
        return cleanPath(path, out, cap);
    char joined[2 * PATH_MAX + 2];
    size_t baseLen;
    if (dirFd == AT_FDCWD) {
        if (!getcwd(joined, PATH_MAX))
            return 0;
        baseLen = strlen(joined);
    } else {
        char link[64];
        snprintf(link, sizeof link, "/proc/self/fd/%d", dirFd);
        const ssize_t n = readlink(link, joined, PATH_MAX - 1);
        if (n <= 0)
            return 0;
        baseLen = (size_t)n;
    }
    const size_t pathLen = strlen(path);
    if (baseLen + 1 + pathLen + 1 > sizeof joined)
        return 0;
    joined[baseLen] = '/';
    memcpy(joined + baseLen + 1, path, pathLen + 1);
    return cleanPath(joined, out, cap);
}

static int underFolder(const char *path, char (*folders)[PATH_MAX], const size_t *lens, int count)
{
    for (int i = 0; i < count; ++i) {
        const size_t n = lens[i];
        if (strncmp(path, folders[i], n) == 0 && (path[n] == '\0' || path[n] == '/' || n == 1))
            return 1;
    }
    return 0;
}

static int underRoot(const char *path)
{
    return underFolder(path, g_roots, g_rootLen, g_rootCount);
}

static void addFolder(const char *text, size_t n, char (*folders)[PATH_MAX], size_t *lens, int *count)
{
    char given[PATH_MAX];
    if (n == 0 || n >= sizeof given || text[0] != '/' || *count >= CrashStepMaxRoots)
        return;
    memcpy(given, text, n);
    given[n] = '\0';
    if (!cleanPath(given, folders[*count], PATH_MAX))
        return;
    lens[*count] = strlen(folders[*count]);
    ++*count;
    /* A folder reached through a link is also met under its real name (a
       relative path resolved through the current folder or a descriptor). */
    char resolved[PATH_MAX];
    if (*count < CrashStepMaxRoots && realpath(given, resolved) && strcmp(resolved, folders[*count - 1]) != 0) {
        memcpy(folders[*count], resolved, strlen(resolved) + 1);
        lens[*count] = strlen(resolved);
        ++*count;
    }
}

static void addFolders(const char *list, char (*folders)[PATH_MAX], size_t *lens, int *count)
{
    const char *p = list;
    for (;;) {
        const char *end = strchr(p, ':');
        addFolder(p, end ? (size_t)(end - p) : strlen(p), folders, lens, count);
        if (!end)
            break;
        p = end + 1;
    }
}

/* --- the job's count ---------------------------------------------------- */

/* Maps the count's file at path (made afresh when make): 0 when it cannot. */
static int mapJobCount(const char *path, int make)
{
    const int flags = O_RDWR | O_CLOEXEC | (make ? O_CREAT | O_TRUNC : 0);
    const int fd = (int)syscall(SYS_openat, AT_FDCWD, path, flags, 0600);
    if (fd < 0)
        return 0;
    int ok = !make || syscall(SYS_ftruncate, fd, (long)sizeof(struct JobCount)) == 0;
    void *shared = ok ? mmap(NULL, sizeof(struct JobCount), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    close(fd);
    if (shared == MAP_FAILED)
        return 0;
    g_job = shared;
    return 1;
}

/* The job's first process: its count goes into a file the job's later
   programs find through the environment (empty: they count nothing). */
static void startJobCount(void)
{
    char path[PATH_MAX + 8];
    const int fits = g_log[0] && (size_t)snprintf(path, sizeof path, "%s.state", g_log) < sizeof path;
    if (fits && mapJobCount(path, 1)) {
        g_job->writtenLogged = -1;
        g_job->first = g_pid;
        g_job->group = getpgrp() == g_pid ? g_pid : 0;
        setenv(StateVariable, path, 1);
    } else {
        g_ownCount.first = g_pid;
        setenv(StateVariable, "", 1);
    }
}

static void init(void)
{
    const char *roots = getenv("TV_CRASHSTEP_ROOTS");
    const char *log = getenv("TV_CRASHSTEP_LOG");
    const char *at = getenv("TV_CRASHSTEP_AT");
    const char *when = getenv("TV_CRASHSTEP_WHEN");
    const char *watch = getenv("TV_CRASHSTEP_WATCH");
    if (roots)
        addFolders(roots, g_roots, g_rootLen, &g_rootCount);
    if (watch || roots)
        addFolders(watch ? watch : roots, g_watch, g_watchLen, &g_watchCount);
    if (log && strlen(log) < sizeof g_log)
        strcpy(g_log, log);
    if (at)
        g_at = strtol(at, NULL, 10);
    g_after = when && strcmp(when, "after") == 0;
    const char *plain = getenv("TV_CRASHSTEP_PLAINFS");
    g_plainFs = plain && strcmp(plain, "1") == 0;
    g_pid = getpid();
    g_active = g_rootCount > 0;
    if (!g_active)
        return;
    const char *state = getenv(StateVariable);
    if (!state)
        startJobCount();
    else if (!state[0] || !mapJobCount(state, 0))
        g_active = 0;
}

int crashStepWatching(void)
{
    pthread_once(&g_once, init);
    return g_active && getpid() == g_pid;
}

int crashStepPlainFs(void)
{
    return crashStepWatching() && g_plainFs;
}

int crashStepUnderRoot(int dirFd, const char *path)
{
    char abs[PATH_MAX];
    return crashStepWatching() && absolutePath(dirFd, path, abs, sizeof abs) && underRoot(abs);
}

/* --- steps ------------------------------------------------------------- */

static void killJob(void)
{
    const pid_t group = __atomic_load_n(&g_job->group, __ATOMIC_SEQ_CST);
    const pid_t first = __atomic_load_n(&g_job->first, __ATOMIC_SEQ_CST);
    if (group > 0)
        kill(-group, SIGKILL);
    else if (first > 0 && first != getpid())
        kill(first, SIGKILL);
    kill(getpid(), SIGKILL);
    for (;;)
        pause();
}

/* One line appended whole: the job's programs append to the one log. */
static void appendLog(const char *line, int len)
{
    if (!g_log[0] || len <= 0)
        return;
    const int fd = (int)syscall(SYS_openat, AT_FDCWD, g_log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    ssize_t written = syscall(SYS_write, fd, line, (size_t)len);
    (void)written;
    close(fd);
}

static void logStep(long n, const char *op, const char *path, const char *path2)
{
    char line[3 * PATH_MAX];
    const int len = path2 ? snprintf(line, sizeof line, "%ld\t%s\t%s\t%s\n", n, op, path, path2)
                          : snprintf(line, sizeof line, "%ld\t%s\t%s\n", n, op, path);
    if (len > 0 && (size_t)len < sizeof line)
        appendLog(line, len);
}

long crashStepCount(const char *op, int dirFd, const char *path, int dirFd2, const char *path2, int textFirst)
{
    if (!crashStepWatching())
        return 0;
    const int savedErrno = errno;
    char first[PATH_MAX];
    char second[PATH_MAX];
    int hit = 0;
    if (textFirst) {
        snprintf(first, sizeof first, "%s", path ? path : "");
    } else if (absolutePath(dirFd, path, first, sizeof first)) {
        hit = underRoot(first);
    } else {
        snprintf(first, sizeof first, "%s", path ? path : "");
    }
    if (path2) {
        if (absolutePath(dirFd2, path2, second, sizeof second))
            hit = hit || underRoot(second);
        else
            snprintf(second, sizeof second, "%s", path2);
    }
    long n = 0;
    if (hit) {
        n = __atomic_add_fetch(&g_job->steps, 1, __ATOMIC_SEQ_CST);
        logStep(n, op, first, path2 ? second : NULL);
        if (n == g_at && !g_after)
            killJob();
    }
    errno = savedErrno;
    return n;
}

void crashStepDone(long n)
{
    if (n != 0 && n == g_at && g_after)
        killJob();
}

long crashStepCreate(int dirFd, const char *path)
{
    if (!crashStepWatching() || !path)
        return 0;
    const int savedErrno = errno;
    struct stat st;
    const int there = fstatat(dirFd, path, &st, 0) == 0 || errno != ENOENT;
    errno = savedErrno;
    return there ? 0 : crashStepCount("create", dirFd, path, AT_FDCWD, NULL, 0);
}

/* --- writes ------------------------------------------------------------ */

long crashStepsSoFar(void)
{
    return __atomic_load_n(&g_job->steps, __ATOMIC_SEQ_CST);
}

static void logWritten(long n)
{
    char line[32];
    appendLog(line, snprintf(line, sizeof line, "W\t%ld\n", n));
}

void crashStepWritten(int fd, const char *path, long before)
{
    if (!crashStepWatching() || g_watchCount == 0)
        return;
    const long now = crashStepsSoFar();
    if (before == now && __atomic_load_n(&g_job->writtenLogged, __ATOMIC_SEQ_CST) == now)
        return;
    if (fd < 0 && fd != -2 && !path)
        return;
    const int savedErrno = errno;
    char target[PATH_MAX];
    int watched = fd == -2;
    if (fd >= 0) {
        char link[64];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t len = readlink(link, target, sizeof target - 1);
        if (len > 0) {
            target[len] = '\0';
            watched = target[0] == '/' && underFolder(target, g_watch, g_watchLen, g_watchCount);
        }
    } else if (fd != -2 && absolutePath(AT_FDCWD, path, target, sizeof target)) {
        watched = underFolder(target, g_watch, g_watchLen, g_watchCount);
    }
    if (watched) {
        for (long n = before; n <= now; ++n) {
            if (__atomic_exchange_n(&g_job->writtenLogged, n, __ATOMIC_SEQ_CST) != n)
                logWritten(n);
        }
    }
    errno = savedErrno;
}
