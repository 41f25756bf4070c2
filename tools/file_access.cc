/*
 * Gives the tools their questions about files and folders, with path strings taken and returned as
 * UTF-8. Looking at the disk reports a path that cannot be examined as false and a folder that
 * cannot be opened as an empty list, while make_folder() throws. The lists are sorted because a
 * directory is read in no fixed order. The helpers at the end work on the text of a path alone and
 * never touch the disk.
 */
#include "tools/file_access.h"

#include <algorithm>
#include <filesystem>

#include "frame/node_folder.h"
#include "frame/paths.h"
#include "tools/sandbox.h"

namespace tolvar::tools {

bool path_exists(const std::string& path) {
  // With an error code given, exists() answers false where it would otherwise throw.
  std::error_code error;
  return std::filesystem::exists(std::filesystem::u8path(path), error);
}

bool is_directory(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(std::filesystem::u8path(path), error);
}

void make_folder(const std::string& path) {
  std::error_code error;
  // A folder that is already there is no error, so the call may be repeated.
  std::filesystem::create_directories(std::filesystem::u8path(path), error);
  if (error) throw sandbox_error("cannot create " + path + ": " + error.message());
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::u8path(folder), error)) {
    names.push_back(entry.path().filename().u8string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> regular_files_in(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::u8path(folder), error)) {
    // Links are followed, so a link to a regular file is listed too.
    if (entry.is_regular_file(error)) names.push_back(entry.path().filename().u8string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> network_folder_names(const std::string& data_dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(
           std::filesystem::u8path(tolvar::node_folder(data_dir)), error)) {
    std::string name = entry.path().filename().u8string();
    // The name alone is not enough, since a file such as NETWORKS.DAT may begin the same way.
    if (entry.is_directory(error) && name.rfind(NETWORK_FOLDER_PREFIX, 0) == 0) {
      names.push_back(name);
    }
  }
  // Sorted as text, not by number: NET10 comes before NET2.
  std::sort(names.begin(), names.end());
  return names;
}

std::string as_directory(std::string path) {
  // A path that already ends in a separator is left alone, so applying this twice does no harm.
  if (!ends_in_separator(path)) path.push_back(separator_for(path));
  return path;
}

std::string folder_of(const std::string& path) {
  std::size_t slash = last_separator(path);
  if (slash == std::string::npos) return std::string(".") + separator_for(path);
  // The separator is kept, so "a/b/f" gives "a/b/" and "/f" gives "/".
  return path.substr(0, slash + 1);
}

std::string base_name(const std::string& path) { return std::string(file_name_of(path)); }

}  // namespace tolvar::tools
