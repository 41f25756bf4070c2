#pragma once
/* What the small C programs of the tests (the test codec, the game
 * library's consumer and probe) do differently on the systems they run on,
 * so that none of them names a system. Header only: each is one C file.
 *
 * A program that ends "as killed" ends as one that was sent the kill
 * signal: by SIGKILL on POSIX systems, which its parent sees as exit status
 * 128 + 9; on Windows, which has no signals, by TerminateProcess with that
 * same status. */

#include <stdio.h>
#include <stdlib.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

#define TEST_PROGRAM_KILLED_STATUS (128 + 9)

static inline void test_program_end_as_killed(void) {
  fflush(NULL);
#ifdef _WIN32
  TerminateProcess(GetCurrentProcess(), TEST_PROGRAM_KILLED_STATUS);
#else
  raise(SIGKILL);
#endif
  exit(TEST_PROGRAM_KILLED_STATUS);
}

/* A descriptor that appends bytes as they are (no line-end translation),
 * made when missing; -1 when it cannot be opened. */
static inline int test_program_open_for_appending(const char *path) {
#ifdef _WIN32
  return _open(path, _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  return open(path, O_WRONLY | O_APPEND | O_CREAT, 0666);
#endif
}

/* Writes all of `data`; 0, or -1 on an error. */
static inline int test_program_write_all(int fd, const unsigned char *data, size_t length) {
  while (length > 0) {
#ifdef _WIN32
    int written = _write(fd, data, (unsigned)length);
#else
    ssize_t written = write(fd, data, length);
#endif
    if (written <= 0) return -1;
    data += written;
    length -= (size_t)written;
  }
  return 0;
}

/* Standard output written as its bytes are, so that what a test compares is
 * what the program printed ('\n' alone, not the "\r\n" a text stream makes
 * of it on Windows). */
static inline void test_program_plain_output(void) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
#endif
}

/* A shared library loaded from `path`, or NULL (test_program_library_error
 * says why). */
static inline void *test_program_load_library(const char *path) {
#ifdef _WIN32
  return (void *)LoadLibraryA(path);
#else
  return dlopen(path, RTLD_NOW | RTLD_LOCAL);
#endif
}

static inline void *test_program_look_up(void *library, const char *name) {
#ifdef _WIN32
  return (void *)GetProcAddress((HMODULE)library, name);
#else
  return dlsym(library, name);
#endif
}

static inline const char *test_program_library_error(void) {
#ifdef _WIN32
  static char text[64];
  snprintf(text, sizeof text, "LoadLibrary failed with error %lu", (unsigned long)GetLastError());
  return text;
#else
  return dlerror();
#endif
}
