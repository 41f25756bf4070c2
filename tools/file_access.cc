#include "tools/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "frame/posix_file.h"

namespace tolvar::tools {

std::optional<std::string> read_file_bytes(const std::string& path) {
  unique_fd file = open_file(path, O_RDONLY);
  if (!file.valid()) return std::nullopt;
  std::optional<std::uint64_t> length = file_length(file.get());
  if (!length) return std::nullopt;
  return read_up_to(file.get(), static_cast<std::size_t>(*length));
}

bool write_file_bytes(const std::string& path, std::string_view bytes) {
  unique_fd file = open_file(path, O_WRONLY | O_CREAT | O_TRUNC);
  if (!file.valid()) return false;
  if (!write_in_full(file.get(), bytes)) return false;
  return file.close();
}

bool path_exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

bool is_directory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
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

}  // namespace tolvar::tools
