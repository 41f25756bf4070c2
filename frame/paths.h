#pragma once
// Paths as the system reads them. The fields and options that name a folder
// (CONFIG.DAT's directories, NETWORKS.DAT's, the games' folders, the tools'
// arguments) hold a path that file names are put straight after, so a folder
// ends in a separator. Which bytes separate is the system's rule, and only
// here:
//
//   POSIX    '/' alone; a '\' is a byte of a name like any other. A path
//            beginning with '/' is absolute.
//   Windows  '\' and '/' alike. A path beginning with a drive ("C:\", "C:/",
//            and "C:" alone, the current folder of that drive) or with a
//            separator ("\GAMES\", "\\server\share\") names its place
//            without the current folder's help; no folder is put before it.
//
// This program puts '/' after a folder on POSIX; on Windows the separator the
// path already holds, '\' when it holds none (separator_for()).

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvar {

bool is_path_separator(char c);

// The separator this program puts between the folders it makes.
char path_separator();

// How many bytes at the front of `path` are its root ("/", "C:\", "C:",
// "\\server\share\"), which no step up removes; 0 for a relative path.
std::size_t root_length(std::string_view path);

// Whether `path` names its place without the current folder's help.
inline bool is_absolute_path(std::string_view path) { return root_length(path) > 0; }

// `path` as a program running in `folder` finds it: an absolute path as it
// is, a relative one after `folder` (which ends in a separator, or is empty
// for the current folder).
std::string path_from_folder(std::string_view folder, std::string_view path);

// Whether `path` ends in a separator, as a folder field must.
inline bool ends_in_separator(std::string_view path) {
  return !path.empty() && is_path_separator(path.back());
}

// The place of the last separator in `path`, or npos.
std::size_t last_separator(std::string_view path);

// The separator to put after `path`: the last one it holds already, so that
// a path written with '/' on Windows goes on so, or path_separator() when it
// holds none.
char separator_for(std::string_view path);

// `folder` ending in a separator: separator_for(folder) is added when it
// does not end in one already (an empty folder, the current one, stays
// empty).
std::string as_folder(std::string folder);

// The name after the last separator: the whole path when it has none.
std::string_view file_name_of(std::string_view path);

// The folder that holds `path`, without its last separator but with its
// root: "." for a bare name, "/" (or "C:\") for a name in the root.
std::string folder_of(std::string_view path);

// How a person is told which separator a folder must end in: "'/'" on
// POSIX, "'\' or '/'" on Windows.
std::string_view separators_in_words();

}  // namespace tolvar
