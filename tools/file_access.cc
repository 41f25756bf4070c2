#include "tools/file_access.h"

#include <sys/stat.h>

#include <filesystem>

#include "tools/sandbox.h"

namespace tolvar::tools {

bool path_exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

bool is_directory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void make_folder(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) throw sandbox_error("cannot create " + path + ": " + error.message());
}

std::string as_directory(std::string path) {
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path;
}

std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "./";
  return path.substr(0, slash + 1);
}

std::string base_name(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return path.substr(slash == std::string::npos ? 0 : slash + 1);
}

}  // namespace tolvar::tools
