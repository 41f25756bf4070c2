#pragma once
// File access for the tools. Unlike the program's own readers, these report
// nothing to the node's log: a tool looks at a node from outside and tells
// its user directly.

#include <optional>
#include <string>
#include <string_view>

namespace tolvar::tools {

// Every byte of the file, or nothing when it cannot be opened for reading.
std::optional<std::string> read_file_bytes(const std::string& path);

// Creates or replaces `path` with `bytes`; false when that fails.
bool write_file_bytes(const std::string& path, std::string_view bytes);

bool path_exists(const std::string& path);
bool is_directory(const std::string& path);

// `path` with a '/' at its end, as every directory string of the host ends.
std::string as_directory(std::string path);

// The folder part of a file path, ending in '/'; "./" for a bare file name.
std::string folder_of(const std::string& path);

}  // namespace tolvar::tools
