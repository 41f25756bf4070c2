// What a user may do with a file, from its mode bits and owner.

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "frame/decimal.h"
#include "tools/user_access.h"

namespace tolvar::tools {
namespace {

// Values within a single group of three bits, as bits_for returns them after its shift: mode 0640
// gives 6 for the owner, 4 for the group and 0 for others.
constexpr mode_t READ_BIT = 4;
constexpr mode_t WRITE_BIT = 2;
constexpr mode_t SEARCH_BIT = 1;

// An ID without an entry is shown as its number. The name is copied at once because a later lookup
// may overwrite the entry getpwuid returns.
std::string name_of_user(uid_t uid) {
  passwd* entry = ::getpwuid(uid);
  return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

std::string name_of_group(gid_t gid) {
  group* entry = ::getgrgid(gid);
  return entry != nullptr ? entry->gr_name : std::to_string(gid);
}

// The three bits of `info` that apply to `user`.
mode_t bits_for(const run_user& user, const struct stat& info) {
  // The first class that matches decides, even if a later one allows more: under mode 0077 the
  // owner gets 0, although everyone else gets 7.
  if (info.st_uid == user.uid) return (info.st_mode >> 6) & 7;
  if (std::find(user.groups.begin(), user.groups.end(), info.st_gid) != user.groups.end()) {
    return (info.st_mode >> 3) & 7;
  }
  return info.st_mode & 7;
}

std::string ownership(const struct stat& info) {
  char mode[8];
  // The mask drops the file type but keeps the set-ID and sticky bits, so 0100644 is shown as
  // 0644.
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  return std::string("mode ") + mode + ", owner " + name_of_user(info.st_uid) + ":" +
         name_of_group(info.st_gid);
}

// Names the bits in `wanted` that `bits` lacks: wanted 6 against 4 gives "write", against 0 "read
// and write". An empty result means that nothing is missing.
std::string what_is_missing(mode_t bits, mode_t wanted) {
  std::string missing;
  auto add = [&](mode_t bit, const char* word) {
    if ((wanted & bit) && !(bits & bit))
      missing += (missing.empty() ? "" : " and ") + std::string(word);
  };
  add(READ_BIT, "read");
  add(WRITE_BIT, "write");
  add(SEARCH_BIT, "search");
  return missing;
}

// Why `user` may not search every folder on the way to `path` ("" when it
// may): the folders from the root down, `path` itself not included.
std::string refusal_on_the_way(const run_user& user, const std::string& path) {
  std::string absolute = path;
  if (absolute.empty() || absolute[0] != '/') {
    char here[4096];
    if (::getcwd(here, sizeof here) == nullptr) return "";
    absolute = std::string(here) + "/" + path;
  }
  // Starting after the leading slash, "/srv/node/file" has "/srv" and then "/srv/node" checked. A
  // path that ends in a slash has its last folder checked too.
  for (std::size_t slash = absolute.find('/', 1); slash != std::string::npos;
       slash = absolute.find('/', slash + 1)) {
    std::string folder = absolute.substr(0, slash);
    struct stat info;
    // Not a refusal in itself: the caller's own stat of the full path comes next and deals with a
    // missing or unreadable folder.
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return "";
    if (user.uid != 0 && !(bits_for(user, info) & SEARCH_BIT)) {
      return describe_user(user) + " may not search the folder " + folder + "/ on the way (" +
             ownership(info) + ")";
    }
  }
  return "";
}

// Trailing slashes go first, so that "a/b/" gives "a" and not "a/b". A bare name gives "." and
// "/x" gives "/".
std::string parent_of(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  std::size_t slash = trimmed.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : trimmed.substr(0, slash);
}

}  // namespace

run_user current_user() {
  run_user user;
  // The effective IDs are taken, since those are what file access is checked against.
  user.uid = ::geteuid();
  user.gid = ::getegid();
  user.name = name_of_user(user.uid);
  // A size of 0 only asks for the count. The second call's result sets the final size, and a
  // failure there leaves the list empty.
  int count = ::getgroups(0, nullptr);
  if (count > 0) {
    user.groups.resize(static_cast<std::size_t>(count));
    count = ::getgroups(count, user.groups.data());
    user.groups.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
  }
  // getgroups need not include the effective group, so it is added here; a duplicate does no harm,
  // as bits_for only searches the list.
  user.groups.push_back(user.gid);
  return user;
}

bool other_users_judged() { return true; }

std::optional<run_user> look_up_user(const std::string& name) {
  errno = 0;
  passwd* entry = ::getpwnam(name.c_str());
  if (entry == nullptr) {
    // A user named by number; one past the range of a user ID names none.
    if (std::optional<uid_t> uid = parse_decimal<uid_t>(name)) entry = ::getpwuid(*uid);
  }
  if (entry == nullptr) return std::nullopt;
  run_user user;
  user.name = entry->pw_name;
  user.uid = entry->pw_uid;
  user.gid = entry->pw_gid;
  int count = 64;
  for (int attempt = 0; attempt < 4; ++attempt) {
    user.groups.assign(static_cast<std::size_t>(count), 0);
    int wanted = count;
    if (::getgrouplist(entry->pw_name, entry->pw_gid, user.groups.data(), &wanted) >= 0) {
      user.groups.resize(static_cast<std::size_t>(wanted));
      return user;
    }
    // The array was too small. Not every system reports the size needed in `wanted`, so doubling
    // makes sure it grows: 64, 128, 256, 512. If all four attempts fail, only the primary group is
    // kept.
    count = std::max(wanted, count * 2);
  }
  user.groups = {user.gid};
  return user;
}

std::string describe_user(const run_user& user) {
  return user.name + " (uid " + std::to_string(user.uid) + ")";
}

std::string refusal(const run_user& user, const std::string& path, access_need need) {
  // Folders come first: without search permission on the way, the file's own bits do not matter.
  if (std::string on_the_way = refusal_on_the_way(user, path); !on_the_way.empty()) {
    return on_the_way;
  }
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    // stat runs with the tool's own rights, so EACCES here speaks of the tool's user, not
    // necessarily of `user`.
    if (errno != ENOENT) return std::string("cannot be looked at: ") + std::strerror(errno);
    // Made when missing: the folder it would be made in must take it.
    if (need == access_need::read) return "";
    std::string folder = parent_of(path);
    struct stat above;
    if (::stat(folder.c_str(), &above) != 0 || user.uid == 0) return "";
    // Making an entry takes both bits on the folder: write to change it and search to reach the
    // name inside.
    std::string missing = what_is_missing(bits_for(user, above), WRITE_BIT | SEARCH_BIT);
    if (missing.empty()) return "";
    return "missing, and " + describe_user(user) + " may not " + missing + " the folder " + folder +
           "/ it would be made in (" + ownership(above) + ")";
  }
  if (user.uid == 0) return "";
  mode_t wanted = 0;
  switch (need) {
    case access_need::read:
      wanted = READ_BIT;
      break;
    case access_need::read_write:
      wanted = READ_BIT | WRITE_BIT;
      break;
    case access_need::write:
      wanted = WRITE_BIT;
      break;
    case access_need::make_in:
      wanted = WRITE_BIT | SEARCH_BIT;
      break;
  }
  // For example, read_write wants 6; a user who falls under "others" on a 0644 file has 4, so
  // "write" is reported.
  std::string missing = what_is_missing(bits_for(user, info), wanted);
  if (missing.empty()) return "";
  return describe_user(user) + " may not " + missing + " it (" + ownership(info) + ")";
}

}  // namespace tolvar::tools
