#include "frame/run_files.h"

namespace tolvar {

// Not yet flushed: the append protocol does not remember its files yet.
void remember_written_file(const std::string&, bool) {}

bool flush_written_files(std::string*) { return true; }

}  // namespace tolvar
