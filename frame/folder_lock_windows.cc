// On Windows a lock file in the folder is locked; it is made when missing
// and never removed, since a run that removed it could leave two others each
// holding a lock on a file of that name.

#include "frame/folder_lock.h"

namespace tolvar {
namespace {

constexpr const char* FOLDER_LOCK_FILE_NAME = "TOLVAR.LCK";

}  // namespace

folder_lock_target open_folder_lock_target(const std::string& folder) {
  std::string path = folder + "\\" + FOLDER_LOCK_FILE_NAME;
  return {open_file(path, open_flags::read_write | open_flags::create, 0666), path};
}

}  // namespace tolvar
