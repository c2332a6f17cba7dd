/* A fault-injection shim for quorvex-cli on Linux, loaded with LD_PRELOAD by
 * fault_suite.py. It stands between the program and the C library's calls for files
 * and folders, counts them, and makes one of them fail, so that the suite can prove
 * what the program promises whichever call goes wrong and wherever it is killed.
 *
 * Only calls made once main has started count (the loader's and the C library's
 * start-up calls are no part of the program), and calls on the standard streams
 * (fd 0-2) never count: a failure the program reports must be readable. So the same
 * command over the same files makes the same numbered calls on every run.
 *
 * Set by the environment:
 *   QUORVEX_FAULT_LOG=FILE     each counted call appended to FILE as one line:
 *                              "INDEX<TAB>NAME<TAB>SIZE<TAB>PATH" (SIZE: the bytes a
 *                              read or write asks for, else 0; PATH: the file the
 *                              call is about, for fd calls the path it was opened by)
 *   QUORVEX_FAULT_AT=N         the counted call N (from 1) meets QUORVEX_FAULT_ACTION:
 *                                an errno name (EIO, ENOSPC, ...): the call does
 *                                  nothing and fails with it (close and closedir
 *                                  release the descriptor first, as Linux does);
 *                                short: a read or write moves half the bytes asked;
 *                                short+ERRNO: that, and the next read or write of
 *                                  the same file fails with ERRNO (how a disk that
 *                                  fills up in the middle of a write answers);
 *                                short+kill: a write moves half its bytes, then
 *                                  SIGKILL (a write torn where the system may tear it);
 *                                kill: SIGKILL before the call is made
 *   QUORVEX_FAULT_REPORT=FILE  when the fault is applied, "INDEX<TAB>NAME" goes there
 *                              (the suite checks it hit the call it aimed at)
 *   QUORVEX_FAULT_KILL_MBOX_BYTES=K
 *                              SIGKILL once exactly K bytes have been written to
 *                              files whose names end in ".mbox" (the write that
 *                              crosses K writes only its bytes up to K)
 *
 * The calls are those quorvex-cli imports (nm -D --undefined-only) for files and
 * folders, and the other spellings of them that a rebuilt program might import.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#define ACTION_NONE 0
#define ACTION_SHORT (-1)
#define ACTION_KILL (-2)

static int g_active;             /* main has started */
static __thread int g_inside;    /* in the shim: calls it makes itself do not count */
static long g_count;             /* counted calls so far */
static long g_faultAt = -1;
static int g_faultAction = ACTION_NONE;
static int g_thenError;          /* short+ERRNO: the ERRNO */
static int g_thenKill;           /* short+kill */
static int g_killAfterWrite;     /* the write under way is the short one of short+kill */
static int g_pendingError;       /* due at the next read or write of g_pendingFd */
static int g_pendingFd = -1;
static int g_logFd = -1;
static const char *g_reportPath;
static long long g_killBytes = -1;
static long long g_mboxBytes;

#define MAX_FDS 4096
static char *g_fdPaths[MAX_FDS];

#define REAL(name) static __typeof__(name) *real_##name
REAL(open); REAL(open64); REAL(openat); REAL(openat64);
REAL(read); REAL(pread); REAL(pread64);
REAL(write); REAL(writev); REAL(pwrite); REAL(pwrite64);
REAL(fstat); REAL(fstat64); REAL(stat); REAL(stat64); REAL(lstat); REAL(lstat64);
REAL(fstatat); REAL(fstatat64);
REAL(mkdir); REAL(mkdirat); REAL(ftruncate); REAL(ftruncate64);
REAL(fdatasync); REAL(fsync); REAL(fcntl); REAL(fcntl64);
REAL(unlink); REAL(unlinkat); REAL(rename); REAL(renameat);
REAL(opendir); REAL(fdopendir); REAL(readdir); REAL(readdir64); REAL(closedir);
REAL(fstatfs); REAL(fstatfs64); REAL(statfs);
REAL(realpath); REAL(getcwd); REAL(close);

static void *next(const char *name)
{
    void *symbol = dlsym(RTLD_NEXT, name);
    if (!symbol) {
        static const char text[] = "faultshim: a C library call is missing\n";
        syscall(SYS_write, 2, text, sizeof text - 1);
        syscall(SYS_exit_group, 99);
    }
    return symbol;
}

static void *resolve(void **slot, const char *name)
{
    if (!*slot)
        *slot = next(name);
    return *slot;
}

#define RESOLVE(name) ((__typeof__(name) *)resolve((void **)&real_##name, #name))

static const struct {
    const char *name;
    int number;
} kErrors[] = {
    {"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}, {"EFBIG", EFBIG}, {"EINTR", EINTR},
    {"EACCES", EACCES}, {"EPERM", EPERM}, {"ENOLCK", ENOLCK}, {"ENOENT", ENOENT}, {"EROFS", EROFS},
};

static void dieNow(void)
{
    syscall(SYS_kill, syscall(SYS_getpid), SIGKILL);
    for (;;)
        pause();
}

static void configure(void)
{
    const char *at = getenv("QUORVEX_FAULT_AT");
    const char *action = getenv("QUORVEX_FAULT_ACTION");
    if (at && action) {
        g_faultAt = atol(at);
        const char *error = action;
        if (strcmp(action, "short") == 0)
            g_faultAction = ACTION_SHORT;
        else if (strcmp(action, "kill") == 0)
            g_faultAction = ACTION_KILL;
        else if (strcmp(action, "short+kill") == 0) {
            g_faultAction = ACTION_SHORT;
            g_thenKill = 1;
        }
        else if (strncmp(action, "short+", 6) == 0)
            error = action + 6;
        for (size_t i = 0; i < sizeof kErrors / sizeof kErrors[0]; ++i) {
            if (strcmp(error, kErrors[i].name) == 0 && error == action)
                g_faultAction = kErrors[i].number;
            else if (strcmp(error, kErrors[i].name) == 0) {
                g_faultAction = ACTION_SHORT;
                g_thenError = kErrors[i].number;
            }
        }
        if (g_faultAction == ACTION_NONE) {
            static const char text[] = "faultshim: unknown QUORVEX_FAULT_ACTION\n";
            syscall(SYS_write, 2, text, sizeof text - 1);
            syscall(SYS_exit_group, 99);
        }
    }
    const char *log = getenv("QUORVEX_FAULT_LOG");
    if (log)
        g_logFd = RESOLVE(open)(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    g_reportPath = getenv("QUORVEX_FAULT_REPORT");
    const char *bytes = getenv("QUORVEX_FAULT_KILL_MBOX_BYTES");
    if (bytes)
        g_killBytes = atoll(bytes);
}

/* main is wrapped so that counting starts with it. */
typedef int (*MainFunction)(int, char **, char **);
static MainFunction g_main;

static int countedMain(int argc, char **argv, char **envp)
{
    configure();
    g_active = 1;
    return g_main(argc, argv, envp);
}

int __libc_start_main(MainFunction main, int argc, char **argv, void (*init)(void), void (*fini)(void),
                      void (*rtldFini)(void), void *stackEnd)
{
    typedef int (*StartMain)(MainFunction, int, char **, void (*)(void), void (*)(void), void (*)(void), void *);
    StartMain start = (StartMain)next("__libc_start_main");
    g_main = main;
    return start(countedMain, argc, argv, init, fini, rtldFini, stackEnd);
}

static void writeAll(int fd, const char *text, size_t size)
{
    while (size > 0) {
        const ssize_t done = RESOLVE(write)(fd, text, size);
        if (done <= 0)
            return;
        text += done;
        size -= (size_t)done;
    }
}

static const char *pathOf(int fd)
{
    return fd >= 0 && fd < MAX_FDS && g_fdPaths[fd] ? g_fdPaths[fd] : "";
}

static void remember(int fd, const char *path)
{
    if (fd < 0 || fd >= MAX_FDS)
        return;
    free(g_fdPaths[fd]);
    g_fdPaths[fd] = path ? strdup(path) : NULL;
}

/* The same for a path relative to a folder descriptor. */
static void rememberAt(int fd, int folderFd, const char *path)
{
    if (path[0] == '/' || folderFd == AT_FDCWD) {
        remember(fd, path);
        return;
    }
    char joined[PATH_MAX * 2];
    snprintf(joined, sizeof joined, "%s/%s", pathOf(folderFd), path);
    remember(fd, joined);
}

static int endsWithMbox(const char *path)
{
    const size_t length = strlen(path);
    return length >= 5 && strcmp(path + length - 5, ".mbox") == 0;
}

/* Counts a call; returns what it is to meet: ACTION_NONE, ACTION_SHORT or an errno.
 * A kill happens here. */
static int enter(const char *name, size_t size, const char *path)
{
    if (!g_active || g_inside)
        return ACTION_NONE;
    g_inside = 1;
    const long index = ++g_count;
    if (g_logFd >= 0) {
        char line[PATH_MAX * 2 + 128];
        int length = snprintf(line, sizeof line, "%ld\t%s\t%zu\t%s\n", index, name, size, path ? path : "");
        if (length >= (int)sizeof line) {
            length = (int)sizeof line - 1;
            line[length - 1] = '\n';
        }
        writeAll(g_logFd, line, (size_t)length);
    }
    int action = ACTION_NONE;
    if (index == g_faultAt) {
        action = g_faultAction;
        if (g_reportPath) {
            const int fd = RESOLVE(open)(g_reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd >= 0) {
                char line[256];
                const int length = snprintf(line, sizeof line, "%ld\t%s\n", index, name);
                writeAll(fd, line, (size_t)length);
                RESOLVE(close)(fd);
            }
        }
        if (action == ACTION_KILL)
            dieNow();
    }
    g_inside = 0;
    return action;
}

/* enter() for a read or a write: also where a short+ERRNO fault's error falls due. */
static int enterTransfer(const char *name, int fd, size_t size)
{
    const int due = g_active && !g_inside && g_pendingError && fd == g_pendingFd ? g_pendingError : 0;
    const int action = enter(name, size, pathOf(fd));
    if (action == ACTION_SHORT && g_thenError) {
        g_pendingError = g_thenError;
        g_pendingFd = fd;
    } else if (action == ACTION_SHORT && g_thenKill) {
        g_killAfterWrite = 1;
    } else if (due) {
        g_pendingError = 0;
        return due;
    }
    return action;
}

static int failWith(int action)
{
    errno = action;
    return -1;
}

static size_t shortened(size_t size)
{
    return size >= 2 ? size / 2 : size;
}

/* Bytes about to go to an mbox file, in kill-at-a-byte mode: how many of size may
 * go before the kill. Returns size when the kill is not due within them. */
static size_t mboxAllowance(int fd, size_t size, int *killAfter)
{
    *killAfter = 0;
    if (g_killBytes < 0 || !g_active || !endsWithMbox(pathOf(fd)))
        return size;
    const long long left = g_killBytes - g_mboxBytes;
    if (left <= 0) {
        dieNow();
    }
    if ((long long)size >= left) {
        *killAfter = 1;
        return (size_t)left;
    }
    return size;
}

/* After every write: the bytes counted, and a kill when one is due. */
static void afterWrite(int fd, ssize_t done, int killAfter)
{
    if (done > 0 && g_killBytes >= 0 && endsWithMbox(pathOf(fd)))
        g_mboxBytes += done;
    if ((killAfter && g_mboxBytes >= g_killBytes) || g_killAfterWrite)
        dieNow();
}

/* ---- opening and closing ---- */

static int modeWanted(int flags)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

static int openCommon(int folderFd, const char *path, int flags, mode_t mode, int useAt, int large)
{
    const int action = enter((flags & O_CREAT) ? "open+create" : "open", 0, path);
    if (action > 0)
        return failWith(action);
    int fd;
    if (useAt)
        fd = large ? RESOLVE(openat64)(folderFd, path, flags, mode) : RESOLVE(openat)(folderFd, path, flags, mode);
    else
        fd = large ? RESOLVE(open64)(path, flags, mode) : RESOLVE(open)(path, flags, mode);
    if (fd >= 0)
        rememberAt(fd, useAt ? folderFd : AT_FDCWD, path);
    return fd;
}

#define MODE_ARGUMENT(flags, mode)                                                                                    \
    mode_t mode = 0;                                                                                                  \
    if (modeWanted(flags)) {                                                                                          \
        va_list arguments;                                                                                            \
        va_start(arguments, flags);                                                                                   \
        mode = (mode_t)va_arg(arguments, int);                                                                        \
        va_end(arguments);                                                                                            \
    }

int open(const char *path, int flags, ...)
{
    MODE_ARGUMENT(flags, mode)
    return openCommon(AT_FDCWD, path, flags, mode, 0, 0);
}

int open64(const char *path, int flags, ...)
{
    MODE_ARGUMENT(flags, mode)
    return openCommon(AT_FDCWD, path, flags, mode, 0, 1);
}

int openat(int folderFd, const char *path, int flags, ...)
{
    MODE_ARGUMENT(flags, mode)
    return openCommon(folderFd, path, flags, mode, 1, 0);
}

int openat64(int folderFd, const char *path, int flags, ...)
{
    MODE_ARGUMENT(flags, mode)
    return openCommon(folderFd, path, flags, mode, 1, 1);
}

int close(int fd)
{
    if (fd <= 2)
        return RESOLVE(close)(fd);
    const int action = enter("close", 0, pathOf(fd));
    remember(fd, NULL);
    if (fd == g_pendingFd)
        g_pendingError = 0;
    const int result = RESOLVE(close)(fd);
    /* Linux releases the descriptor whatever close reports. */
    if (action > 0)
        return failWith(action);
    return result;
}

/* ---- reading ---- */

ssize_t read(int fd, void *data, size_t size)
{
    if (fd <= 2)
        return RESOLVE(read)(fd, data, size);
    const int action = enterTransfer("read", fd, size);
    if (action > 0)
        return failWith(action);
    return RESOLVE(read)(fd, data, action == ACTION_SHORT ? shortened(size) : size);
}

ssize_t pread(int fd, void *data, size_t size, off_t offset)
{
    const int action = enterTransfer("pread", fd, size);
    if (action > 0)
        return failWith(action);
    return RESOLVE(pread)(fd, data, action == ACTION_SHORT ? shortened(size) : size, offset);
}

ssize_t pread64(int fd, void *data, size_t size, off64_t offset)
{
    const int action = enterTransfer("pread", fd, size);
    if (action > 0)
        return failWith(action);
    return RESOLVE(pread64)(fd, data, action == ACTION_SHORT ? shortened(size) : size, offset);
}

/* ---- writing ---- */

ssize_t write(int fd, const void *data, size_t size)
{
    if (fd <= 2)
        return RESOLVE(write)(fd, data, size);
    const int action = enterTransfer("write", fd, size);
    if (action > 0)
        return failWith(action);
    if (action == ACTION_SHORT)
        size = shortened(size);
    int killAfter;
    size = mboxAllowance(fd, size, &killAfter);
    const ssize_t done = RESOLVE(write)(fd, data, size);
    afterWrite(fd, done, killAfter);
    return done;
}

static ssize_t pwriteCommon(int fd, const void *data, size_t size, off64_t offset, int large)
{
    const int action = enterTransfer("pwrite", fd, size);
    if (action > 0)
        return failWith(action);
    if (action == ACTION_SHORT)
        size = shortened(size);
    int killAfter;
    size = mboxAllowance(fd, size, &killAfter);
    const ssize_t done = large ? RESOLVE(pwrite64)(fd, data, size, offset) : RESOLVE(pwrite)(fd, data, size, (off_t)offset);
    afterWrite(fd, done, killAfter);
    return done;
}

ssize_t pwrite(int fd, const void *data, size_t size, off_t offset)
{
    return pwriteCommon(fd, data, size, offset, 0);
}

ssize_t pwrite64(int fd, const void *data, size_t size, off64_t offset)
{
    return pwriteCommon(fd, data, size, offset, 1);
}

ssize_t writev(int fd, const struct iovec *vectors, int count)
{
    if (fd <= 2)
        return RESOLVE(writev)(fd, vectors, count);
    size_t total = 0;
    for (int i = 0; i < count; ++i)
        total += vectors[i].iov_len;
    const int action = enterTransfer("writev", fd, total);
    if (action > 0)
        return failWith(action);
    size_t want = action == ACTION_SHORT ? shortened(total) : total;
    int killAfter;
    want = mboxAllowance(fd, want, &killAfter);
    if (want == total) {
        const ssize_t done = RESOLVE(writev)(fd, vectors, count);
        afterWrite(fd, done, killAfter);
        return done;
    }
    /* Fewer bytes than the vectors hold: the same vectors, cut after want bytes. */
    struct iovec cut[IOV_MAX];
    int used = 0;
    for (int i = 0; i < count && used < IOV_MAX && want > 0; ++i) {
        const size_t take = vectors[i].iov_len < want ? vectors[i].iov_len : want;
        cut[used].iov_base = vectors[i].iov_base;
        cut[used].iov_len = take;
        ++used;
        want -= take;
    }
    const ssize_t done = used == 0 ? 0 : RESOLVE(writev)(fd, cut, used);
    afterWrite(fd, done, killAfter);
    return done;
}

int ftruncate(int fd, off_t length)
{
    const int action = enter("ftruncate", 0, pathOf(fd));
    if (action > 0)
        return failWith(action);
    return RESOLVE(ftruncate)(fd, length);
}

int ftruncate64(int fd, off64_t length)
{
    const int action = enter("ftruncate", 0, pathOf(fd));
    if (action > 0)
        return failWith(action);
    return RESOLVE(ftruncate64)(fd, length);
}

int fdatasync(int fd)
{
    const int action = enter("fdatasync", 0, pathOf(fd));
    if (action > 0)
        return failWith(action);
    return RESOLVE(fdatasync)(fd);
}

int fsync(int fd)
{
    const int action = enter("fsync", 0, pathOf(fd));
    if (action > 0)
        return failWith(action);
    return RESOLVE(fsync)(fd);
}

/* ---- locks ---- */

static const char *fcntlName(int command, void *argument)
{
    switch (command) {
    case F_SETLK:
    case F_SETLKW:
    case F_OFD_SETLK:
    case F_OFD_SETLKW:
        return ((struct flock *)argument)->l_type == F_UNLCK ? "fcntl.unlock" : "fcntl.lock";
    default:
        return "fcntl";
    }
}

static int fcntlCommon(int fd, int command, void *argument, int large)
{
    if (fd <= 2)
        return large ? RESOLVE(fcntl64)(fd, command, argument) : RESOLVE(fcntl)(fd, command, argument);
    const int action = enter(fcntlName(command, argument), 0, pathOf(fd));
    if (action > 0)
        return failWith(action);
    return large ? RESOLVE(fcntl64)(fd, command, argument) : RESOLVE(fcntl)(fd, command, argument);
}

/* Every fcntl command takes at most one argument, an int or a pointer, which the
 * calling convention passes alike. */
int fcntl(int fd, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    return fcntlCommon(fd, command, argument, 0);
}

int fcntl64(int fd, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    return fcntlCommon(fd, command, argument, 1);
}

/* ---- looking at files ---- */

#define LOOK(function, call_name, pathExpression, ...)                                                          \
    {                                                                                                                 \
        const int action = enter(call_name, 0, pathExpression);                                                      \
        if (action > 0)                                                                                               \
            return failWith(action);                                                                                  \
        return RESOLVE(function)(__VA_ARGS__);                                                                        \
    }

int fstat(int fd, struct stat *info) LOOK(fstat, "fstat", pathOf(fd), fd, info)
int fstat64(int fd, struct stat64 *info) LOOK(fstat64, "fstat", pathOf(fd), fd, info)
int stat(const char *path, struct stat *info) LOOK(stat, "stat", path, path, info)
int stat64(const char *path, struct stat64 *info) LOOK(stat64, "stat", path, path, info)
int lstat(const char *path, struct stat *info) LOOK(lstat, "lstat", path, path, info)
int lstat64(const char *path, struct stat64 *info) LOOK(lstat64, "lstat", path, path, info)
int fstatat(int folderFd, const char *path, struct stat *info, int flags)
    LOOK(fstatat, (flags & AT_SYMLINK_NOFOLLOW) ? "lstat" : "stat", path, folderFd, path, info, flags)
int fstatat64(int folderFd, const char *path, struct stat64 *info, int flags)
    LOOK(fstatat64, (flags & AT_SYMLINK_NOFOLLOW) ? "lstat" : "stat", path, folderFd, path, info, flags)
int fstatfs(int fd, struct statfs *info) LOOK(fstatfs, "fstatfs", pathOf(fd), fd, info)
int fstatfs64(int fd, struct statfs64 *info) LOOK(fstatfs64, "fstatfs", pathOf(fd), fd, info)
int statfs(const char *path, struct statfs *info) LOOK(statfs, "statfs", path, path, info)

/* ---- changing folders ---- */

int mkdir(const char *path, mode_t mode) LOOK(mkdir, "mkdir", path, path, mode)
int mkdirat(int folderFd, const char *path, mode_t mode) LOOK(mkdirat, "mkdir", path, folderFd, path, mode)
int unlink(const char *path) LOOK(unlink, "unlink", path, path)
int unlinkat(int folderFd, const char *path, int flags) LOOK(unlinkat, "unlink", path, folderFd, path, flags)
int rename(const char *from, const char *to) LOOK(rename, "rename", to, from, to)
int renameat(int fromFd, const char *from, int toFd, const char *to)
    LOOK(renameat, "rename", to, fromFd, from, toFd, to)

/* ---- folders and paths ---- */

DIR *opendir(const char *path)
{
    const int action = enter("opendir", 0, path);
    if (action > 0) {
        errno = action;
        return NULL;
    }
    DIR *folder = RESOLVE(opendir)(path);
    if (folder)
        remember(dirfd(folder), path);
    return folder;
}

DIR *fdopendir(int fd)
{
    const int action = enter("fdopendir", 0, pathOf(fd));
    if (action > 0) {
        errno = action;
        return NULL;
    }
    return RESOLVE(fdopendir)(fd);
}

struct dirent *readdir(DIR *folder)
{
    const int action = enter("readdir", 0, pathOf(dirfd(folder)));
    if (action > 0) {
        errno = action;
        return NULL;
    }
    return RESOLVE(readdir)(folder);
}

struct dirent64 *readdir64(DIR *folder)
{
    const int action = enter("readdir", 0, pathOf(dirfd(folder)));
    if (action > 0) {
        errno = action;
        return NULL;
    }
    return RESOLVE(readdir64)(folder);
}

/* closedir can only fail for a bad handle: not counted, only the name forgotten. */
int closedir(DIR *folder)
{
    remember(dirfd(folder), NULL);
    return RESOLVE(closedir)(folder);
}

char *realpath(const char *path, char *resolved)
{
    const int action = enter("realpath", 0, path);
    if (action > 0) {
        errno = action;
        return NULL;
    }
    return RESOLVE(realpath)(path, resolved);
}

char *getcwd(char *buffer, size_t size)
{
    const int action = enter("getcwd", size, "");
    if (action > 0) {
        errno = action;
        return NULL;
    }
    return RESOLVE(getcwd)(buffer, size);
}
