// On Windows no file is trusted from the cache: the granularity with which
// its file systems stamp a change is not known here (rule 3 of
// frame/file_cache.h), so every look reads the file again, as for any file
// system whose granularity is unknown.
#include "frame/file_cache.h"

namespace tolvar {

bool file_cache::unchanged(const std::string& path) {
  (void)path;
  forget();
  return false;
}

void file_cache::keep(unique_fd file) {
  (void)file;
  forget();
}

}  // namespace tolvar
