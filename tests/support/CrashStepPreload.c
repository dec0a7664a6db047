/*
 * Preloaded (LD_PRELOAD) into a child test process by CrashSteps.h: counts
 * the calls by which the process makes, renames and removes files and folders
 * under given roots ("file steps"), logs them, and kills the process with
 * SIGKILL right before or right after a chosen one.
 *
 *   TV_CRASHSTEP_ROOTS  ':'-separated absolute folders whose steps count
 *   TV_CRASHSTEP_LOG    file each step is appended to: "<n>\t<op>\t<path>[\t<path2>]"
 *   TV_CRASHSTEP_AT     1-based step to kill at (none when absent)
 *   TV_CRASHSTEP_WHEN   "before" (the default) or "after" the real call
 *   TV_CRASHSTEP_WATCH  ':'-separated absolute folders whose file writes are
 *                       noted (the roots when absent): "W\t<n>" is logged once
 *                       when a file under them is written after step n began
 *                       and before step n+1 (0: before step 1). Between two
 *                       steps with no such line the files are the same, so a
 *                       kill after the one leaves what a kill before the
 *                       other leaves.
 *   TV_CRASHSTEP_PLAINFS "1": the roots lie on a file system without an
 *                       exchange of two names and without hard links (a
 *                       network share): renameat2 with RENAME_EXCHANGE fails
 *                       with EINVAL and link with EPERM there (each still a
 *                       step), and an open of an unnamed file (O_TMPFILE,
 *                       which such a file system has not either) with
 *                       EOPNOTSUPP.
 *
 * The variables are read once and removed from the environment, so that a
 * program this one starts (which inherits LD_PRELOAD) counts nothing.
 *
 * <op> is what the step does, whichever entry did it: create, mkdir, rename,
 * link, symlink, unlink, rmdir. Paths are absolute and lexically clean; for
 * rename and link <path> is the source and <path2> the name made; for symlink
 * <path> is the link's text as given and <path2> the link. A call counts
 * whether it succeeds or not (a failed mkdir of mkpath is a step too), except
 * that an open with O_CREAT counts only when the file is not there yet.
 *
 * Plain C without the sanitizers' flags: it must load into any test program,
 * an AddressSanitizer build's included.
 */
#define _GNU_SOURCE
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

/* The fortify entries, declared by the headers only under _FORTIFY_SOURCE. */
int __vfprintf_chk(FILE *f, int flag, const char *format, va_list ap);
int __fprintf_chk(FILE *f, int flag, const char *format, ...);
int __open_2(const char *path, int flags);
int __open64_2(const char *path, int flags);
int __openat_2(int dirfd, const char *path, int flags);
int __openat64_2(int dirfd, const char *path, int flags);

enum { MaxRoots = 64 };

static pthread_once_t g_once = PTHREAD_ONCE_INIT;
static int g_active;
static pid_t g_pid;
static char g_roots[MaxRoots][PATH_MAX];
static size_t g_rootLen[MaxRoots];
static int g_rootCount;
static char g_log[PATH_MAX];
static long g_at;
static int g_after;
static int g_plainFs;
static long g_count;
static char g_watch[MaxRoots][PATH_MAX];
static size_t g_watchLen[MaxRoots];
static int g_watchCount;
static long g_writtenLogged = -1; /* the last step after which a write was logged */

/* --- real functions, looked up once each ------------------------------ */

enum RealId {
    R_rename,
    R_renameat,
    R_renameat2,
    R_link,
    R_linkat,
    R_symlink,
    R_symlinkat,
    R_unlink,
    R_unlinkat,
    R_rmdir,
    R_mkdir,
    R_mkdirat,
    R_remove,
    R_open,
    R_open64,
    R_openat,
    R_openat64,
    R_creat,
    R_creat64,
    R___open_2,
    R___open64_2,
    R___openat_2,
    R___openat64_2,
    R_fopen,
    R_fopen64,
    R_freopen,
    R_freopen64,
    R_mkstemp,
    R_mkstemp64,
    R_mkostemp,
    R_mkostemp64,
    R_mkstemps,
    R_mkstemps64,
    R_mkostemps,
    R_mkostemps64,
    R_mkdtemp,
    R_write,
    R_pwrite,
    R_pwrite64,
    R_writev,
    R_pwritev,
    R_pwritev64,
    R_ftruncate,
    R_ftruncate64,
    R_truncate,
    R_truncate64,
    R_fallocate,
    R_fallocate64,
    R_sendfile,
    R_sendfile64,
    R_copy_file_range,
    R_fwrite,
    R_fputs,
    R_fputc,
    R_putc,
    R_vfprintf,
    R___vfprintf_chk,
    R_fflush,
    R_fclose,
    R_Count
};

static const char *const g_realNames[R_Count] = {
    "rename",         "renameat",        "renameat2",  "link",       "linkat",     "symlink",     "symlinkat",
    "unlink",         "unlinkat",        "rmdir",      "mkdir",      "mkdirat",    "remove",      "open",
    "open64",         "openat",          "openat64",   "creat",      "creat64",    "__open_2",    "__open64_2",
    "__openat_2",     "__openat64_2",    "fopen",      "fopen64",    "freopen",    "freopen64",   "mkstemp",
    "mkstemp64",      "mkostemp",        "mkostemp64", "mkstemps",   "mkstemps64", "mkostemps",   "mkostemps64",
    "mkdtemp",        "write",           "pwrite",     "pwrite64",   "writev",     "pwritev",     "pwritev64",
    "ftruncate",      "ftruncate64",     "truncate",   "truncate64", "fallocate",  "fallocate64", "sendfile",
    "sendfile64",     "copy_file_range", "fwrite",     "fputs",      "fputc",      "putc",        "vfprintf",
    "__vfprintf_chk", "fflush",          "fclose",
};

static void *g_real[R_Count];

/* The next definition after this library (libc's, or a sanitizer's in front
   of it). Looked up on first use too, for calls made before the constructor
   ran (another library's constructor); racing threads store the same value. */
static void *real(enum RealId id)
{
    void *f = __atomic_load_n(&g_real[id], __ATOMIC_ACQUIRE);
    if (!f) {
        f = dlsym(RTLD_NEXT, g_realNames[id]);
        __atomic_store_n(&g_real[id], f, __ATOMIC_RELEASE);
    }
    return f;
}

#define REAL(id, type) ((type)real(id))
/* When the entry is missing from this libc: fail as a missing system call. */
#define MISSING(id, failed)                                                                                            \
    do {                                                                                                               \
        if (!real(id)) {                                                                                               \
            errno = ENOSYS;                                                                                            \
            return failed;                                                                                             \
        }                                                                                                              \
    } while (0)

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
    if (n == 0 || n >= sizeof given || text[0] != '/' || *count >= MaxRoots)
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
    if (*count < MaxRoots && realpath(given, resolved) && strcmp(resolved, folders[*count - 1]) != 0) {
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

/* --- set-up ------------------------------------------------------------ */

static void init(void)
{
    for (int i = 0; i < R_Count; ++i)
        real((enum RealId)i);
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
    /* Only this process counts: a program it starts keeps the library
       loaded (LD_PRELOAD is inherited) but finds no roots. */
    unsetenv("TV_CRASHSTEP_ROOTS");
    unsetenv("TV_CRASHSTEP_LOG");
    unsetenv("TV_CRASHSTEP_AT");
    unsetenv("TV_CRASHSTEP_WHEN");
    unsetenv("TV_CRASHSTEP_PLAINFS");
    unsetenv("TV_CRASHSTEP_WATCH");
}

__attribute__((constructor)) static void crashStepStart(void)
{
    pthread_once(&g_once, init);
}

/* Whether this process counts (not a forked copy before its exec). */
static int watching(void)
{
    pthread_once(&g_once, init);
    return g_active && getpid() == g_pid;
}

/* --- steps ------------------------------------------------------------- */

static void killSelf(void)
{
    kill(getpid(), SIGKILL);
    for (;;)
        pause();
}

/* The system calls themselves: this library's open and write would count the log. */
static void appendLog(const char *line, int len)
{
    const int fd = (int)syscall(SYS_openat, AT_FDCWD, g_log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    ssize_t written = syscall(SYS_write, fd, line, (size_t)len);
    (void)written;
    close(fd);
}

static void logStep(long n, const char *op, const char *path, const char *path2)
{
    if (!g_log[0])
        return;
    char line[3 * PATH_MAX];
    const int len = path2 ? snprintf(line, sizeof line, "%ld\t%s\t%s\t%s\n", n, op, path, path2)
                          : snprintf(line, sizeof line, "%ld\t%s\t%s\n", n, op, path);
    if (len <= 0 || (size_t)len >= sizeof line)
        return;
    appendLog(line, len);
}

/* Counts a step when one of its paths lies under a root: logs it, and at the
   chosen step to be killed before, kills the process. Answers the step's
   number, 0 when it does not count. textFirst: the first path is a symbolic
   link's text, logged as given and never compared. */
static long countStep(const char *op, int dirFd, const char *path, int dirFd2, const char *path2, int textFirst)
{
    if (!watching())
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
        n = __atomic_add_fetch(&g_count, 1, __ATOMIC_SEQ_CST);
        logStep(n, op, first, path2 ? second : NULL);
        if (n == g_at && !g_after)
            killSelf();
    }
    errno = savedErrno;
    return n;
}

/* After the real call returned: kills the process at the chosen step to be
   killed after. */
static void stepDone(long n)
{
    if (n != 0 && n == g_at && g_after)
        killSelf();
}

/* A step when a file would be made: the path is not there yet. */
static long createStep(int dirFd, const char *path)
{
    if (!watching() || !path)
        return 0;
    const int savedErrno = errno;
    struct stat st;
    const int there = fstatat(dirFd, path, &st, 0) == 0 || errno != ENOENT;
    errno = savedErrno;
    return there ? 0 : countStep("create", dirFd, path, AT_FDCWD, NULL, 0);
}

static long openStep(int dirFd, const char *path, int flags)
{
    if (!(flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE)
        return 0;
    return createStep(dirFd, path);
}

/* fopen's modes that make a missing file: "w..." and "a...". */
static long fopenStep(const char *path, const char *mode)
{
    if (!mode || (mode[0] != 'w' && mode[0] != 'a'))
        return 0;
    return createStep(AT_FDCWD, path);
}

static mode_t modeArg(int flags, va_list ap)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(ap, unsigned int) : 0;
}

/* --- writes ------------------------------------------------------------ */

static void logWritten(long n)
{
    if (!g_log[0])
        return;
    char line[32];
    appendLog(line, snprintf(line, sizeof line, "W\t%ld\n", n));
}

/* The steps counted so far: taken before a write, for noteWritten. */
static long stepsSoFar(void)
{
    return __atomic_load_n(&g_count, __ATOMIC_SEQ_CST);
}

/* After a write through fd (path instead when fd < 0) that began when
   ABefore steps were counted: when it went to a watched file, notes the gaps
   it may have fallen in, from ABefore to the steps counted now. */
static void noteWritten(int fd, const char *path, long ABefore)
{
    if (!watching() || g_watchCount == 0)
        return;
    const long now = stepsSoFar();
    if (ABefore == now && __atomic_load_n(&g_writtenLogged, __ATOMIC_SEQ_CST) == now)
        return;
    if (fd < 0 && !path)
        return;
    const int savedErrno = errno;
    char target[PATH_MAX];
    int watched = 0;
    if (fd >= 0) {
        char link[64];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t len = readlink(link, target, sizeof target - 1);
        if (len > 0) {
            target[len] = '\0';
            watched = target[0] == '/' && underFolder(target, g_watch, g_watchLen, g_watchCount);
        }
    } else if (absolutePath(AT_FDCWD, path, target, sizeof target)) {
        watched = underFolder(target, g_watch, g_watchLen, g_watchCount);
    }
    if (watched) {
        for (long n = ABefore; n <= now; ++n) {
            if (__atomic_exchange_n(&g_writtenLogged, n, __ATOMIC_SEQ_CST) != n)
                logWritten(n);
        }
    }
    errno = savedErrno;
}

/* A stream's descriptor; -2 for none (fflush(NULL) flushes every stream). */
static int streamFd(FILE *f)
{
    return f ? fileno(f) : -2;
}

/* The body of an entry that writes: the real call, then noteWritten(fd, path). */
#define WRITE_ENTRY(id, type, failed, call, fd, path)                                                                  \
    MISSING(id, failed);                                                                                               \
    const long before = stepsSoFar();                                                                                  \
    const __typeof__(failed) r = REAL(id, type) call;                                                                  \
    noteWritten(fd, path, before);                                                                                     \
    return r

ssize_t write(int fd, const void *buf, size_t count)
{
    WRITE_ENTRY(R_write, ssize_t(*)(int, const void *, size_t), (ssize_t)-1, (fd, buf, count), fd, NULL);
}

ssize_t pwrite(int fd, const void *buf, size_t count, off_t offset)
{
    WRITE_ENTRY(R_pwrite, ssize_t(*)(int, const void *, size_t, off_t), (ssize_t)-1, (fd, buf, count, offset), fd,
                NULL);
}

ssize_t pwrite64(int fd, const void *buf, size_t count, off64_t offset)
{
    WRITE_ENTRY(R_pwrite64, ssize_t(*)(int, const void *, size_t, off64_t), (ssize_t)-1, (fd, buf, count, offset), fd,
                NULL);
}

ssize_t writev(int fd, const struct iovec *iov, int count)
{
    WRITE_ENTRY(R_writev, ssize_t(*)(int, const struct iovec *, int), (ssize_t)-1, (fd, iov, count), fd, NULL);
}

ssize_t pwritev(int fd, const struct iovec *iov, int count, off_t offset)
{
    WRITE_ENTRY(R_pwritev, ssize_t(*)(int, const struct iovec *, int, off_t), (ssize_t)-1, (fd, iov, count, offset), fd,
                NULL);
}

ssize_t pwritev64(int fd, const struct iovec *iov, int count, off64_t offset)
{
    WRITE_ENTRY(R_pwritev64, ssize_t(*)(int, const struct iovec *, int, off64_t), (ssize_t)-1, (fd, iov, count, offset),
                fd, NULL);
}

int ftruncate(int fd, off_t length)
{
    WRITE_ENTRY(R_ftruncate, int (*)(int, off_t), -1, (fd, length), fd, NULL);
}

int ftruncate64(int fd, off64_t length)
{
    WRITE_ENTRY(R_ftruncate64, int (*)(int, off64_t), -1, (fd, length), fd, NULL);
}

int fallocate(int fd, int mode, off_t offset, off_t length)
{
    WRITE_ENTRY(R_fallocate, int (*)(int, int, off_t, off_t), -1, (fd, mode, offset, length), fd, NULL);
}

int fallocate64(int fd, int mode, off64_t offset, off64_t length)
{
    WRITE_ENTRY(R_fallocate64, int (*)(int, int, off64_t, off64_t), -1, (fd, mode, offset, length), fd, NULL);
}

ssize_t sendfile(int outFd, int inFd, off_t *offset, size_t count)
{
    WRITE_ENTRY(R_sendfile, ssize_t(*)(int, int, off_t *, size_t), (ssize_t)-1, (outFd, inFd, offset, count), outFd,
                NULL);
}

ssize_t sendfile64(int outFd, int inFd, off64_t *offset, size_t count)
{
    WRITE_ENTRY(R_sendfile64, ssize_t(*)(int, int, off64_t *, size_t), (ssize_t)-1, (outFd, inFd, offset, count), outFd,
                NULL);
}

ssize_t copy_file_range(int inFd, off64_t *inOffset, int outFd, off64_t *outOffset, size_t count, unsigned int flags)
{
    WRITE_ENTRY(R_copy_file_range, ssize_t(*)(int, off64_t *, int, off64_t *, size_t, unsigned int), (ssize_t)-1,
                (inFd, inOffset, outFd, outOffset, count, flags), outFd, NULL);
}

int truncate(const char *path, off_t length)
{
    WRITE_ENTRY(R_truncate, int (*)(const char *, off_t), -1, (path, length), -1, path);
}

int truncate64(const char *path, off64_t length)
{
    WRITE_ENTRY(R_truncate64, int (*)(const char *, off64_t), -1, (path, length), -1, path);
}

/* A stream writes its buffer when it fills, is flushed or closed: each of
   those calls counts as a write of its file. */
size_t fwrite(const void *buf, size_t size, size_t count, FILE *f)
{
    WRITE_ENTRY(R_fwrite, size_t(*)(const void *, size_t, size_t, FILE *), (size_t)0, (buf, size, count, f),
                streamFd(f), NULL);
}

int fputs(const char *text, FILE *f)
{
    WRITE_ENTRY(R_fputs, int (*)(const char *, FILE *), EOF, (text, f), streamFd(f), NULL);
}

int fputc(int c, FILE *f)
{
    WRITE_ENTRY(R_fputc, int (*)(int, FILE *), EOF, (c, f), streamFd(f), NULL);
}

int putc(int c, FILE *f)
{
    WRITE_ENTRY(R_putc, int (*)(int, FILE *), EOF, (c, f), streamFd(f), NULL);
}

int vfprintf(FILE *f, const char *format, va_list ap)
{
    WRITE_ENTRY(R_vfprintf, int (*)(FILE *, const char *, va_list), -1, (f, format, ap), streamFd(f), NULL);
}

int fprintf(FILE *f, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    const int r = vfprintf(f, format, ap);
    va_end(ap);
    return r;
}

int __vfprintf_chk(FILE *f, int flag, const char *format, va_list ap)
{
    WRITE_ENTRY(R___vfprintf_chk, int (*)(FILE *, int, const char *, va_list), -1, (f, flag, format, ap), streamFd(f),
                NULL);
}

int __fprintf_chk(FILE *f, int flag, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    const int r = __vfprintf_chk(f, flag, format, ap);
    va_end(ap);
    return r;
}

int fflush(FILE *f)
{
    /* Without a stream every stream is flushed: a write of the watched files. */
    MISSING(R_fflush, EOF);
    const long before = stepsSoFar();
    const int r = REAL(R_fflush, int (*)(FILE *))(f);
    noteWritten(streamFd(f), f || g_watchCount == 0 ? NULL : g_watch[0], before);
    return r;
}

int fclose(FILE *f)
{
    /* Its descriptor is gone after the call: looked at before it. */
    MISSING(R_fclose, EOF);
    const long before = stepsSoFar();
    noteWritten(streamFd(f), NULL, before);
    return REAL(R_fclose, int (*)(FILE *))(f);
}

/* --- the entries ------------------------------------------------------- */

#define STEP_INT(id, type, call, countArgs)                                                                            \
    MISSING(id, -1);                                                                                                   \
    const long n = countStep countArgs;                                                                                \
    const int r = REAL(id, type) call;                                                                                 \
    stepDone(n);                                                                                                       \
    return r;

int rename(const char *from, const char *to)
{
    STEP_INT(R_rename, int (*)(const char *, const char *), (from, to), ("rename", AT_FDCWD, from, AT_FDCWD, to, 0))
}

int renameat(int fromDir, const char *from, int toDir, const char *to)
{
    STEP_INT(R_renameat, int (*)(int, const char *, int, const char *), (fromDir, from, toDir, to),
             ("rename", fromDir, from, toDir, to, 0))
}

/* A step the file system of the roots refuses (TV_CRASHSTEP_PLAINFS): it
   counts, and fails with err instead of the real call. */
#define REFUSED_STEP(id, type, call, countArgs, refused, err)                                                          \
    MISSING(id, -1);                                                                                                   \
    const long n = countStep countArgs;                                                                                \
    int r;                                                                                                             \
    if (n != 0 && g_plainFs && (refused)) {                                                                            \
        errno = (err);                                                                                                 \
        r = -1;                                                                                                        \
    } else {                                                                                                           \
        r = REAL(id, type) call;                                                                                       \
    }                                                                                                                  \
    stepDone(n);                                                                                                       \
    return r;

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags)
{
    REFUSED_STEP(R_renameat2, int (*)(int, const char *, int, const char *, unsigned int),
                 (fromDir, from, toDir, to, flags), ("rename", fromDir, from, toDir, to, 0),
                 (flags & RENAME_EXCHANGE) != 0, EINVAL)
}

int link(const char *from, const char *to)
{
    REFUSED_STEP(R_link, int (*)(const char *, const char *), (from, to), ("link", AT_FDCWD, from, AT_FDCWD, to, 0),
                 1, EPERM)
}

int linkat(int fromDir, const char *from, int toDir, const char *to, int flags)
{
    REFUSED_STEP(R_linkat, int (*)(int, const char *, int, const char *, int), (fromDir, from, toDir, to, flags),
                 ("link", fromDir, from, toDir, to, 0), 1, EPERM)
}

int symlink(const char *text, const char *to)
{
    STEP_INT(R_symlink, int (*)(const char *, const char *), (text, to), ("symlink", AT_FDCWD, text, AT_FDCWD, to, 1))
}

int symlinkat(const char *text, int toDir, const char *to)
{
    STEP_INT(R_symlinkat, int (*)(const char *, int, const char *), (text, toDir, to),
             ("symlink", AT_FDCWD, text, toDir, to, 1))
}

int unlink(const char *path)
{
    STEP_INT(R_unlink, int (*)(const char *), (path), ("unlink", AT_FDCWD, path, AT_FDCWD, NULL, 0))
}

int unlinkat(int dirFd, const char *path, int flags)
{
    STEP_INT(R_unlinkat, int (*)(int, const char *, int), (dirFd, path, flags),
             ((flags & AT_REMOVEDIR) ? "rmdir" : "unlink", dirFd, path, AT_FDCWD, NULL, 0))
}

int rmdir(const char *path)
{
    STEP_INT(R_rmdir, int (*)(const char *), (path), ("rmdir", AT_FDCWD, path, AT_FDCWD, NULL, 0))
}

int mkdir(const char *path, mode_t mode)
{
    STEP_INT(R_mkdir, int (*)(const char *, mode_t), (path, mode), ("mkdir", AT_FDCWD, path, AT_FDCWD, NULL, 0))
}

int mkdirat(int dirFd, const char *path, mode_t mode)
{
    STEP_INT(R_mkdirat, int (*)(int, const char *, mode_t), (dirFd, path, mode),
             ("mkdir", dirFd, path, AT_FDCWD, NULL, 0))
}

/* glibc's remove calls its own unlink and rmdir, which no preload reaches. */
int remove(const char *path)
{
    MISSING(R_remove, -1);
    struct stat st;
    const int savedErrno = errno;
    const int folder = watching() && path && lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
    errno = savedErrno;
    const long n = countStep(folder ? "rmdir" : "unlink", AT_FDCWD, path, AT_FDCWD, NULL, 0);
    const int r = REAL(R_remove, int (*)(const char *))(path);
    stepDone(n);
    return r;
}

/* TV_CRASHSTEP_PLAINFS: an unnamed file under a root cannot be made. */
static int refusedTmpFile(int dirFd, const char *path, int flags)
{
    if (!g_plainFs || (flags & O_TMPFILE) != O_TMPFILE || !watching())
        return 0;
    char abs[PATH_MAX];
    if (!absolutePath(dirFd, path, abs, sizeof abs) || !underRoot(abs))
        return 0;
    errno = EOPNOTSUPP;
    return 1;
}

#define OPEN_ENTRY(id, dirFd, call)                                                                                    \
    MISSING(id, -1);                                                                                                   \
    va_list ap;                                                                                                        \
    va_start(ap, flags);                                                                                               \
    const mode_t mode = modeArg(flags, ap);                                                                            \
    va_end(ap);                                                                                                        \
    if (refusedTmpFile(dirFd, path, flags))                                                                            \
        return -1;                                                                                                     \
    const long n = openStep(dirFd, path, flags);                                                                       \
    const int r = call;                                                                                                \
    stepDone(n);                                                                                                       \
    return r;

typedef int (*OpenFn)(const char *, int, ...);
typedef int (*OpenAtFn)(int, const char *, int, ...);

int open(const char *path, int flags, ...)
{
    OPEN_ENTRY(R_open, AT_FDCWD, REAL(R_open, OpenFn)(path, flags, mode))
}

int open64(const char *path, int flags, ...)
{
    OPEN_ENTRY(R_open64, AT_FDCWD, REAL(R_open64, OpenFn)(path, flags, mode))
}

int openat(int dirFd, const char *path, int flags, ...)
{
    OPEN_ENTRY(R_openat, dirFd, REAL(R_openat, OpenAtFn)(dirFd, path, flags, mode))
}

int openat64(int dirFd, const char *path, int flags, ...)
{
    OPEN_ENTRY(R_openat64, dirFd, REAL(R_openat64, OpenAtFn)(dirFd, path, flags, mode))
}

#define PLAIN_ENTRY(id, type, step, call)                                                                              \
    MISSING(id, -1);                                                                                                   \
    const long n = step;                                                                                               \
    const int r = REAL(id, type) call;                                                                                 \
    stepDone(n);                                                                                                       \
    return r;

int creat(const char *path, mode_t mode)
{
    PLAIN_ENTRY(R_creat, int (*)(const char *, mode_t), createStep(AT_FDCWD, path), (path, mode))
}

int creat64(const char *path, mode_t mode)
{
    PLAIN_ENTRY(R_creat64, int (*)(const char *, mode_t), createStep(AT_FDCWD, path), (path, mode))
}

/* The fortify entries take no mode: with O_CREAT the real one stops the
   program, after the step was counted like any other. */
int __open_2(const char *path, int flags)
{
    PLAIN_ENTRY(R___open_2, int (*)(const char *, int), openStep(AT_FDCWD, path, flags), (path, flags))
}

int __open64_2(const char *path, int flags)
{
    PLAIN_ENTRY(R___open64_2, int (*)(const char *, int), openStep(AT_FDCWD, path, flags), (path, flags))
}

int __openat_2(int dirFd, const char *path, int flags)
{
    PLAIN_ENTRY(R___openat_2, int (*)(int, const char *, int), openStep(dirFd, path, flags), (dirFd, path, flags))
}

int __openat64_2(int dirFd, const char *path, int flags){
    PLAIN_ENTRY(R___openat64_2, int (*)(int, const char *, int), openStep(dirFd, path, flags), (dirFd, path, flags))}

/* glibc's stdio and temporary-name functions open through its own internal
   entries: they are steps of their own. */
#define FILE_ENTRY(id, type, step, call)                                                                               \
    MISSING(id, NULL);                                                                                                 \
    const long n = step;                                                                                               \
    FILE *const r = REAL(id, type) call;                                                                               \
    stepDone(n);                                                                                                       \
    return r;

FILE *fopen(const char *path, const char *mode){
    FILE_ENTRY(R_fopen, FILE *(*)(const char *, const char *), fopenStep(path, mode), (path, mode))}

FILE *fopen64(const char *path, const char *mode){
    FILE_ENTRY(R_fopen64, FILE *(*)(const char *, const char *), fopenStep(path, mode), (path, mode))}

FILE *freopen(const char *path, const char *mode, FILE *stream){
    FILE_ENTRY(R_freopen, FILE *(*)(const char *, const char *, FILE *), fopenStep(path, mode), (path, mode, stream))}

FILE *freopen64(const char *path, const char *mode, FILE *stream)
{
    FILE_ENTRY(R_freopen64, FILE * (*)(const char *, const char *, FILE *), fopenStep(path, mode), (path, mode, stream))
}

/* The name is made inside: the step's path is the template as given. */
#define TEMP_ENTRY(id, type, op, call)                                                                                 \
    MISSING(id, -1);                                                                                                   \
    const long n = countStep(op, AT_FDCWD, path, AT_FDCWD, NULL, 0);                                                   \
    const int r = REAL(id, type) call;                                                                                 \
    stepDone(n);                                                                                                       \
    return r;

int mkstemp(char *path)
{
    TEMP_ENTRY(R_mkstemp, int (*)(char *), "create", (path))
}

int mkstemp64(char *path)
{
    TEMP_ENTRY(R_mkstemp64, int (*)(char *), "create", (path))
}

int mkostemp(char *path, int flags)
{
    TEMP_ENTRY(R_mkostemp, int (*)(char *, int), "create", (path, flags))
}

int mkostemp64(char *path, int flags)
{
    TEMP_ENTRY(R_mkostemp64, int (*)(char *, int), "create", (path, flags))
}

int mkstemps(char *path, int suffixLen)
{
    TEMP_ENTRY(R_mkstemps, int (*)(char *, int), "create", (path, suffixLen))
}

int mkstemps64(char *path, int suffixLen)
{
    TEMP_ENTRY(R_mkstemps64, int (*)(char *, int), "create", (path, suffixLen))
}

int mkostemps(char *path, int suffixLen, int flags)
{
    TEMP_ENTRY(R_mkostemps, int (*)(char *, int, int), "create", (path, suffixLen, flags))
}

int mkostemps64(char *path, int suffixLen, int flags)
{
    TEMP_ENTRY(R_mkostemps64, int (*)(char *, int, int), "create", (path, suffixLen, flags))
}

char *mkdtemp(char *path)
{
    MISSING(R_mkdtemp, NULL);
    const long n = countStep("mkdir", AT_FDCWD, path, AT_FDCWD, NULL, 0);
    char *const r = REAL(R_mkdtemp, char *(*)(char *))(path);
    stepDone(n);
    return r;
}
