// On POSIX the folder itself is locked.

#include <fcntl.h>

#include "frame/folder_lock.h"

namespace tolvar {

folder_lock_target open_folder_lock_target(const std::string& folder) {
  return {open_file(folder, O_RDONLY | O_DIRECTORY), folder + "/"};
}

}  // namespace tolvar
