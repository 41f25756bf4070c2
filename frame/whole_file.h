#pragma once
// Whole files: the game registry, the systems lists and the text file of a
// game update are read whole; the work file of a codec pass is written whole
// and read back.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tolvar {

// The file's bytes, all of them, however long the file is. A file that cannot
// be opened (for reading and writing) is reported as "LFF", a file whose
// contents find no memory as "LFM"; both are logged and echoed, and the result
// is then nothing. An empty file gives an empty text, not nothing.
std::optional<std::string> read_whole_file(const std::string& path);

// The same, reading no more than `limit` bytes of the file: for a file whose
// valid contents cannot be longer, so that memory stays bounded whatever it
// holds.
std::optional<std::string> read_whole_file(const std::string& path, std::size_t limit);

// Creates `path`, or empties it, and writes `data` into it. Nothing is logged;
// the result tells whether every byte was written, for a caller that must not
// go on with a cut file.
bool write_new_file(const std::string& path, std::string_view data);

// For programs that look at a node's files from outside (the tools, the
// tests): every byte of the file, or nothing when it cannot be opened for
// reading. Nothing is logged.
std::optional<std::string> read_file_bytes(const std::string& path);

// Replaces `path` with `data` as a whole: written to a new file beside it,
// then renamed over it, so that a reader sees the old file or the new one and
// never a part. False, with `path` as it was, when any step fails.
bool replace_file(const std::string& path, std::string_view data);

}  // namespace tolvar
