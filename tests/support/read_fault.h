#pragma once
// A disk that fails under one file, for runs of the built program: the
// entries to add to its environment so that every read of the file whose
// path ends in `path_suffix` fails with EIO once `good_bytes` bytes of it
// have been read (tests/support/read_fault_shim.c, loaded with LD_PRELOAD).

#include <string>
#include <vector>

namespace tolvar::testing {

std::vector<std::string> failing_reads_of(const std::string& path_suffix, long good_bytes = 0);

}  // namespace tolvar::testing
