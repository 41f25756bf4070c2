#pragma once
// What a given user may do with a node's files, told from each path's mode
// bits and owner as the kernel tells it when that user's program opens
// them: the owner's bits for the owner, the group's for a member of the
// file's group, the others' for everyone else, and the search bit of every
// folder on the way. Root may read, write and search whatever the bits say.
// Access control lists and read-only mounts are not looked at.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace tolvar::tools {

struct run_user {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;  // every group it is in, its own included
};

// The user that runs this tool.
run_user current_user();

// The user called `name` (or with that number), or nothing when there is
// none.
std::optional<run_user> look_up_user(const std::string& name);

// "nobody (uid 65534)".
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
