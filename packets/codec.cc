#include "packets/codec.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "frame/child_process.h"
#include "frame/locks.h"
#include "frame/messages.h"
#include "frame/numbers.h"
#include "frame/posix_file.h"
#include "frame/whole_file.h"

namespace tolvar {

namespace {

constexpr std::string_view ENCODER_PREFIX = "GEN";
constexpr std::string_view DECODER_PREFIX = "GDE";
constexpr std::string_view CODEC_SUFFIX = ".EXE";

}  // namespace

std::string codec_program_name(std::uint16_t key, codec_direction direction) {
  return std::string(direction == codec_direction::encode ? ENCODER_PREFIX : DECODER_PREFIX) +
         signed16_decimal(key) + std::string(CODEC_SUFFIX);
}

bool names_codec_program(std::string_view name) {
  std::size_t fixed = ENCODER_PREFIX.size() + CODEC_SUFFIX.size();
  std::string_view prefix = name.substr(0, ENCODER_PREFIX.size());
  return name.size() > fixed && (prefix == ENCODER_PREFIX || prefix == DECODER_PREFIX) &&
         name.substr(name.size() - CODEC_SUFFIX.size()) == CODEC_SUFFIX;
}

namespace {

// Runs the codec and waits for it; only a failure to start it counts. The
// codec keeps `work_lock` open for as long as it, or anything it starts,
// lives.
void run_codec(std::uint16_t key, codec_direction direction, int work_lock) {
  std::string name = codec_program_name(key, direction);
  // "./" keeps the lookup in the current directory: a program of that name on
  // the search path must never be run in its place. The codec runs with this
  // program's streams and environment, as the host would run it.
  child_setup setup;
  setup.input_from_null = false;
  setup.inherited_fd = work_lock;
  child_process codec("./" + name, {name, WORK_FILE_NAME}, setup);
  if (!codec.started()) log_fatal<message_code::DEF>(failure_detail{codec.failure(), ""});
  codec.wait();
}

// The work file has one fixed name in the current directory, so two runs in
// the same directory would read each other's data. An exclusive lock on the
// directory itself, held from making the work file to deleting it, makes
// their passes take turns. The codec inherits the lock: a run killed while
// its codec works leaves the lock held until that codec, and anything it
// started that still holds the lock, is gone, so no later pass makes its work
// file while a stray codec may still write into it. Locking the directory
// leaves no lock file behind, and the kernel drops the lock with the last of
// them, however they end.
struct work_lock {
  unique_fd directory;
  bool held = false;  // also true on a file system without locks
};

work_lock lock_work_directory() {
  work_lock lock;
  lock.directory = open_file(".", O_RDONLY | O_DIRECTORY);
  // Without a directory to lock the pass still runs, as it would on a host
  // that starts one run at a time.
  lock.held = !lock.directory.valid() ||
              lock_within_limit(lock.directory.get(), "./") != lock_result::timed_out;
  return lock;
}

// Makes the work file afresh: whatever stands at its name (a file left by a
// run that ended at "DEF", or a link planted there) is removed, never written
// through.
bool write_work_file(std::string_view data) {
  ::unlink(WORK_FILE_NAME);
  unique_fd file = open_file(WORK_FILE_NAME, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
  return file.valid() && write_in_full(file.get(), data) && file.close();
}

}  // namespace

std::optional<std::string> codec_pass(std::string_view data, std::uint16_t key,
                                      codec_direction direction) {
  work_lock lock = lock_work_directory();
  if (!lock.held) return std::nullopt;
  // A work file cut short (a full disk, a file-size limit) would give the
  // codec a cut text, and its result would look as sound as any other.
  if (!write_work_file(data)) {
    int error = errno;
    ::unlink(WORK_FILE_NAME);
    log_fatal<message_code::DEW>(
        system_failure(std::string("cannot write the work file '") + WORK_FILE_NAME + "'", error));
  }
  run_codec(key, direction, lock.directory.get());
  // Nothing valid is longer than a packet's text: the result is read no
  // further than one byte past that, whatever the codec wrote.
  std::optional<std::string> result = read_whole_file(WORK_FILE_NAME, LONGEST_CODEC_RESULT + 1);
  ::unlink(WORK_FILE_NAME);
  if (!result) return std::string();
  // The codec's output is text: it ends at its first NUL byte.
  std::size_t nul = result->find('\0');
  if (nul != std::string::npos) result->resize(nul);
  return result;
}

}  // namespace tolvar
