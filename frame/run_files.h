#pragma once
// The files a run wrote, so that what the host may delete on the run's word
// is on disk before the run gives it: every file the run appended to
// through frame/append.h, or made, is remembered here, and is flushed once,
// after its last write and before the run ends with status 0 (receive) or
// reports a packet sent (send); the folder of each file made new is flushed
// once too. Flushing once per file per run, not per entry, keeps the cost
// of a long run at a few flushes; a run that wrote more than a few dozen
// files on one file system flushes that file system once instead.
//
// Not remembered: files replaced whole (frame/whole_file.h), the codec's
// work file, which is removed, and the run's own notes and progress.

#include <cstdint>
#include <string>

namespace tolvar {

// Remembers that the run wrote the file at `path`; `made_new` when the run
// created it (its folder's entry must reach the disk as well).
void remember_written_file(const std::string& path, bool made_new);

// The same for a file whose identity the caller knows (it holds it open):
// what is flushed is that file, and not one put at its path since.
void remember_written_file(const std::string& path, bool made_new, std::uint64_t device,
                           std::uint64_t inode);

// Flushes every file remembered since the last call (fdatasync), and the
// folder of each one made new (fsync), each once; a file system on which
// the run wrote many files is flushed whole instead, once (syncfs), which
// covers both. A file that is gone, or was replaced at its path, is passed
// over. True when every flush succeeded; otherwise `failed_path` (when
// given) names the first file that could not be flushed, and its errno is
// left in errno.
bool flush_written_files(std::string* failed_path = nullptr);

// flush_written_files, and a run that cannot flush them ends with RFL naming
// the file and the system's reason: what the host may delete on the run's
// word is not on disk, so the word is not given.
void flush_written_files_or_end();

}  // namespace tolvar
