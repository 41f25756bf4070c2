#include "support/files.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "frame/whole_file.h"

namespace tolvar::testing {

std::string read_file(const std::string& path) { return read_file_bytes(path).value_or(""); }

void let_files_age() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

void write_file(const std::string& path, std::string_view bytes) {
  if (!write_new_file(path, bytes)) throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void make_executable(const std::string& path, std::string_view script) {
  write_file(path, script);
  if (::chmod(path.c_str(), 0755) != 0)
    throw std::runtime_error("cannot make " + path + " runnable");
}

void open_to_every_user(const std::string& root) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    ::chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
  }
  ::chmod(root.c_str(), 0777);
}

}  // namespace tolvar::testing
