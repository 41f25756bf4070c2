// On Windows a lock file in the folder is locked; it is made when missing
// and never removed, since a run that removed it could leave two others each
// holding a lock on a file of that name.

#include "frame/folder_lock.h"
#include "frame/paths.h"

namespace tolvar {
namespace {

constexpr const char* FOLDER_LOCK_FILE_NAME = "TOLVAR.LCK";

}  // namespace

folder_lock_target open_folder_lock_target(const std::string& folder) {
  std::string path = as_folder(folder) + FOLDER_LOCK_FILE_NAME;
  return {open_file(path, open_flags::read_write | open_flags::create, 0666), path};
}

bool is_folder_lock_file(std::string_view name) {
  std::string_view lock_name = FOLDER_LOCK_FILE_NAME;
  if (name.size() != lock_name.size()) return false;
  // Windows names are told apart without regard to case.
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
    if (c != lock_name[i]) return false;
  }
  return true;
}

}  // namespace tolvar
