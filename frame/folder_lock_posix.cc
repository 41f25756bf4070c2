// On POSIX the folder itself is locked.

#include "frame/folder_lock.h"

namespace tolvar {

folder_lock_target open_folder_lock_target(const std::string& folder) {
  return {open_file(folder, open_flags::read_only | open_flags::directory), folder + "/"};
}

bool is_folder_lock_file(std::string_view) { return false; }

}  // namespace tolvar
