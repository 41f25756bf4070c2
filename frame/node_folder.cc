/*
 * Builds the paths of the node's folders by plain concatenation, so data_dir must already end in a
 * separator, and makes folders on disk, parents first.
 */
#include "frame/node_folder.h"

#include <cerrno>
#include <optional>

#include "frame/files.h"
#include "frame/paths.h"

namespace tolvar {

std::string node_folder(std::string_view data_dir) {
  std::string folder(data_dir);
  folder.append(NODE_FOLDER_NAME);
  return folder;
}

std::string network_folder(std::string_view data_dir, std::int16_t net_number) {
  return node_folder(data_dir) + NETWORK_FOLDER_PREFIX + std::to_string(net_number) + "/";
}

int ensure_folder(const std::string& folder) {
  std::string path = folder;
  while (path.size() > root_length(path) && ends_in_separator(path)) path.pop_back();
  if (path.empty()) return 0;
  if (std::optional<file_identity> info = identity_at(path)) {
    return info->kind == file_kind::directory ? 0 : ENOTDIR;
  }
  if (errno != ENOENT) return errno;
  std::size_t slash = last_separator(path);
  if (slash != std::string::npos && slash + 1 > root_length(path)) {
    // For "data/TOLVAR/NET3/" this recurses with "data/TOLVAR/" and then "data/", until a folder
    // exists or only the root is left above.
    if (int above = ensure_folder(path.substr(0, slash + 1)); above != 0) return above;
  }
  // Another process may make the folder after the check above, so EEXIST is no failure; the second
  // look tells whether the name is a folder.
  if (!make_folder(path) && errno != EEXIST) return errno;
  std::optional<file_identity> made = identity_at(path);
  if (!made) return errno;
  return made->kind == file_kind::directory ? 0 : ENOTDIR;
}

}  // namespace tolvar
