#include "frame/run_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "frame/paths.h"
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

// In the order first written; one entry per path, found by its path: a run
// over a large registry may write to thousands of files.
struct written_list {
  std::vector<written_file> files;
  std::unordered_map<std::string, std::size_t> by_path;
};

written_list& written() {
  static written_list list;
  return list;
}

// The entry of `path`, made when the run has not written it yet.
written_file& entry_of(const std::string& path) {
  written_list& list = written();
  auto found = list.by_path.find(path);
  if (found != list.by_path.end()) return list.files[found->second];
  list.by_path.emplace(path, list.files.size());
  list.files.emplace_back();
  list.files.back().path = path;
  return list.files.back();
}

// Whether `fd` could be flushed. An interrupted call is tried again.
bool flushed(int fd, bool whole) {
  for (;;) {
    int result = whole ? ::fsync(fd) : ::fdatasync(fd);
    if (result == 0) return true;
    if (errno != EINTR) return false;
  }
}

// The file at `path` opened again to flush it, as it is: for reading, or
// for writing where the run may write it but not read it (a systems list
// may be so), never truncated, never made. A link is followed, as the
// append followed it; the identity tells whether it is still the file.
unique_fd open_to_flush(const std::string& path) {
  unique_fd opened = open_file(path, O_RDONLY | O_NONBLOCK);
  if (!opened.valid() && errno == EACCES) opened = open_file(path, O_WRONLY | O_NONBLOCK);
  return opened;
}

// Flushes the file, unless it is gone or is no longer the file written:
// then there is nothing of this run's left at that path to flush.
bool flush_file(const written_file& file) {
  unique_fd opened = open_to_flush(file.path);
  if (!opened.valid()) return errno == ENOENT || errno == ENXIO;
  struct stat info;
  if (::fstat(opened.get(), &info) != 0) return false;
  if (!S_ISREG(info.st_mode)) return true;
  if (file.known && (info.st_dev != file.device || info.st_ino != file.inode)) return true;
  return flushed(opened.get(), false);
}

// Above this many files written on one file system, the file system is
// flushed whole, once (syncfs): each flush of a file made new waits for a
// commit of the file system's journal of its own, so 6278 new game files
// took 8 s one by one, against 0.2 s for the file system at once. Below it,
// each file is flushed by itself, so that a run does not wait for what
// other programs have written.
constexpr std::size_t MANY_FILES = 64;

// Flushes the file system `device` whole, through the first of the files
// that is still there; `path` names it when the flush fails.
bool flush_file_system(dev_t device, const std::vector<const written_file*>& files,
                       std::string& path) {
  for (const written_file* file : files) {
    unique_fd opened = open_to_flush(file->path);
    struct stat info;
    if (!opened.valid() || ::fstat(opened.get(), &info) != 0 || info.st_dev != device) continue;
    path = file->path;
    return ::syncfs(opened.get()) == 0;
  }
  return true;
}

// A folder that is gone holds nothing of this run's any more.
bool flush_folder(const std::string& folder) {
  unique_fd opened = open_file(folder, O_RDONLY | O_DIRECTORY);
  if (!opened.valid()) return errno == ENOENT;
  return flushed(opened.get(), true);
}

}  // namespace

void remember_written_file(const std::string& path, bool made_new, std::uint64_t device,
                           std::uint64_t inode) {
  written_file& file = entry_of(path);
  file.made_new = file.made_new || made_new;
  file.known = true;
  file.device = static_cast<dev_t>(device);
  file.inode = static_cast<ino_t>(inode);
}

void remember_written_file(const std::string& path, bool made_new) {
  struct stat info;
  if (::stat(path.c_str(), &info) == 0) {
    remember_written_file(path, made_new, static_cast<std::uint64_t>(info.st_dev),
                          static_cast<std::uint64_t>(info.st_ino));
    return;
  }
  written_file& file = entry_of(path);
  file.made_new = file.made_new || made_new;
}

bool flush_written_files(std::string* failed_path) {
  std::vector<written_file> files;
  files.swap(written().files);
  written().by_path.clear();
  bool all_flushed = true;
  int first_error = 0;
  auto failed = [&](const std::string& path) {
    if (all_flushed) {
      first_error = errno;
      if (failed_path) *failed_path = path;
    }
    all_flushed = false;
  };
  // The files by the file system they lie on, in the order written.
  std::map<dev_t, std::vector<const written_file*>> by_file_system;
  for (written_file& file : files) {
    if (!file.known) {
      struct stat info;
      if (::stat(file.path.c_str(), &info) != 0) continue;  // gone: nothing to flush
      file.known = true;
      file.device = info.st_dev;
      file.inode = info.st_ino;
    }
    by_file_system[file.device].push_back(&file);
  }
  for (const auto& [device, written_there] : by_file_system) {
    if (written_there.size() > MANY_FILES) {
      std::string path;
      if (!flush_file_system(device, written_there, path)) failed(path);
      continue;
    }
    std::set<std::string> folders;
    for (const written_file* file : written_there) {
      if (!flush_file(*file)) failed(file->path);
      if (file->made_new) folders.insert(folder_of(file->path));
    }
    for (const std::string& folder : folders) {
      if (!flush_folder(folder)) failed(folder);
    }
  }
  if (!all_flushed) errno = first_error;
  return all_flushed;
}

}  // namespace tolvar
