#pragma once
// Taking a game's records: how a game program consumes what receive runs
// append to its game inbound file, each record exactly once, none lost while
// a run appends, none lost when the game is killed part way.
//
// Beside the game inbound file <in> lie three files of the consumer's:
//
//   <in>.taking   records moved out of <in> and not yet all done
//   <in>.place    the consumer's place and lock: one line, three 20-digit
//                 decimals and CR LF: "place start copied"
//   <in>.damaged  bytes of <in> that were not whole records, set aside
//
// A take, under the same exclusive lock that every append to <in> takes, so
// that no run appends meanwhile, and after the append protocol has cut back a
// record torn by a killed run (frame/append.h):
//   1. the place line notes the taking file's length (`start`) and how many
//      bytes of <in> are about to be copied (`copied`);
//   2. the whole records at the front of <in> are copied behind the taking
//      file; a record that a killed run left torn is never copied;
//   3. whatever follows them (damage, or a torn record the repair could not
//      prove torn) is appended to
//      <in>.damaged, so that nothing is thrown away unseen;
//   4. <in> is cut to length 0;
//   5. the note is cleared.
// A run that opened <in> while the take held the lock appends once the lock
// is released, at the new end: its record lands in <in>, never in a file that
// the game has already read. (Renaming <in> away instead would send such a
// record into the renamed file, after the game had read it.)
//
// The game works through the taking file from `place`. Marking the records it
// was handed done moves `place` behind them with one write of the place line,
// so a consumer killed at any moment finds, at its next start, exactly the
// records it had not marked done. When every record is done the taking file
// is removed, then `place` goes back to 0; a taking file shorter than `place`
// (or none) therefore holds nothing left to do. A take made while records are
// still in the taking file puts the new ones behind them.
//
// A consumer killed during a take leaves its note, and the next start settles
// it under the lock before anything else: when the copy stands whole in the
// taking file and <in> no longer begins with the copied bytes, the cut was
// made and the copy stays; otherwise the copy is cut off the taking file and
// the take is made again. The one case this cannot tell apart is a consumer
// killed between steps 4 and 5 whose <in> then receives, before its next
// start, exactly the bytes it had copied: that run of identical records is
// then taken once.
//
// One consumer at a time: the place file is locked for as long as a take is
// open, and a second consumer is refused rather than made to wait.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/append.h"
#include "frame/files.h"
#include "games/game_records.h"

namespace tolvar {

inline constexpr const char* TAKING_SUFFIX = ".taking";
inline constexpr const char* PLACE_SUFFIX = ".place";
inline constexpr const char* DAMAGED_SUFFIX = ".damaged";
// The place line: three numbers of 20 digits, blanks between, CR LF.
inline constexpr std::size_t PLACE_NUMBER_DIGITS = 20;
inline constexpr std::size_t PLACE_LINE_LENGTH = 3 * PLACE_NUMBER_DIGITS + 2 + 2;

// What the place file holds.
struct take_place {
  std::uint64_t place = 0;   // the first byte of the taking file not yet done
  std::uint64_t start = 0;   // a take in progress: the taking file's length before it
  std::uint64_t copied = 0;  // and the bytes of <in> it copies; 0: no take in progress
};

std::string lay_out_place_line(const take_place& place);
// Nothing when `line` is not a place line.
bool parse_place_line(std::string_view line, take_place& place);

// Whether a take noted as copying `copied` bytes had cut the inbound file:
// its copy stands whole at the end of the taking file (`copy` is what the
// taking file holds from the take's `start` on) and `inbound` no longer
// begins with it.
bool take_was_cut(std::string_view copy, std::uint64_t copied, std::string_view inbound);

// What kind of failure stopped a take, for callers that act on it (a game
// that waits and tries again when another consumer is at work, or tells its
// user that a folder is missing).
enum class take_problem {
  none,
  other,
  busy,        // another consumer holds the take, or a lock was held past its limit
  missing,     // a file or folder the take needs does not exist
  permission,  // the system refused access to one
};

// The kind of failure that `error` (an errno value) stands for.
take_problem problem_of_errno(int error);

enum class take_mode {
  take,  // move what has arrived into the taking file, hand out, mark done
  keep,  // show what a take would hand out, changing nothing
};

// The records not yet done of one game inbound file, opened by the protocol
// above. Every operation reports failure through its result and error();
// nothing is thrown and nothing is logged.
class record_take {
 public:
  // Settles a take left unfinished, then (take_mode::take) takes what has
  // arrived. ok() tells whether that worked; when it did not, no record is
  // handed and no file was changed beyond the settling.
  record_take(std::string inbound_file, take_mode mode);
  // Leaves every record not marked done for the next start; when all of them
  // are done, empties the taking file first.
  ~record_take();
  record_take(const record_take&) = delete;
  record_take& operator=(const record_take&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  take_problem problem() const { return problem_; }
  const std::string& inbound_file() const { return inbound_; }

  // Takes the records that have arrived since, behind the ones not yet handed.
  bool take_more();

  // The next record not yet handed, or nothing when every one has been. The
  // record stays valid until the take is closed.
  const game_record* next();

  // The records handed so far are done: the place moves behind them.
  bool mark_done();

  // Every record of the take is done, handed or not: the taking file is
  // emptied and the place goes back to 0.
  bool finish();

  // Bytes of the inbound file that were not whole records and were moved to
  // <in>.damaged by this take, and what was wrong at their start.
  std::size_t set_aside_bytes() const { return set_aside_bytes_; }
  const std::string& set_aside_problem() const { return set_aside_problem_; }

  // A record that a killed run left torn at the end of the inbound file is
  // cut back by the append protocol's own repair before a take; what was cut
  // back is told here, empty when nothing was.
  const std::string& repaired() const { return repaired_; }

 private:
  // The problem is taken from errno unless named.
  bool fail(std::string message);
  bool fail(std::string message, take_problem problem);
  bool open_consumer_files();
  bool write_place(const take_place& place);
  bool lock_inbound(int fd);
  bool take_under_lock(int inbound_fd, bool inbound_open);
  bool settle(std::string_view inbound_bytes);
  bool read_new_records(std::uint64_t from, std::uint64_t to);
  bool empty_when_all_done();

  std::string inbound_;
  std::string taking_path_;
  std::string place_path_;
  take_mode mode_;
  unique_fd taking_;
  unique_fd place_fd_;
  take_place place_;
  std::uint64_t taking_end_ = 0;  // the end of the records read from the taking file
  std::vector<game_record> records_;
  std::vector<std::uint64_t> ends_;  // where each record ends in the taking file
  std::size_t handed_ = 0;
  std::size_t done_ = 0;
  std::string kept_inbound_;  // take_mode::keep: the inbound's records, not moved
  std::size_t set_aside_bytes_ = 0;
  std::string set_aside_problem_;
  std::string repaired_;
  std::string error_;
  take_problem problem_ = take_problem::none;
};

}  // namespace tolvar
