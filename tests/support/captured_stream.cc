/*
 * Redirects a standard stream at the descriptor level: capture keeps a duplicate of the old target
 * and points the descriptor at a file in a fresh folder, and captured undoes that and returns the
 * file's bytes. The two share one static state for each stream, where saved also tells whether a
 * capture is running. Nothing locks that state.
 */
#include "support/captured_stream.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "support/files.h"
#include "support/platform.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tolvar::testing {
namespace {

struct capture_state {
  int saved = -1;  // a duplicate of the stream as it was
  std::string folder;
};

// Indexed by descriptor number, so output uses 1, errors uses 2 and 0 stays idle.
capture_state states[3];

int duplicate(int fd) {
#ifdef _WIN32
  return ::_dup(fd);
#else
  return ::dup(fd);
#endif
}

int replace(int with, int fd) {
#ifdef _WIN32
  return ::_dup2(with, fd);
#else
  return ::dup2(with, fd);
#endif
}

void close_fd(int fd) {
#ifdef _WIN32
  ::_close(fd);
#else
  ::close(fd);
#endif
}

int open_for_capture(const std::string& path) {
#ifdef _WIN32
  return ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
#else
  // dup2 does not carry O_CLOEXEC over to its copy, so child processes still inherit the
  // redirected stream but not this extra descriptor.
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
#endif
}

std::FILE* stdio_of(standard_stream stream) {
  return stream == standard_stream::output ? stdout : stderr;
}

}  // namespace

void capture(standard_stream stream) {
  const int fd = static_cast<int>(stream);
  capture_state& state = states[fd];
  if (state.saved >= 0) throw std::runtime_error("that stream is captured already");
  // Text still in the stdio buffer was written before the capture and would otherwise land in the
  // file.
  std::fflush(stdio_of(stream));
  state.folder = fresh_temporary_folder("tolvar-capture-");
  int file = open_for_capture(state.folder + "captured");
  if (file < 0) throw std::runtime_error("cannot make a file to capture into");
  state.saved = duplicate(fd);
  if (state.saved < 0 || replace(file, fd) < 0) {
    close_fd(file);
    throw std::runtime_error("cannot capture a standard stream");
  }
  close_fd(file);
}

std::string captured(standard_stream stream) {
  const int fd = static_cast<int>(stream);
  capture_state& state = states[fd];
  if (state.saved < 0) return "";
  // This flush must come before the descriptor is switched back, or the tail of the captured text
  // would go to the real stream.
  std::fflush(stdio_of(stream));
  replace(state.saved, fd);
  close_fd(state.saved);
  state.saved = -1;
  std::string bytes = read_file(state.folder + "captured");
  std::error_code ignored;
  std::filesystem::remove_all(state.folder, ignored);
  return bytes;
}

}  // namespace tolvar::testing
