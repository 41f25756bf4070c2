#pragma once
// Files as the tests and the fuzz targets look at them from outside the
// program: whole, by path, with nothing logged.

#include <string>
#include <string_view>
#include <vector>

namespace tolvar::testing {

// Every byte of the file; an empty text when it cannot be read.
std::string read_file(const std::string& path);

// Creates or empties the file and writes `bytes` into it; throws
// std::runtime_error when it cannot.
void write_file(const std::string& path, std::string_view bytes);

// Waits a tenth of a second: files written before are then older than the
// granularity of any file system times that a run trusts (a few kernel
// ticks), so that a run keeps what it read of them from its first look on.
void let_files_age();

// Whether anything, a dangling link included, has that name.
bool file_exists(const std::string& path);

// The names in the folder `dir`, sorted; none when it cannot be read.
std::vector<std::string> names_in(const std::string& dir);

// Opens the folder `root` and everything in it to every user (folders 0777,
// files 0666), as a node shared with a program's own user is.
void open_to_every_user(const std::string& root);

}  // namespace tolvar::testing
