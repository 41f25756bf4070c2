// A fault shim for tests, loaded into the built program with LD_PRELOAD: a
// read of the file whose path ends in $TOLVAR_TEST_FAIL_READ fails with EIO
// once $TOLVAR_TEST_FAIL_AFTER bytes (0 when unset) have been read from it
// through that descriptor. Every other call goes through unchanged. It stands
// for a disk that fails under a file, which no test can make otherwise.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int WATCHED_FDS = 4096;

long long read_so_far[WATCHED_FDS];
char watched[WATCHED_FDS];

bool names_the_failing_file(const char* path) {
  const char* suffix = std::getenv("TOLVAR_TEST_FAIL_READ");
  if (suffix == nullptr || *suffix == '\0' || path == nullptr) return false;
  std::size_t length = std::strlen(path), wanted = std::strlen(suffix);
  return length >= wanted && std::strcmp(path + length - wanted, suffix) == 0;
}

long long allowed_bytes() {
  const char* after = std::getenv("TOLVAR_TEST_FAIL_AFTER");
  return after ? std::atoll(after) : 0;
}

int opened(int fd, const char* path) {
  if (fd >= 0 && fd < WATCHED_FDS) {
    watched[fd] = names_the_failing_file(path) ? 1 : 0;
    read_so_far[fd] = 0;
  }
  return fd;
}

// Whether a read of `count` bytes from `fd` fails; one that would pass the
// allowed bytes is cut to end there, so the failure comes mid-file.
bool fails(int fd, std::size_t* count) {
  if (fd < 0 || fd >= WATCHED_FDS || !watched[fd]) return false;
  long long left = allowed_bytes() - read_so_far[fd];
  if (left <= 0) return true;
  if (static_cast<long long>(*count) > left) *count = static_cast<std::size_t>(left);
  return false;
}

ssize_t counted(int fd, ssize_t got) {
  if (got > 0 && fd >= 0 && fd < WATCHED_FDS && watched[fd]) read_so_far[fd] += got;
  return got;
}

template <typename Function>
Function* next(const char* name) {
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

mode_t mode_of(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_of(flags, args);
  va_end(args);
  return opened(next<int(const char*, int, mode_t)>("open")(path, flags, mode), path);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_of(flags, args);
  va_end(args);
  return opened(next<int(const char*, int, mode_t)>("open64")(path, flags, mode), path);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_of(flags, args);
  va_end(args);
  return opened(next<int(int, const char*, int, mode_t)>("openat")(dir, path, flags, mode), path);
}

int openat64(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_of(flags, args);
  va_end(args);
  return opened(next<int(int, const char*, int, mode_t)>("openat64")(dir, path, flags, mode), path);
}

ssize_t read(int fd, void* buffer, size_t count) {
  if (fails(fd, &count)) {
    errno = EIO;
    return -1;
  }
  return counted(fd, next<ssize_t(int, void*, size_t)>("read")(fd, buffer, count));
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  if (fails(fd, &count)) {
    errno = EIO;
    return -1;
  }
  return counted(fd, next<ssize_t(int, void*, size_t, off_t)>("pread")(fd, buffer, count, offset));
}

ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
  if (fails(fd, &count)) {
    errno = EIO;
    return -1;
  }
  return counted(fd,
                 next<ssize_t(int, void*, size_t, off_t)>("pread64")(fd, buffer, count, offset));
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

}  // extern "C"
