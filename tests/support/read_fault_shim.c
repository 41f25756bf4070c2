/* A fault shim for tests, loaded into the built program with LD_PRELOAD: a
 * read of the file whose path ends in $TOLVAR_TEST_FAIL_READ fails with EIO
 * once $TOLVAR_TEST_FAIL_AFTER bytes (0 when unset) have been read from it
 * through that descriptor. Every other call goes through unchanged. It stands
 * for a disk that fails under a file, which no test can make otherwise. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

#define WATCHED_FDS 4096

static long long read_so_far[WATCHED_FDS];
static char watched[WATCHED_FDS];

static int names_the_failing_file(const char* path) {
  const char* suffix = getenv("TOLVAR_TEST_FAIL_READ");
  if (suffix == NULL || *suffix == '\0' || path == NULL) return 0;
  size_t length = strlen(path), wanted = strlen(suffix);
  return length >= wanted && strcmp(path + length - wanted, suffix) == 0;
}

static long long allowed_bytes(void) {
  const char* after = getenv("TOLVAR_TEST_FAIL_AFTER");
  return after ? atoll(after) : 0;
}

static int opened(int fd, const char* path) {
  if (fd >= 0 && fd < WATCHED_FDS) {
    watched[fd] = (char)names_the_failing_file(path);
    read_so_far[fd] = 0;
  }
  return fd;
}

/* Whether a read of `count` bytes from `fd` fails; one that would pass the
 * allowed bytes is cut to end there, so the failure comes mid-file. */
static int fails(int fd, size_t* count) {
  if (fd < 0 || fd >= WATCHED_FDS || !watched[fd]) return 0;
  long long left = allowed_bytes() - read_so_far[fd];
  if (left <= 0) return 1;
  if ((long long)*count > left) *count = (size_t)left;
  return 0;
}

static ssize_t counted(int fd, ssize_t got) {
  if (got > 0 && fd >= 0 && fd < WATCHED_FDS && watched[fd]) read_so_far[fd] += got;
  return got;
}

#define NEXT(name, type) ((type)dlsym(RTLD_NEXT, name))

static mode_t mode_of(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(args, int) : 0;
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_of(flags, args);
  va_end(args);
  return opened(NEXT("open", int (*)(const char*, int, mode_t))(path, flags, mode), path);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_of(flags, args);
  va_end(args);
  return opened(NEXT("open64", int (*)(const char*, int, mode_t))(path, flags, mode), path);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_of(flags, args);
  va_end(args);
  return opened(NEXT("openat", int (*)(int, const char*, int, mode_t))(dir, path, flags, mode),
                path);
}

int openat64(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_of(flags, args);
  va_end(args);
  return opened(NEXT("openat64", int (*)(int, const char*, int, mode_t))(dir, path, flags, mode),
                path);
}

ssize_t read(int fd, void* buffer, size_t count) {
  if (fails(fd, &count)) {
    errno = EIO;
    return -1;
  }
  return counted(fd, NEXT("read", ssize_t(*)(int, void*, size_t))(fd, buffer, count));
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  if (fails(fd, &count)) {
    errno = EIO;
    return -1;
  }
  return counted(fd,
                 NEXT("pread", ssize_t(*)(int, void*, size_t, off_t))(fd, buffer, count, offset));
}

ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
  if (fails(fd, &count)) {
    errno = EIO;
    return -1;
  }
  return counted(fd,
                 NEXT("pread64", ssize_t(*)(int, void*, size_t, off_t))(fd, buffer, count, offset));
}

ssize_t __read_chk(int fd, void* buffer, size_t count, size_t size) {
  (void)size;
  return read(fd, buffer, count);
}

ssize_t __pread_chk(int fd, void* buffer, size_t count, off_t offset, size_t size) {
  (void)size;
  return pread(fd, buffer, count, offset);
}

ssize_t __pread64_chk(int fd, void* buffer, size_t count, off_t offset, size_t size) {
  (void)size;
  return pread64(fd, buffer, count, offset);
}
