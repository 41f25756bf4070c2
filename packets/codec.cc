#include "packets/codec.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "frame/child_process.h"
#include "frame/files.h"
#include "frame/folder_lock.h"
#include "frame/locks.h"
#include "frame/messages.h"
#include "frame/numbers.h"
#include "frame/termination.h"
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

std::string codec_failure(const codec_result& result) {
  const std::string work_file = WORK_FILE_NAME;
  switch (result.outcome) {
    case codec_outcome::succeeded:
      return "succeeded";
    case codec_outcome::lock_timed_out:
      return "was not run: the work folder stayed locked";
    case codec_outcome::not_started:
      return "could not be started";
    case codec_outcome::exited:
      return "exited with status " + std::to_string(result.number);
    case codec_outcome::signalled:
      return "was ended by signal " + std::to_string(result.number);
    case codec_outcome::work_file_missing:
      return "left no work file " + work_file;
    case codec_outcome::work_file_unreadable:
      return "left a work file " + work_file + " that could not be read: " + result.reason;
    case codec_outcome::work_file_emptied:
      return "left an empty work file " + work_file;
  }
  return {};
}

failure_detail codec_failure_detail(const codec_result& result) {
  return {"the result of ./" + result.program + " is not used", codec_failure(result)};
}

namespace {

template <message_code Code, typename... Fills>
void log_as(codec_failure_is fatal_or_not, const failure_detail& detail, const Fills&... fills) {
  if (fatal_or_not == codec_failure_is::fatal) log_fatal<Code>(detail, fills...);
  log_message<Code>(detail, fills...);
}

}  // namespace

void log_codec_failure(const codec_result& result, codec_failure_is fatal_or_not) {
  switch (result.outcome) {
    case codec_outcome::succeeded:
      return;
    case codec_outcome::lock_timed_out:
      log_as<message_code::LCK>(fatal_or_not, lock_not_had("./"), "./");
      return;
    case codec_outcome::not_started:
      log_as<message_code::DEF>(fatal_or_not, failure_detail{result.reason, ""});
      return;
    default:
      log_as<message_code::CDF>(fatal_or_not, codec_failure_detail(result), result.program,
                                codec_failure(result));
      return;
  }
}

namespace {

// Runs the codec and waits for it, unless a termination signal asks the run
// to end first. The codec keeps `work_lock` open for as long as it, or
// anything it starts, lives.
void run_codec(codec_result& result, int work_lock) {
  // "./" keeps the lookup in the current directory: a program of that name on
  // the search path must never be run in its place. The codec runs with this
  // program's streams and environment, as the host would run it.
  child_setup setup;
  setup.input_from_null = false;
  setup.inherited_fd = work_lock;
  child_process codec("./" + result.program, {result.program, WORK_FILE_NAME}, setup);
  if (!codec.started()) {
    result.outcome = codec_outcome::not_started;
    result.reason = codec.failure();
    return;
  }
  std::optional<child_result> ended = codec.wait_unless([] { return termination_signal() != 0; });
  // The run ends here; the codec is ended with it, and whatever it started
  // that still holds the directory's lock keeps the next pass out.
  if (!ended) end_run_if_terminated();
  if (ended->signal != 0) {
    result.outcome = codec_outcome::signalled;
    result.number = ended->signal;
  } else if (ended->exit_status != 0) {
    result.outcome = codec_outcome::exited;
    result.number = ended->exit_status;
  }
}

// The work file has one fixed name in the current directory, so two runs in
// the same directory would read each other's data. An exclusive lock on the
// directory (frame/folder_lock.h), held from making the work file to
// deleting it, makes their passes take turns. The codec inherits the lock: a
// run killed while its codec works leaves the lock held until that codec,
// and anything it started that still holds the lock, is gone, so no later
// pass makes its work file while a stray codec may still write into it.
// Locking the directory leaves no lock file behind, and the kernel drops the
// lock with the last of them, however they end. (Where the system locks a
// lock file instead, the codec's job ends the codec and all it started with
// the run, and the lock goes with the run.)
struct work_lock {
  unique_fd directory;
  bool held = false;  // also true on a file system without locks
};

work_lock lock_work_directory() {
  work_lock lock;
  folder_lock_target target = open_folder_lock_target(".");
  lock.directory = std::move(target.file);
  // Without a directory to lock the pass still runs, as it would on a host
  // that starts one run at a time.
  lock.held = !lock.directory.valid() ||
              lock_within_limit(lock.directory.get(), target.path) != lock_result::timed_out;
  return lock;
}

// Removes the work file when the pass ends, however it ends, while the
// directory's lock is still held: the plain text of a move never stays
// behind in the folder.
struct work_file_removal {
  ~work_file_removal() { (void)remove_file(WORK_FILE_NAME); }
};

// Makes the work file afresh: whatever stands at its name (a file left by a
// killed run, or a link planted there) is removed, never written through.
bool write_work_file(std::string_view data) {
  (void)remove_file(WORK_FILE_NAME);
  unique_fd file = open_file(WORK_FILE_NAME, open_flags::write_only | open_flags::create |
                                                 open_flags::exclusive | open_flags::no_follow);
  return file.valid() && write_in_full(file.get(), data) && file.close();
}

// Reads the work file back, no further than one byte past the longest
// result, whatever the codec wrote. Read without following a link and only
// when it is a regular file: the codec may leave anything at the name.
void read_work_file(codec_result& result) {
  unique_fd file = open_file(
      WORK_FILE_NAME, open_flags::read_only | open_flags::no_follow | open_flags::nonblocking);
  if (!file.valid()) {
    if (errno == ENOENT) {
      result.outcome = codec_outcome::work_file_missing;
    } else {
      result.outcome = codec_outcome::work_file_unreadable;
      result.reason = std::strerror(errno);
    }
    return;
  }
  checked_read read = read_checked(file.get(), LONGEST_CODEC_RESULT + 1);
  if (!read.error.empty()) {
    result.outcome = codec_outcome::work_file_unreadable;
    result.reason = read.error;
    return;
  }
  result.text = std::move(read.bytes);
}

}  // namespace

codec_result codec_pass(std::string_view data, std::uint16_t key, codec_direction direction) {
  codec_result result;
  result.program = codec_program_name(key, direction);
  work_lock lock = lock_work_directory();
  if (!lock.held) {
    result.outcome = codec_outcome::lock_timed_out;
    return result;
  }
  work_file_removal removal;
  // A work file cut short (a full disk, a file-size limit) would give the
  // codec a cut text, and its result would look as sound as any other.
  if (!write_work_file(data)) {
    log_fatal<message_code::DEW>(
        system_failure(std::string("cannot write the work file '") + WORK_FILE_NAME + "'", errno));
  }
  run_codec(result, lock.directory.get());
  if (!result.succeeded()) return result;
  read_work_file(result);
  if (!result.succeeded()) return result;
  // The codec's output is text: it ends at its first NUL byte.
  std::size_t nul = result.text.find('\0');
  if (nul != std::string::npos) result.text.resize(nul);
  if (result.text.empty() && !data.empty()) result.outcome = codec_outcome::work_file_emptied;
  return result;
}

void remove_stale_work_file() {
  unique_fd directory = open_folder_lock_target(".").file;
  if (!directory.valid() || try_lock(directory.get()) != lock_attempt::locked) return;
  (void)remove_file(WORK_FILE_NAME);
}

}  // namespace tolvar
