/*
 * Splits and joins paths as text alone, without touching the disk; the platform's rules come in
 * through is_path_separator, path_separator and root_length.
 */
#include "frame/paths.h"

#include <algorithm>

namespace tolvar {

std::size_t last_separator(std::string_view path) {
  // i is one past the byte looked at, so the unsigned count ends at 0 without wrapping.
  for (std::size_t i = path.size(); i > 0; --i) {
    if (is_path_separator(path[i - 1])) return i - 1;
  }
  return std::string_view::npos;
}

std::string path_from_folder(std::string_view folder, std::string_view path) {
  if (is_absolute_path(path)) return std::string(path);
  std::string joined(folder);
  joined.append(path);
  return joined;
}

char separator_for(std::string_view path) {
  std::size_t last = last_separator(path);
  return last == std::string_view::npos ? path_separator() : path[last];
}

std::string as_folder(std::string folder) {
  // An empty folder is left out because a separator added to it would name the root instead of the
  // current folder.
  if (!folder.empty() && !ends_in_separator(folder)) folder.push_back(separator_for(folder));
  return folder;
}

std::string_view file_name_of(std::string_view path) {
  std::size_t separator = last_separator(path);
  std::size_t start = separator == std::string_view::npos ? 0 : separator + 1;
  // "C:P1.NET": the drive is no part of the name.
  return path.substr(std::max(start, root_length(path)));
}

std::string folder_of(std::string_view path) {
  std::size_t root = root_length(path);
  std::size_t separator = last_separator(path);
  // A separator inside the root must not be cut off: "/P1.NET" gives "/", not an empty string.
  if (separator == std::string_view::npos || separator < root) {
    return root > 0 ? std::string(path.substr(0, root)) : std::string(".");
  }
  return std::string(path.substr(0, separator));
}

}  // namespace tolvar
