#pragma once
// Files and folders as the tools handle them beside the node's own files.
// Unlike the program's own readers, nothing here reports to the node's log: a
// tool looks at a node from outside and tells its user directly.

#include <string>
#include <vector>

namespace tolvar::tools {

bool path_exists(const std::string& path);
bool is_directory(const std::string& path);

// Makes the folder and every folder above it that is missing; a
// sandbox_error when that fails.
void make_folder(const std::string& path);

// The names in `folder` (none when it cannot be read), in order.
std::vector<std::string> names_in(const std::string& folder);

// The names of the regular files in `folder` (none when it cannot be read),
// in order.
std::vector<std::string> regular_files_in(const std::string& folder);

// The names of the network folders (NET<n>) in the node folder of
// `data_dir` (frame/node_folder.h), in order; entries by such a name that
// are not folders are passed over.
std::vector<std::string> network_folder_names(const std::string& data_dir);

// `path` with a separator at its end, as every directory string of the host
// ends (frame/paths.h).
std::string as_directory(std::string path);

// The folder part of a file path, ending in its separator; "./" (".\" on
// Windows) for a bare file name.
std::string folder_of(const std::string& path);

// The file name part of a path.
std::string base_name(const std::string& path);

}  // namespace tolvar::tools
