/*
 * Wraps the core's file functions and std::filesystem in the terms a test needs. A failed read or
 * an unreadable folder shows as empty, while a failed write throws, so that a test does not go on
 * without its setup.
 */
#include "support/files.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "frame/files.h"
#include "frame/whole_file.h"

namespace tolvar::testing {

// A missing file and an empty one give the same result here; file_exists tells them apart.
std::string read_file(const std::string& path) { return read_file_bytes(path).value_or(""); }

void let_files_age() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

void write_file(const std::string& path, std::string_view bytes) {
  if (!write_new_file(path, bytes)) throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string& path) {
  return identity_at(path, link_at_name::looked_at).has_value();
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    names.push_back(entry.path().filename().string());
  }
  // The order in which a directory iterator gives its entries is unspecified, so comparisons need
  // the sort.
  std::sort(names.begin(), names.end());
  return names;
}

void open_to_every_user(const std::string& root) {
  using std::filesystem::perms;
  const perms every_user_reads_and_writes = perms::owner_read | perms::owner_write |
                                            perms::group_read | perms::group_write |
                                            perms::others_read | perms::others_write;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // permissions replaces the mode instead of adding to it, so a program already in the tree
    // loses its run bit here.
    std::filesystem::permissions(
        entry.path(), entry.is_directory() ? perms::all : every_user_reads_and_writes, ignored);
  }
  std::filesystem::permissions(root, perms::all, ignored);
}

}  // namespace tolvar::testing
