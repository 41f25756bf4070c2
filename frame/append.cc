#include "frame/append.h"

#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

#include "frame/decimal.h"
#include "frame/locks.h"
#include "frame/messages.h"
#include "frame/run_files.h"

namespace tolvar {
namespace {

// A note's first line: its mark, its version and three numbers of at most 20
// digits, each followed by a blank or the line end.
constexpr std::size_t LONGEST_NOTE_HEADER = 1 + 3 + 3 * 21;
// A line of the note after it: two such numbers.
constexpr std::size_t LONGEST_NOTE_LINE = 2 * 21;
// The pieces in which a note's lines and a torn entry's bytes are read: the
// memory a repair takes, however long the entry a note claims.
constexpr std::size_t REPAIR_PIECE = 64 * 1024;

// Which check a note's lines hold. Notes of builds before this one carry no
// version and check with FNV-1a; such a note can still stand for the torn
// entry of an older run killed before an upgrade, and is honoured for that
// repair alone: this build never writes one.
enum class note_check { older_fnv1a, xxh3 };

// A note's first line; its other lines, the check of each prefix of the
// entry that ends on a page boundary, are read from the note file as needed.
struct append_note {
  note_check check = note_check::xxh3;
  std::uint64_t start = 0;
  std::uint64_t length = 0;
  std::uint64_t count = 0;
  std::uint64_t lines_at = 0;  // where the note's other lines begin
};

constexpr std::uint64_t FNV1A_START = 14695981039346656037ull;

std::uint64_t fnv1a_on(std::uint64_t hash, std::string_view bytes) {
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

// The check of a prefix that grows piece by piece: one pass over an entry
// however many page boundaries it spans. The hash's state is made once and
// reused, so that a long entry costs no allocation of its own; one check
// is taken at a time, since a note is laid out or read whole before the next.
class prefix_check {
 public:
  explicit prefix_check(note_check kind) : kind_(kind) {
    if (kind_ == note_check::xxh3) (void)XXH3_64bits_reset(state());
  }
  void add(std::string_view bytes) {
    if (kind_ == note_check::xxh3) {
      (void)XXH3_64bits_update(state(), bytes.data(), bytes.size());
    } else {
      fnv1a_ = fnv1a_on(fnv1a_, bytes);
    }
  }
  std::uint64_t value() const {
    return kind_ == note_check::xxh3 ? XXH3_64bits_digest(state()) : fnv1a_;
  }

 private:
  static XXH3_state_t* state() {
    static const std::unique_ptr<XXH3_state_t, XXH_errorcode (*)(XXH3_state_t*)> made(
        XXH3_createState(), XXH3_freeState);
    if (made == nullptr) throw std::bad_alloc();
    return made.get();
  }

  note_check kind_;
  std::uint64_t fnv1a_ = FNV1A_START;
};

// The note's first byte says whether it stands for an entry being written;
// clearing it is one byte written in place.
constexpr char NOTE_ACTIVE = 'A';
constexpr char NOTE_CLEARED = '-';
// After it, the version of the note's layout and a blank; a note without one
// is an older build's.
constexpr std::string_view NOTE_VERSION = "v2 ";

// "Av2 <start> <length> <count>", then `count` lines "<prefix> <check>", the
// check of the entry's first <prefix> bytes: what stands after them, left
// from a longer note before, is never read.
// The number of page boundaries inside an entry of `length` bytes at `start`.
std::uint64_t boundaries_inside(std::uint64_t start, std::uint64_t length) {
  std::uint64_t page = page_size();
  std::uint64_t first = (start / page + 1) * page;
  return first < start + length ? (start + length - 1 - first) / page + 1 : 0;
}

void put_number(std::string& text, std::uint64_t number, char after) {
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  *end++ = after;
  text.append(digits, static_cast<std::size_t>(end - digits));
}

// Lays the note of `entry` at `start` out in `note`, whose memory is kept
// from one long entry to the next.
void lay_out_note(std::string& note, std::uint64_t start, std::string_view entry) {
  std::uint64_t page = page_size();
  std::uint64_t first = (start / page + 1) * page;
  note.assign(1, NOTE_ACTIVE);
  note.append(NOTE_VERSION);
  put_number(note, start, ' ');
  put_number(note, entry.size(), ' ');
  put_number(note, boundaries_inside(start, entry.size()), '\n');
  prefix_check check(note_check::xxh3);
  std::uint64_t checked = 0;
  for (std::uint64_t boundary = first; boundary < start + entry.size(); boundary += page) {
    std::uint64_t prefix = boundary - start;
    check.add(entry.substr(checked, prefix - checked));
    checked = prefix;
    put_number(note, prefix, ' ');
    put_number(note, check.value(), '\n');
  }
}

// A number of the note and the blank or line end after it, taken off `text`.
std::optional<std::uint64_t> number_in(std::string_view& text) {
  std::optional<std::uint64_t> value = take_decimal<std::uint64_t>(text);
  if (!value || text.empty() || (text[0] != ' ' && text[0] != '\n')) return std::nullopt;
  text.remove_prefix(1);
  return value;
}

// The note's first line, when the note stands for an entry being written:
// its numbers agree with each other (as many lines as the entry spans page
// boundaries), so a note's own bytes bound what it can make a repair read.
std::optional<append_note> read_note_header(int note_file) {
  std::string text = read_at(note_file, 0, LONGEST_NOTE_HEADER);
  std::string_view rest = text;
  if (rest.empty() || rest[0] != NOTE_ACTIVE) return std::nullopt;
  rest.remove_prefix(1);
  note_check kind = note_check::older_fnv1a;
  if (rest.substr(0, NOTE_VERSION.size()) == NOTE_VERSION) {
    kind = note_check::xxh3;
    rest.remove_prefix(NOTE_VERSION.size());
  }
  std::optional<std::uint64_t> start = number_in(rest), length = number_in(rest),
                               count = number_in(rest);
  if (!start || !length || !count || *length > UINT64_MAX - *start ||
      *count != boundaries_inside(*start, *length)) {
    return std::nullopt;
  }
  return append_note{kind, *start, *length, *count, text.size() - rest.size()};
}

// The check that the note holds for the prefix of `prefix` bytes, its lines
// read piece by piece: nothing when it holds none.
std::optional<std::uint64_t> noted_check(int note_file, const append_note& note,
                                         std::uint64_t prefix) {
  std::string piece;
  std::string_view left;
  std::uint64_t read_to = note.lines_at;
  for (std::uint64_t line = 0; line < note.count; ++line) {
    if (left.size() < LONGEST_NOTE_LINE && left.find('\n') == std::string_view::npos) {
      piece = std::string(left) + read_at(note_file, read_to, REPAIR_PIECE);
      read_to += piece.size() - left.size();
      left = piece;
    }
    std::optional<std::uint64_t> checked = number_in(left), check = number_in(left);
    if (!checked || !check || *checked > prefix) return std::nullopt;
    if (*checked == prefix) return check;
  }
  return std::nullopt;
}

// The note file stays beside the file for the rest of the run once a long
// entry has been appended to it, and is written in place from then on; the
// run removes it at its end (remove_settled_notes). It is opened only where
// a link planted at its name cannot be followed.
unique_fd open_note(const std::string& path, open_flags access) {
  return open_file(path, access | open_flags::no_follow, 0644);
}

// Whether the note was cleared; one that could not be is found not to match
// by the next look, and cleared then.
bool clear_note(int note) { return write_in_full_at(note, 0, std::string_view(&NOTE_CLEARED, 1)); }

// Whether the file's bytes from the note's start up to `length` are the
// prefix of its entry that the note checked; they are read piece by piece.
// Where a write tears anywhere, the prefix up to the last page boundary
// before `length` is checked, and what follows it (less than a page) is
// taken as the rest of the torn entry; when the tear came within the entry's
// first page, nothing of it is checked: a tail shorter than the noted entry
// is torn wherever it ends.
bool holds_torn_entry(const std::string& path, int note_file, const append_note& note,
                      std::uint64_t length) {
  if (length <= note.start || length >= note.start + note.length) return false;
  std::uint64_t checked_to = length / page_size() * page_size();
  if (checked_to <= note.start) return where_writes_tear() == torn_writes::anywhere;
  std::uint64_t prefix = checked_to - note.start;
  std::optional<std::uint64_t> check = noted_check(note_file, note, prefix);
  if (!check) return false;
  unique_fd reading = open_file(path, open_flags::read_only);
  if (!reading.valid()) return false;
  prefix_check found(note.check);
  for (std::uint64_t at = note.start; at < checked_to;) {
    std::string bytes =
        read_at(reading.get(), at, std::min<std::uint64_t>(REPAIR_PIECE, checked_to - at));
    if (bytes.empty()) return false;
    found.add(bytes);
    at += bytes.size();
  }
  return found.value() == *check;
}

// Writes the note at its start. Without its note a long entry is still
// written whole by a run that is not killed; only the repair after a kill is
// lost.
unique_fd write_note(const std::string& path, std::string_view note) {
  unique_fd file = open_note(path, open_flags::read_write | open_flags::create);
  if (!file.valid()) return file;
  (void)write_in_full_at(file.get(), 0, note);
  return file;
}

// Opens `path` for appending with `flags`; with open_flags::create,
// `made_new` tells whether this open made the file (its folder's entry must
// then be flushed too). An existing file is opened as it is, never made anew.
unique_fd open_for_appending(const std::string& path, open_flags flags, bool& made_new) {
  made_new = false;
  if (!has(flags, open_flags::create)) return open_file(path, flags);
  for (int attempt = 0; attempt < 3; ++attempt) {
    unique_fd file = open_file(path, flags & ~open_flags::create);
    if (file.valid() || errno != ENOENT) return file;
    file = open_file(path, flags | open_flags::exclusive);
    if (file.valid()) {
      made_new = true;
      return file;
    }
    if (errno != EEXIST) return file;
    // Made by another program between the two opens: opened as it is.
  }
  return open_file(path, flags);
}

// The files this run has locked for appending, each once, in the order
// first locked: at the run's end the note beside each is removed when it is
// settled (remove_settled_notes). Found by path: a run over a large
// registry appends to thousands of files.
struct appended_list {
  std::vector<std::string> paths;
  std::unordered_set<std::string> known;
};

appended_list& appended_files() {
  static appended_list list;
  return list;
}

void remember_appended(const std::string& path) {
  appended_list& list = appended_files();
  if (list.known.insert(path).second) list.paths.push_back(path);
}

}  // namespace

std::string append_note_path(const std::string& path) { return path + ".appending"; }

bool holds_unfinished_note(const std::string& path) {
  unique_fd note = open_note(append_note_path(path), open_flags::read_only);
  return note.valid() && read_note_header(note.get()).has_value();
}

std::uint64_t entry_check(std::string_view bytes) {
  return XXH3_64bits(bytes.data(), bytes.size());
}

std::uint64_t older_entry_check(std::string_view bytes) { return fnv1a_on(FNV1A_START, bytes); }

append_setup logged_append() {
  append_setup setup;
  setup.on_repair = [](const std::string& path, const torn_entry& cut) {
    log_message<message_code::CUT>(cut.found, cut.length, cut.start, path);
  };
  return setup;
}

namespace {

// Whether a write that a kill stopped can have left the file `length` long.
bool may_end_torn(std::uint64_t length) {
  return length != 0 && (where_writes_tear() == torn_writes::anywhere || length % page_size() == 0);
}

// The repair, given the file's length as it stands.
std::uint64_t repair_at(int fd, const std::string& path, std::uint64_t length,
                        repair_told on_repair) {
  if (!may_end_torn(length)) return length;
  unique_fd note_file = open_note(append_note_path(path), open_flags::read_write);
  if (!note_file.valid()) return length;
  std::optional<append_note> note = read_note_header(note_file.get());
  if (!note) return length;
  if (holds_torn_entry(path, note_file.get(), *note, length) && truncate_to(fd, note->start)) {
    if (on_repair) on_repair(path, {note->start, length - note->start, note->length});
    length = note->start;
  }
  (void)clear_note(note_file.get());
  return length;
}

}  // namespace

std::uint64_t repair_torn_tail(int fd, const std::string& path, repair_told on_repair) {
  return repair_at(fd, path, file_length(fd).value_or(0), on_repair);
}

namespace {

std::string kind_of_file(file_kind kind) {
  switch (kind) {
    case file_kind::directory:
      return "it is a directory";
    case file_kind::fifo:
      return "it is a FIFO";
    case file_kind::device:
      return "it is a device";
    default:
      return "it is no regular file";
  }
}

}  // namespace

locked_file::locked_file(std::string path, const append_setup& setup)
    : owned_path_(std::move(path)), path_(&owned_path_) {
  open(setup);
}

locked_file::locked_file(borrowed, const std::string& path, const append_setup& setup)
    : path_(&path) {
  open(setup);
}

locked_file locked_file::borrowing(const std::string& path, const append_setup& setup) {
  return locked_file(borrowed{}, path, setup);
}

locked_file::locked_file(locked_file&& other) noexcept
    : owned_path_(std::move(other.owned_path_)),
      path_(other.path_ == &other.owned_path_ ? &owned_path_ : other.path_),
      file_(std::move(other.file_)),
      state_(other.state_),
      reason_(std::move(other.reason_)),
      error_number_(other.error_number_),
      length_(other.length_),
      device_(other.device_),
      inode_(other.inode_),
      made_new_(other.made_new_),
      flushed_at_run_end_(other.flushed_at_run_end_) {}

void locked_file::open(const append_setup& setup) {
  const std::string& path = *path_;
  // No other program writes the file while the entry goes in, where the
  // system keeps writers out by share modes as hosts on Windows do.
  const open_flags flags = setup.access | open_flags::append | open_flags::nonblocking |
                           open_flags::deny_writers |
                           (setup.create ? open_flags::create : open_flags{});
  // A program that opened the file sharing too little to let us write (a
  // host on Windows keeping others out by its share modes) holds it as a
  // lock would: it is waited for the same way.
  bool opened = retry_while_busy(
      path,
      [&] {
        file_ = open_for_appending(path, flags, made_new_);
        return file_.valid();
      },
      setup.waiter);
  if (!opened && errno == EBUSY) {
    error_number_ = errno;
    reason_ = std::strerror(errno);
    state_ = append_result::lock_timed_out;
    return;
  }
  if (!file_.valid()) {
    error_number_ = errno;
    reason_ = std::strerror(errno);
    // A FIFO without a reader refuses the open, and a directory refuses
    // writing: what stands there is told, not only that it failed.
    std::optional<file_identity> standing = identity_at(path);
    if (standing && standing->kind != file_kind::regular) {
      state_ = append_result::not_regular;
      reason_ = kind_of_file(standing->kind);
      return;
    }
  }
  take_lock(setup);
}

locked_file::locked_file(std::string path, unique_fd file, const append_setup& setup)
    : owned_path_(std::move(path)), path_(&owned_path_), file_(std::move(file)) {
  take_lock(setup);
}

void locked_file::take_lock(const append_setup& setup) {
  const std::string& path = *path_;
  if (!file_.valid()) {
    state_ = append_result::open_failed;
    return;
  }
  // Locking any kind of file returns at once; what it is, is told by the one
  // look at the file that the append needs anyway, so that no regular file
  // costs a call more.
  if (lock_within_limit(file_.get(), path, setup.waiter) == lock_result::timed_out) {
    state_ = append_result::lock_timed_out;
    return;
  }
  // Through a helper rather than a `struct stat` of its own: with one here,
  // GCC 12 at -O3 warns of a dangling pointer to it (a false alarm).
  std::optional<file_identity> identity = identity_of(file_.get());
  if (!identity || identity->kind != file_kind::regular) {
    reason_ = identity ? kind_of_file(identity->kind) : std::strerror(errno);
    file_.close();
    state_ = identity ? append_result::not_regular : append_result::open_failed;
    return;
  }
  device_ = identity->device;
  inode_ = identity->inode;
  length_ = identity->length;
  std::uint64_t found = length_;
  length_ = repair_at(file_.get(), path, length_,
                      setup.on_repair != nullptr ? repair_told(setup.on_repair) : repair_told());
  state_ = append_result::appended;
  remember_appended(path);
  // A torn entry cut back is a write of this run's that must reach the disk
  // as its entries do, and so is a file made empty.
  flushed_at_run_end_ = setup.flushed_at_run_end;
  if (flushed_at_run_end_ && (length_ != found || made_new_)) {
    remember_written_file(path, made_new_, device_, inode_);
  }
}

append_result locked_file::append(std::string_view entry, const before_append& before) {
  if (state_ != append_result::appended) return state_;
  const std::string& path = *path_;
  std::uint64_t start = length_;
  if (before) before(append_point{path, device_, inode_, start}, entry);
  std::uint64_t page = page_size();
  // Where a write tears anywhere, every entry can be torn, and has its note.
  bool spans_pages = !entry.empty() && start / page != (start + entry.size() - 1) / page;
  bool noted = spans_pages || (!entry.empty() && where_writes_tear() == torn_writes::anywhere);
  unique_fd note;
  if (noted) {
    static std::string laid_out;
    lay_out_note(laid_out, start, entry);
    note = write_note(append_note_path(path), laid_out);
  }
  errno = 0;
  bool written = write_in_full(file_.get(), entry);
  if (written) {
    length_ = start + entry.size();
    if (flushed_at_run_end_) remember_written_file(path, made_new_, device_, inode_);
  } else {
    error_number_ = errno;
    // A cut that fails leaves part of the entry in the file: its note then
    // stays, for the next append to find it by.
    if (!truncate_to(file_.get(), start)) note = unique_fd();
  }
  if (note.valid()) (void)clear_note(note.get());
  return written ? append_result::appended : append_result::write_failed;
}

namespace {

// Takes the lock of `fd` only when it is free now or within a moment: a
// note whose file another program holds is left for that program.
bool lock_without_waiting(int fd) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    lock_attempt tried = try_lock(fd);
    if (tried == lock_attempt::locked) return true;
    if (tried == lock_attempt::unsupported) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Removes the note beside `path` when it stands for no entry: under the
// file's lock no other run is writing one, and a note that is still active
// was left by a killed run, for the next appender to settle.
void remove_note_if_settled(const std::string& path) {
  std::string note_path = append_note_path(path);
  if (!identity_at(note_path, link_at_name::looked_at)) return;
  unique_fd file = open_file(path, open_flags::write_only | open_flags::nonblocking);
  if (!file.valid() || !lock_without_waiting(file.get())) return;
  // The lock is the file's at `path` now, not one that was replaced there.
  std::optional<file_identity> held = identity_of(file.get()), named = identity_at(path);
  if (!held || !named || held->device != named->device || held->inode != named->inode) return;
  unique_fd note = open_note(note_path, open_flags::read_only);
  if (!note.valid()) return;
  char first = 0;
  std::optional<std::size_t> got = read_once_at(note.get(), 0, &first, 1);
  if (got == 0u || (got == 1u && first != NOTE_ACTIVE)) (void)remove_file(note_path);
}

}  // namespace

void remove_settled_notes() {
  std::vector<std::string> files;
  files.swap(appended_files().paths);
  appended_files().known.clear();
  for (const std::string& path : files) remove_note_if_settled(path);
}

append_result append_whole(const std::string& path, std::string_view entry,
                           const append_setup& setup, const before_append& before,
                           int* error_number) {
  locked_file file = locked_file::borrowing(path, setup);
  append_result result = file.append(entry, before);
  if (error_number != nullptr) *error_number = file.error_number();
  return result;
}

}  // namespace tolvar
