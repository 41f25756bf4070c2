#include "frame/run_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include "frame/posix_file.h"

namespace tolvar {
namespace {

// A file written since the last flush, by its path and, once known, the
// identity it had when it was written: a file replaced at that path since
// (a game that took its records away) is a file this run did not write.
struct written_file {
  std::string path;
  bool made_new = false;
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
};

// In the order first written; one entry per path. A run writes a handful
// of files (the games of one inbound file, P1.NET, a few lists), so a list
// looked through is enough.
std::vector<written_file>& written_files() {
  static std::vector<written_file> files;
  return files;
}

std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Whether `fd` could be flushed. An interrupted call is tried again.
bool flushed(int fd, bool whole) {
  for (;;) {
    int result = whole ? ::fsync(fd) : ::fdatasync(fd);
    if (result == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Flushes the file, unless it is gone or is no longer the file written:
// then there is nothing of this run's left at that path to flush.
bool flush_file(const written_file& file) {
  unique_fd opened = open_file(file.path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
  if (!opened.valid()) return errno == ENOENT || errno == ELOOP;
  struct stat info;
  if (::fstat(opened.get(), &info) != 0) return false;
  if (!S_ISREG(info.st_mode)) return true;
  if (file.known && (info.st_dev != file.device || info.st_ino != file.inode)) return true;
  return flushed(opened.get(), false);
}

bool flush_folder(const std::string& folder) {
  unique_fd opened = open_file(folder, O_RDONLY | O_DIRECTORY);
  return opened.valid() && flushed(opened.get(), true);
}

}  // namespace

void remember_written_file(const std::string& path, bool made_new, std::uint64_t device,
                           std::uint64_t inode) {
  std::vector<written_file>& files = written_files();
  for (written_file& file : files) {
    if (file.path != path) continue;
    file.made_new = file.made_new || made_new;
    file.known = true;
    file.device = static_cast<dev_t>(device);
    file.inode = static_cast<ino_t>(inode);
    return;
  }
  written_file file;
  file.path = path;
  file.made_new = made_new;
  file.known = true;
  file.device = static_cast<dev_t>(device);
  file.inode = static_cast<ino_t>(inode);
  files.push_back(std::move(file));
}

void remember_written_file(const std::string& path, bool made_new) {
  struct stat info;
  if (::stat(path.c_str(), &info) == 0) {
    remember_written_file(path, made_new, static_cast<std::uint64_t>(info.st_dev),
                          static_cast<std::uint64_t>(info.st_ino));
    return;
  }
  std::vector<written_file>& files = written_files();
  for (written_file& file : files) {
    if (file.path != path) continue;
    file.made_new = file.made_new || made_new;
    return;
  }
  written_file file;
  file.path = path;
  file.made_new = made_new;
  files.push_back(std::move(file));
}

bool flush_written_files(std::string* failed_path) {
  std::vector<written_file> files;
  files.swap(written_files());
  std::set<std::string> folders;
  bool all_flushed = true;
  int first_error = 0;
  auto failed = [&](const std::string& path) {
    if (all_flushed) {
      first_error = errno;
      if (failed_path) *failed_path = path;
    }
    all_flushed = false;
  };
  for (const written_file& file : files) {
    if (!flush_file(file)) failed(file.path);
    if (file.made_new) folders.insert(folder_of(file.path));
  }
  for (const std::string& folder : folders) {
    if (!flush_folder(folder)) failed(folder);
  }
  if (!all_flushed) errno = first_error;
  return all_flushed;
}

std::string flush_failure_message(const std::string& path, int error) {
  return "Could not flush '" + path + "' to disk: " + std::strerror(error) + ".\r\n";
}

}  // namespace tolvar
