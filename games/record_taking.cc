#include "games/record_taking.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "frame/decimal.h"
#include "frame/locks.h"

namespace tolvar {
namespace {

std::string padded(std::uint64_t value) {
  std::string digits = std::to_string(value);
  return std::string(PLACE_NUMBER_DIGITS - digits.size(), '0') + digits;
}

bool parse_number(std::string_view digits, std::uint64_t& value) {
  std::optional<std::uint64_t> parsed = parse_decimal<std::uint64_t>(digits);
  value = parsed.value_or(0);
  return parsed.has_value();
}

std::string reason() { return std::strerror(errno); }

// The bytes from `from` to `to`; none when `to` is not past `from`.
std::string read_range(int fd, std::uint64_t from, std::uint64_t to) {
  if (to <= from) return {};
  return read_at(fd, from, static_cast<std::size_t>(to - from));
}

// The consumer's lock is not the append protocol's: it guards against a
// second consumer, which is told at once instead of being made to wait.
enum class consumer_lock { held, taken_by_another, unsupported };

consumer_lock lock_for_one_consumer(int fd) {
  switch (try_lock(fd)) {
    case lock_attempt::locked:
      return consumer_lock::held;
    case lock_attempt::held:
      return consumer_lock::taken_by_another;
    default:
      return consumer_lock::unsupported;
  }
}

}  // namespace

take_problem problem_of_errno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return take_problem::missing;
    case EACCES:
    case EPERM:
    case EROFS:
      return take_problem::permission;
    case EWOULDBLOCK:
    case EBUSY:  // on Windows, a program that opened it sharing too little
      return take_problem::busy;
    default:
      return take_problem::other;
  }
}

std::string lay_out_place_line(const take_place& place) {
  return padded(place.place) + " " + padded(place.start) + " " + padded(place.copied) + "\r\n";
}

bool parse_place_line(std::string_view line, take_place& place) {
  if (line.size() != PLACE_LINE_LENGTH || line.substr(PLACE_LINE_LENGTH - 2) != "\r\n") {
    return false;
  }
  constexpr std::size_t step = PLACE_NUMBER_DIGITS + 1;
  if (line[PLACE_NUMBER_DIGITS] != ' ' || line[step + PLACE_NUMBER_DIGITS] != ' ') return false;
  take_place read;
  if (!parse_number(line.substr(0, PLACE_NUMBER_DIGITS), read.place) ||
      !parse_number(line.substr(step, PLACE_NUMBER_DIGITS), read.start) ||
      !parse_number(line.substr(2 * step, PLACE_NUMBER_DIGITS), read.copied)) {
    return false;
  }
  place = read;
  return true;
}

bool take_was_cut(std::string_view copy, std::uint64_t copied, std::string_view inbound) {
  if (copy.size() != copied) return false;
  return inbound.substr(0, copy.size()) != copy;
}

record_take::record_take(std::string inbound_file, take_mode mode)
    : inbound_(std::move(inbound_file)),
      taking_path_(inbound_ + TAKING_SUFFIX),
      place_path_(inbound_ + PLACE_SUFFIX),
      mode_(mode) {
  if (!open_consumer_files()) return;
  if (mode_ == take_mode::take) {
    take_more();
    return;
  }

  // Shown as a take would hand them out, nothing moved: what the taking file
  // holds from the place on (its copy of an unsettled take only when that
  // take had cut the inbound file), then the inbound file's whole records.
  std::string inbound;
  unique_fd in = open_file(inbound_, open_flags::read_only);
  if (in.valid()) {
    if (!lock_inbound(in.get())) return;
    inbound = read_up_to(in.get(), file_length(in.get()).value_or(0));
    in.close();
  }
  std::uint64_t length = 0;
  if (taking_.valid()) length = file_length(taking_.get()).value_or(0);
  std::uint64_t upto = length;
  if (place_.copied > 0) {
    std::string copy = read_range(taking_.get(), place_.start, length);
    if (!take_was_cut(copy, place_.copied, inbound)) upto = std::min(place_.start, length);
  }
  // A place past the taking file's end is one whose records were all done.
  std::uint64_t from = place_.place > length ? upto : place_.place;
  if (!read_new_records(from, upto)) return;
  game_records arrived = read_game_records(inbound);
  for (game_record& record : arrived.records) records_.push_back(std::move(record));
  set_aside_bytes_ = inbound.size() - arrived.end;
  if (set_aside_bytes_ > 0) {
    set_aside_problem_ =
        "at offset " + std::to_string(arrived.problem_offset) + ": " + arrived.problem;
  }
}

record_take::~record_take() {
  if (mode_ == take_mode::take && ok() && done_ == records_.size()) (void)empty_when_all_done();
}

bool record_take::fail(std::string message) {
  int error = errno;
  return fail(std::move(message), problem_of_errno(error));
}

bool record_take::fail(std::string message, take_problem problem) {
  error_ = std::move(message);
  problem_ = problem;
  return false;
}

bool record_take::open_consumer_files() {
  if (mode_ == take_mode::keep) {
    unique_fd place = open_file(place_path_, open_flags::read_only);
    if (place.valid()) {
      std::string line = read_up_to(place.get(), PLACE_LINE_LENGTH + 1);
      if (!line.empty() && !parse_place_line(line, place_)) {
        return fail(place_path_ + " does not hold a place line", take_problem::other);
      }
    }
    taking_ = open_file(taking_path_, open_flags::read_only);
    return true;
  }

  place_fd_ = open_file(place_path_, open_flags::read_write | open_flags::create);
  if (!place_fd_.valid()) return fail("cannot open " + place_path_ + ": " + reason());
  switch (lock_for_one_consumer(place_fd_.get())) {
    case consumer_lock::held:
      break;
    case consumer_lock::taken_by_another:
      return fail("another consumer is taking the records of " + inbound_ + " (" + place_path_ +
                      " is locked)",
                  take_problem::busy);
    case consumer_lock::unsupported:
      return fail("cannot lock " + place_path_ + ": " + reason());
  }
  std::string line = read_up_to(place_fd_.get(), PLACE_LINE_LENGTH + 1);
  if (!line.empty() && !parse_place_line(line, place_)) {
    return fail(place_path_ + " does not hold a place line; it was left as it is",
                take_problem::other);
  }
  taking_ = open_file(taking_path_, open_flags::read_write | open_flags::create);
  if (!taking_.valid()) return fail("cannot open " + taking_path_ + ": " + reason());
  taking_end_ = place_.place;
  return true;
}

bool record_take::write_place(const take_place& place) {
  // One write of a short line at offset 0: a kill cannot tear it.
  if (!seek_to(place_fd_.get(), 0) || !write_in_full(place_fd_.get(), lay_out_place_line(place))) {
    return fail("cannot write " + place_path_ + ": " + reason());
  }
  place_ = place;
  return true;
}

bool record_take::settle(std::string_view inbound_bytes) {
  std::uint64_t length = file_length(taking_.get()).value_or(0);
  std::string copy = read_range(taking_.get(), place_.start, length);
  if (!take_was_cut(copy, place_.copied, inbound_bytes) &&
      !truncate_to(taking_.get(), std::min(place_.start, length))) {
    return fail("cannot cut back " + taking_path_ + ": " + reason());
  }
  take_place settled = place_;
  settled.start = 0;
  settled.copied = 0;
  return write_place(settled);
}

bool record_take::empty_when_all_done() {
  std::uint64_t length = file_length(taking_.get()).value_or(0);
  if (place_.place < length) return true;
  if (length == 0) {
    // A take that found nothing leaves no empty taking file behind: one that
    // is not there holds nothing left to do, just as an empty one does.
    if (taking_.valid() && place_.place == 0 && !remove_file(taking_path_) && errno != ENOENT) {
      return fail("cannot remove " + taking_path_ + ": " + reason());
    }
    taking_.close();
    return true;
  }
  // The taking file goes first: a place past the end of the taking file is
  // one whose records were all done.
  if (!remove_file(taking_path_) && errno != ENOENT) {
    return fail("cannot remove " + taking_path_ + ": " + reason());
  }
  records_.clear();
  ends_.clear();
  handed_ = done_ = 0;
  taking_end_ = 0;
  taking_.close();
  take_place empty;
  return write_place(empty);
}

bool record_take::take_more() {
  if (mode_ == take_mode::keep) {
    return fail("records shown to be kept cannot be taken", take_problem::other);
  }
  if (!ok()) return false;
  {
    // An append in progress keeps other writers out for its moment, where
    // the system does so by share modes: that is waited for as its lock is.
    unique_fd inbound;
    (void)retry_while_busy(
        inbound_,
        [&] {
          inbound = open_file(inbound_, open_flags::read_write);
          return inbound.valid();
        },
        lock_waiter::game_library);
    if (!inbound.valid() && errno != ENOENT) {
      return fail("cannot open " + inbound_ + ": " + reason());
    }
    // Whatever the take does to the inbound file it does under the lock that
    // every append takes; without that lock it does nothing.
    if (inbound.valid() && !lock_inbound(inbound.get())) return false;
    if (!take_under_lock(inbound.get(), inbound.valid())) return false;
  }
  std::uint64_t length = file_length(taking_.get()).value_or(0);
  return read_new_records(taking_end_, length);
}

bool record_take::lock_inbound(int fd) {
  // A game is no run of the program: a long wait is not logged, and a lock
  // that cannot be had leaves everything as it is.
  switch (lock_within_limit(fd, inbound_, lock_waiter::game_library)) {
    case lock_result::locked:
      return true;
    case lock_result::timed_out:
      return fail("another program held " + inbound_ + " locked for " +
                      std::to_string(lock_wait_limit_seconds()) + " seconds; nothing was taken",
                  take_problem::busy);
    case lock_result::no_locks:
      break;
  }
  return fail("cannot lock " + inbound_ + " (the file system has no locks); nothing was taken",
              take_problem::other);
}

bool record_take::take_under_lock(int inbound_fd, bool inbound_open) {
  std::string bytes;
  if (inbound_open) {
    std::uint64_t length =
        repair_torn_tail(inbound_fd, inbound_, [this](const std::string&, const torn_entry& cut) {
          repaired_ = "a record torn by a killed run at offset " + std::to_string(cut.start) +
                      " (" + std::to_string(cut.found) + " of its " + std::to_string(cut.length) +
                      " bytes) was cut back";
        });
    bytes = read_up_to(inbound_fd, static_cast<std::size_t>(length));
  }
  if (place_.copied > 0 && !settle(bytes)) return false;
  if (done_ == records_.size() && !empty_when_all_done()) return false;
  if (!taking_.valid()) {
    taking_ = open_file(taking_path_, open_flags::read_write | open_flags::create);
    if (!taking_.valid()) return fail("cannot open " + taking_path_ + ": " + reason());
  }
  std::uint64_t start = file_length(taking_.get()).value_or(0);
  if (start < place_.place) {
    take_place empty;
    if (!write_place(empty)) return false;
    taking_end_ = 0;
  }

  game_records arrived = read_game_records(bytes);
  std::string_view whole = std::string_view(bytes).substr(0, arrived.end);
  std::string_view tail = std::string_view(bytes).substr(arrived.end);
  if (bytes.empty()) return true;

  take_place noted = place_;
  noted.start = start;
  noted.copied = whole.size();
  if (!whole.empty() && !write_place(noted)) return false;
  auto undo = [&](std::string message) {
    take_problem problem = problem_of_errno(errno);
    // A copy that cannot be cut off again keeps its note: the next start
    // settles it, as after a kill, and never hands its records twice.
    if (!truncate_to(taking_.get(), start)) {
      return fail(message + "; the take is settled at the next start", problem);
    }
    take_place cleared = noted;
    cleared.start = cleared.copied = 0;
    if (!whole.empty()) (void)write_place(cleared);
    return fail(message + "; nothing was taken", problem);
  };
  if (!whole.empty() && (!seek_to(taking_.get(), start) || !write_in_full(taking_.get(), whole))) {
    return undo("cannot write " + taking_path_ + ": " + reason());
  }
  if (!tail.empty() && append_whole(inbound_ + DAMAGED_SUFFIX, tail) != append_result::appended) {
    return undo("cannot set aside the bytes that are not whole records in " + inbound_ +
                DAMAGED_SUFFIX);
  }
  if (!truncate_to(inbound_fd, 0)) return undo("cannot cut " + inbound_ + ": " + reason());
  if (!tail.empty()) {
    set_aside_bytes_ += tail.size();
    set_aside_problem_ =
        "at offset " + std::to_string(arrived.problem_offset) + ": " + arrived.problem;
  }
  if (whole.empty()) return true;
  take_place taken = noted;
  taken.start = taken.copied = 0;
  return write_place(taken);
}

bool record_take::read_new_records(std::uint64_t from, std::uint64_t to) {
  if (to <= from) return true;
  std::string bytes = read_range(taking_.get(), from, to);
  game_records read = read_game_records(bytes);
  if (bytes.size() != to - from || !read.problem.empty()) {
    return fail(taking_path_ + " holds no whole record at offset " +
                    std::to_string(from + read.problem_offset) + ": " +
                    (read.problem.empty() ? "it is shorter than noted" : read.problem),
                take_problem::other);
  }
  for (std::size_t i = 0; i < read.records.size(); ++i) {
    game_record& record = read.records[i];
    std::uint64_t end = i + 1 < read.records.size() ? read.records[i + 1].offset : bytes.size();
    record.offset += from;
    records_.push_back(std::move(record));
    ends_.push_back(from + end);
  }
  taking_end_ = to;
  return true;
}

const game_record* record_take::next() {
  if (!ok() || handed_ == records_.size()) return nullptr;
  return &records_[handed_++];
}

bool record_take::mark_done() {
  if (mode_ == take_mode::keep) {
    return fail("records shown to be kept cannot be marked done", take_problem::other);
  }
  if (!ok()) return false;
  if (done_ == handed_) return true;
  take_place moved = place_;
  moved.place = ends_[handed_ - 1];
  if (!write_place(moved)) return false;
  done_ = handed_;
  return true;
}

bool record_take::finish() {
  if (mode_ == take_mode::keep) {
    return fail("records shown to be kept cannot be finished", take_problem::other);
  }
  if (!ok()) return false;
  handed_ = records_.size();
  if (!mark_done()) return false;
  return empty_when_all_done();
}

}  // namespace tolvar
