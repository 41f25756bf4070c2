#include "frame/run_files.h"

#include <cerrno>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "frame/files.h"
#include "frame/locks.h"
#include "frame/messages.h"
#include "frame/paths.h"

namespace tolvar {
namespace {

// A file written since the last flush, by its path and, once known, the
// identity it had when it was written: a file replaced at that path since
// (a game that took its records away) is a file this run did not write.
struct written_file {
  std::string path;
  bool made_new = false;
  bool known = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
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

// The file at `path` opened again to flush it, as it is: for reading, or
// for writing where the run may write it but not read it (a systems list
// may be so), never truncated, never made. A link is followed, as the
// append followed it; the identity tells whether it is still the file.
unique_fd open_to_flush(const std::string& path) {
  unique_fd opened = open_file(path, open_flags::read_only | open_flags::nonblocking);
  if (!opened.valid() && errno == EACCES)
    opened = open_file(path, open_flags::write_only | open_flags::nonblocking);
  return opened;
}

// Flushes the file, unless it is gone or is no longer the file written:
// then there is nothing of this run's left at that path to flush.
bool flush_written(const written_file& file) {
  unique_fd opened = open_to_flush(file.path);
  if (!opened.valid()) return errno == ENOENT || errno == ENXIO;
  std::optional<file_identity> info = identity_of(opened.get());
  if (!info) return false;
  if (info->kind != file_kind::regular) return true;
  if (file.known && (info->device != file.device || info->inode != file.inode)) return true;
  // A program that holds it for an append refuses a second writer, which a
  // flush needs on Windows, for the moment of that append.
  return retry_while_busy(
      file.path, [&] { return flush_file_data(opened.get()); }, lock_waiter::unlogged_run);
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
bool flush_file_system_of(std::uint64_t device, const std::vector<const written_file*>& files,
                          std::string& path) {
  for (const written_file* file : files) {
    unique_fd opened = open_to_flush(file->path);
    if (!opened.valid()) continue;
    std::optional<file_identity> info = identity_of(opened.get());
    if (!info || info->device != device) continue;
    path = file->path;
    return flush_file_system(opened.get());
  }
  return true;
}

// A folder that is gone holds nothing of this run's any more.
bool flush_written_folder(const std::string& folder) {
  return flush_folder(folder) || errno == ENOENT;
}

}  // namespace

void remember_written_file(const std::string& path, bool made_new, std::uint64_t device,
                           std::uint64_t inode) {
  written_file& file = entry_of(path);
  file.made_new = file.made_new || made_new;
  file.known = true;
  file.device = device;
  file.inode = inode;
}

void remember_written_file(const std::string& path, bool made_new) {
  if (std::optional<file_identity> info = identity_at(path)) {
    remember_written_file(path, made_new, info->device, info->inode);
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
  std::map<std::uint64_t, std::vector<const written_file*>> by_file_system;
  for (written_file& file : files) {
    if (!file.known) {
      std::optional<file_identity> info = identity_at(file.path);
      if (!info) continue;  // gone: nothing to flush
      file.known = true;
      file.device = info->device;
      file.inode = info->inode;
    }
    by_file_system[file.device].push_back(&file);
  }
  for (const auto& [device, written_there] : by_file_system) {
    if (written_there.size() > MANY_FILES && file_system_flush_available()) {
      std::string path;
      if (!flush_file_system_of(device, written_there, path)) failed(path);
      continue;
    }
    std::set<std::string> folders;
    for (const written_file* file : written_there) {
      if (!flush_written(*file)) failed(file->path);
      if (file->made_new) folders.insert(folder_of(file->path));
    }
    for (const std::string& folder : folders) {
      if (!flush_written_folder(folder)) failed(folder);
    }
  }
  if (!all_flushed) errno = first_error;
  return all_flushed;
}

void flush_written_files_or_end() {
  std::string failed;
  if (!flush_written_files(&failed)) {
    log_fatal<message_code::RFL>(system_failure("cannot flush '" + failed + "'", errno), failed);
  }
}

}  // namespace tolvar
