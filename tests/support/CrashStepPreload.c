/*
 * The entries of the crash-step library (CrashSteps.h), preloaded
 * (LD_PRELOAD) into a child test process and the programs it starts: the libc
 * calls by which a process makes, renames and removes files and folders
 * ("file steps") and writes into files. Each one asks the counting core
 * (CrashStepCore.h: which paths count, the job's numbering, the log and the
 * kill) around its real call: a step is counted, and the job killed at the
 * chosen one, right before the call; killed right after it once it returned.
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
#include "CrashStepCore.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

/* The fortify entries, declared by the headers only under _FORTIFY_SOURCE. */
int __vfprintf_chk(FILE *f, int flag, const char *format, va_list ap);
int __fprintf_chk(FILE *f, int flag, const char *format, ...);
int __open_2(const char *path, int flags);
int __open64_2(const char *path, int flags);
int __openat_2(int dirfd, const char *path, int flags);
int __openat64_2(int dirfd, const char *path, int flags);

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

/* Every real function looked up before the program runs (and the core's
   set-up with them), so that no lookup happens inside a call later. */
__attribute__((constructor)) static void crashStepStart(void)
{
    for (int i = 0; i < R_Count; ++i)
        real((enum RealId)i);
    crashStepWatching();
}

/* --- steps ------------------------------------------------------------- */

static long openStep(int dirFd, const char *path, int flags)
{
    if (!(flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE)
        return 0;
    return crashStepCreate(dirFd, path);
}

/* fopen's modes that make a missing file: "w..." and "a...". */
static long fopenStep(const char *path, const char *mode)
{
    if (!mode || (mode[0] != 'w' && mode[0] != 'a'))
        return 0;
    return crashStepCreate(AT_FDCWD, path);
}

static mode_t modeArg(int flags, va_list ap)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(ap, unsigned int) : 0;
}

/* --- writes ------------------------------------------------------------ */

/* A stream's descriptor; -2 for none (fflush(NULL) flushes every stream). */
static int streamFd(FILE *f)
{
    return f ? fileno(f) : -2;
}

/* The body of an entry that writes: the real call, then crashStepWritten(fd, path). */
#define WRITE_ENTRY(id, type, failed, call, fd, path)                                                                  \
    MISSING(id, failed);                                                                                               \
    const long before = crashStepsSoFar();                                                                             \
    const __typeof__(failed) r = REAL(id, type) call;                                                                  \
    crashStepWritten(fd, path, before);                                                                                \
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
    const long before = crashStepsSoFar();
    const int r = REAL(R_fflush, int (*)(FILE *))(f);
    crashStepWritten(streamFd(f), NULL, before);
    return r;
}

int fclose(FILE *f)
{
    /* Its descriptor is gone after the call: looked at before it. */
    MISSING(R_fclose, EOF);
    const long before = crashStepsSoFar();
    crashStepWritten(streamFd(f), NULL, before);
    return REAL(R_fclose, int (*)(FILE *))(f);
}

/* --- the entries ------------------------------------------------------- */

#define STEP_INT(id, type, call, countArgs)                                                                            \
    MISSING(id, -1);                                                                                                   \
    const long n = crashStepCount countArgs;                                                                           \
    const int r = REAL(id, type) call;                                                                                 \
    crashStepDone(n);                                                                                                  \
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
    const long n = crashStepCount countArgs;                                                                           \
    int r;                                                                                                             \
    if (n != 0 && crashStepPlainFs() && (refused)) {                                                                   \
        errno = (err);                                                                                                 \
        r = -1;                                                                                                        \
    } else {                                                                                                           \
        r = REAL(id, type) call;                                                                                       \
    }                                                                                                                  \
    crashStepDone(n);                                                                                                  \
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
    const int folder = crashStepWatching() && path && lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
    errno = savedErrno;
    const long n = crashStepCount(folder ? "rmdir" : "unlink", AT_FDCWD, path, AT_FDCWD, NULL, 0);
    const int r = REAL(R_remove, int (*)(const char *))(path);
    crashStepDone(n);
    return r;
}

/* TV_CRASHSTEP_PLAINFS: an unnamed file under a root cannot be made. */
static int refusedTmpFile(int dirFd, const char *path, int flags)
{
    if ((flags & O_TMPFILE) != O_TMPFILE || !crashStepPlainFs() || !crashStepUnderRoot(dirFd, path))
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
    crashStepDone(n);                                                                                                  \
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
    crashStepDone(n);                                                                                                  \
    return r;

int creat(const char *path, mode_t mode)
{
    PLAIN_ENTRY(R_creat, int (*)(const char *, mode_t), crashStepCreate(AT_FDCWD, path), (path, mode))
}

int creat64(const char *path, mode_t mode)
{
    PLAIN_ENTRY(R_creat64, int (*)(const char *, mode_t), crashStepCreate(AT_FDCWD, path), (path, mode))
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
    crashStepDone(n);                                                                                                  \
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
    const long n = crashStepCount(op, AT_FDCWD, path, AT_FDCWD, NULL, 0);                                              \
    const int r = REAL(id, type) call;                                                                                 \
    crashStepDone(n);                                                                                                  \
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
    const long n = crashStepCount("mkdir", AT_FDCWD, path, AT_FDCWD, NULL, 0);
    char *const r = REAL(R_mkdtemp, char *(*)(char *))(path);
    crashStepDone(n);
    return r;
}
