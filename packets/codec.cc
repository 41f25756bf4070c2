#include "packets/codec.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>

#include "frame/child_process.h"
#include "frame/event_log.h"
#include "frame/numbers.h"
#include "frame/posix_file.h"
#include "frame/whole_file.h"

namespace tolvar {

std::string codec_program_name(std::uint16_t key, codec_direction direction) {
  return std::string(direction == codec_direction::encode ? "GEN" : "GDE") + signed16_decimal(key) +
         ".EXE";
}

namespace {

// Runs the codec and waits for it; only a failure to start it counts.
void run_codec(std::uint16_t key, codec_direction direction) {
  std::string name = codec_program_name(key, direction);
  // "./" keeps the lookup in the current directory: a program of that name on
  // the search path must never be run in its place. The codec runs with this
  // program's streams and environment, as the host would run it.
  child_setup setup;
  setup.input_from_null = false;
  child_process codec("./" + name, {name, WORK_FILE_NAME}, setup);
  if (!codec.started()) log_fatal("DEF", "Error with GEN/GDE.\r\n");
  codec.wait();
}

// The work file has one fixed name in the current directory, so two runs in
// the same directory would read each other's data. An exclusive lock on the
// directory itself, held from writing the work file to deleting it, makes
// their passes take turns. Locking the directory leaves no lock file behind,
// and the kernel drops the lock with the process, however the run ends.
unique_fd lock_work_directory() {
  unique_fd directory = open_file(".", O_RDONLY | O_DIRECTORY);
  // Without a lock (a file system that has none) the pass still runs, as it
  // would on a host that starts one run at a time.
  if (directory.valid()) (void)lock_exclusively(directory.get());
  return directory;
}

}  // namespace

std::string codec_pass(std::string_view data, std::uint16_t key, codec_direction direction) {
  unique_fd work_lock = lock_work_directory();
  // A work file cut short (a full disk, a file-size limit) would give the
  // codec a cut text, and its result would look as sound as any other.
  if (!write_new_file(WORK_FILE_NAME, data)) {
    ::unlink(WORK_FILE_NAME);
    log_fatal("DEW", "Could not write the work file P1.XXX.\r\n");
  }
  run_codec(key, direction);
  std::optional<std::string> result = read_whole_file(WORK_FILE_NAME);
  ::unlink(WORK_FILE_NAME);
  if (!result) return {};
  // The codec's output is text: it ends at its first NUL byte.
  std::size_t nul = result->find('\0');
  if (nul != std::string::npos) result->resize(nul);
  return *result;
}

}  // namespace tolvar
