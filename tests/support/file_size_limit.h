#pragma once
// A full disk, made in-process: the file-size limit lowered, and SIGXFSZ
// ignored (as the program ignores it), so that a write past the limit fails
// part-way with an error instead of ending the process.

#include <cstdint>
#include <memory>
#include <string>

namespace tolvar::testing {

// Lowers this process's file-size limit to `bytes` for its lifetime. There
// is no such limit on Windows: there it throws std::runtime_error.
class scoped_file_size_limit {
 public:
  explicit scoped_file_size_limit(std::uint64_t bytes);
  ~scoped_file_size_limit();
  scoped_file_size_limit(const scoped_file_size_limit&) = delete;
  scoped_file_size_limit& operator=(const scoped_file_size_limit&) = delete;

 private:
  struct previous;  // the limit and the handling of SIGXFSZ it replaced
  std::unique_ptr<previous> previous_;
};

// Appends `entry` to `path` by the append protocol in a child process whose
// file-size limit stops the write part way at `limit` and whose SIGXFSZ
// kills it there, before it can cut the file back: what a run killed in the
// middle of a long entry leaves. False when the child did not die so, and
// on Windows.
bool append_and_die_part_way(const std::string& path, const std::string& entry,
                             std::uint64_t limit);

}  // namespace tolvar::testing
