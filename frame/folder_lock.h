#pragma once
// What a run locks to have a folder to itself while it uses a fixed-name
// file there (a codec's work file). On POSIX it is the folder itself: a lock
// on it leaves no file behind, and a child that inherits the descriptor holds
// the lock for as long as it, or anything it started, lives. Windows cannot
// lock a folder, and a lock there goes with the process that took it, not
// with a handle that a child inherits: the lock is taken on a lock file in
// the folder (FOLDER_LOCK_FILE_NAME in folder_lock_windows.cc), which stays
// there, and what a child starts is kept from outliving the run by the
// child's job (frame/child_process.h), not by the lock.

#include <string>
#include <string_view>

#include "frame/files.h"

namespace tolvar {

struct folder_lock_target {
  unique_fd file;    // what to lock; not valid when it could not be opened
  std::string path;  // the name a wait for it is told by
};

// Opens what is locked to keep the runs in `folder` apart.
folder_lock_target open_folder_lock_target(const std::string& folder);

// Whether `name`, found in a folder, is the lock file made there (never on
// POSIX), so that a walk over the folder's files passes it over.
bool is_folder_lock_file(std::string_view name);

}  // namespace tolvar
