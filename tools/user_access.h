#pragma once
// What a given user may do with a node's files, told from each path's mode
// bits and owner as the kernel tells it when that user's program opens
// them: the owner's bits for the owner, the group's for a member of the
// file's group, the others' for everyone else, and the search bit of every
// folder on the way. Root may read, write and search whatever the bits say.
// Access control lists and read-only mounts are not looked at. That is the
// POSIX side (user_access_posix.cc). On Windows (user_access_windows.cc)
// each file's access control list decides, against the token of the user
// that runs the tool, as the system decides when the program opens it; a
// user other than the one running the tool cannot be judged there, since
// only a program started as that user holds its token.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvar::tools {

struct run_user {
  std::string name;
  std::uint32_t uid = 0;  // POSIX only, as gid and groups
  std::uint32_t gid = 0;
  std::vector<std::uint32_t> groups;  // every group it is in, its own included
};

// The user that runs this tool.
run_user current_user();

// Whether a user other than the one running the tool can be judged here
// (POSIX: yes; Windows: no, and look_up_user finds nobody).
bool other_users_judged();

// The user called `name` (or with that number), or nothing when there is
// none.
std::optional<run_user> look_up_user(const std::string& name);

// "nobody (uid 65534)"; on Windows the name alone.
std::string describe_user(const run_user& user);

enum class access_need {
  read,        // the file is read
  read_write,  // opened for reading and writing, as the host's programs open theirs
  write,       // appended to
  make_in,     // a folder that files are made in (and removed from)
};

// Why `user` would be refused `need` on `path`, "" when it would not be; a
// path that does not exist is judged by the folder it would be made in.
std::string refusal(const run_user& user, const std::string& path, access_need need);

}  // namespace tolvar::tools
