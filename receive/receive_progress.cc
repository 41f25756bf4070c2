#include "receive/receive_progress.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <optional>

#include "frame/clock.h"
#include "frame/content_digest.h"
#include "frame/decimal.h"
#include "frame/locks.h"
#include "frame/run_files.h"
#include "receive/progress_slots.h"

namespace tolvar {
namespace {

// The notes are this program's own: a note of a layout older than the one
// before this is taken as none, as if no run had taken the content up.
constexpr std::string_view NOTE_MARK = "tolvar-progress 3";
// The builds before the slots wrote their note with this mark in one write at
// the start of the file, its checks by older_entry_check (frame/append.h). A
// run of such a build killed before an upgrade left work that only its note
// tells: that note is still taken up, its check read as it was written, and
// every note written from then on is of this build. The first of them goes
// to the slot at PROGRESS_SLOT_SIZE, which the older note (one write within
// a page) never reaches, so that a kill during that store leaves the older
// note to go by.
constexpr std::string_view OLDER_NOTE_MARK = "tolvar-progress 2";
constexpr std::size_t LONGEST_OLDER_NOTE = PROGRESS_SLOT_SIZE;
static_assert(NOTE_MARK.size() == OLDER_NOTE_MARK.size());
constexpr const char* PROGRESS_SUFFIX = ".PRG";
// A note fits one slot of the progress file (receive/progress_slots.h); a
// target path too long for that is not noted, and the packet is then
// handled whole again by a run that takes the file up.
constexpr std::size_t LONGEST_TARGET_PATH = 3400;
constexpr std::size_t LONGEST_BOOT_ID = 64;
constexpr std::size_t LONGEST_NUMBER = 20;
constexpr std::size_t NOTE_NUMBERS = 13;
static_assert(NOTE_MARK.size() + 1 + DIGEST_TEXT_SIZE + 1 + LONGEST_NUMBER + 1 + LONGEST_BOOT_ID +
                      NOTE_NUMBERS * (1 + LONGEST_NUMBER) + 1 + LONGEST_TARGET_PATH + 1 <=
                  LONGEST_SLOT_NOTE,
              "the longest note fits one slot");

// Whether the bytes of the noted effect are where the note says. With
// `older_check` the note's check is an older build's; `*check_now` is then
// given this build's check of the bytes found, for the notes written after.
bool went_in(const std::string& path, std::uint64_t device, std::uint64_t inode,
             std::uint64_t offset, std::uint64_t length, std::uint64_t check, effect kind,
             bool older_check = false, std::uint64_t* check_now = nullptr) {
  if (kind == effect::none) return true;
  if (kind == effect::damaged_rest) return identity_at(path).has_value();
  unique_fd target = open_file(path, open_flags::read_only);
  std::optional<file_identity> info = target.valid() ? identity_of(target.get()) : std::nullopt;
  if (!info || info->device != device || info->inode != inode || info->length < offset + length) {
    return false;
  }
  std::string bytes = read_at(target.get(), offset, static_cast<std::size_t>(length));
  if (bytes.size() != length) return false;
  if (!older_check) return entry_check(bytes) == check;
  if (older_entry_check(bytes) != check) return false;
  if (check_now != nullptr) *check_now = entry_check(bytes);
  return true;
}

bool is_word(std::string_view text) {
  if (text.empty() || text.size() > LONGEST_BOOT_ID) return false;
  for (char c : text) {
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

// A note as write_note lays it out: the mark, the content's digest, its
// length and the boot it was written in, each after one blank; then, each
// after one blank, the numbers of the effect; a line end and the path.
struct note_head {
  bool older = false;  // a note of the builds before the slots
  std::string_view digest;
  std::uint64_t length = 0;
  std::string_view boot;
};

bool take_char(std::string_view& text, char c) {
  if (text.empty() || text[0] != c) return false;
  text.remove_prefix(1);
  return true;
}

std::string_view take_word(std::string_view& text) {
  std::string_view word = text.substr(0, std::min(text.find_first_of(" \n"), text.size()));
  text.remove_prefix(word.size());
  return word;
}

// The head of the note `text`, taken off it; `older` when the text is an
// older build's note, which has the older mark, and a slot's note this one.
std::optional<note_head> take_note_head(std::string_view& text, bool older) {
  const std::string_view mark = older ? OLDER_NOTE_MARK : NOTE_MARK;
  if (text.substr(0, mark.size()) != mark) return std::nullopt;
  text.remove_prefix(mark.size());
  note_head head;
  head.older = older;
  if (!take_char(text, ' ') || (head.digest = take_word(text)).empty() || !take_char(text, ' ')) {
    return std::nullopt;
  }
  std::optional<std::uint64_t> length = take_decimal<std::uint64_t>(text);
  if (!length || !take_char(text, ' ') || (head.boot = take_word(text)).empty()) {
    return std::nullopt;
  }
  head.length = *length;
  return head;
}

// The note to go by in the first bytes of a progress file: the whole slot
// with the higher sequence; where neither slot is whole, a note that a build
// before the slots wrote at the start of the file. Its head is taken off
// `text`, which then holds the rest of the note.
std::optional<note_head> note_in(std::string_view file, std::string_view& text,
                                 std::size_t* slot = nullptr, std::uint64_t* sequence = nullptr) {
  if (std::optional<slot_found> latest = latest_slot(file)) {
    if (slot != nullptr) *slot = latest->slot;
    if (sequence != nullptr) *sequence = latest->sequence;
    text = latest->note;
    return take_note_head(text, false);
  }
  text = file.substr(0, LONGEST_OLDER_NOTE);
  return take_note_head(text, true);
}

// After the head, the numbers of a note, each after one blank: the packet's
// offset, the effect, the effect done before it, the join's outcome, the
// target's device and inode, the offset, the length and the check of the
// bytes; the point the last flush covered, what of its packet was complete
// then and the outcome; and the length of the target's path.
using note_numbers = std::array<std::uint64_t, NOTE_NUMBERS>;
constexpr std::size_t TARGET_OFFSET_NUMBER = 6;
constexpr std::size_t TARGET_LENGTH_NUMBER = 7;
constexpr std::size_t CHECK_NUMBER = 8;
constexpr std::size_t PATH_LENGTH_NUMBER = 12;

std::optional<note_numbers> take_note_numbers(std::string_view& text) {
  note_numbers numbers;
  for (std::uint64_t& number : numbers) {
    std::optional<std::uint64_t> read;
    if (!take_char(text, ' ') || !(read = take_decimal<std::uint64_t>(text))) return std::nullopt;
    number = *read;
  }
  return numbers;
}

// Lays out, from `at` on, a note that begins with `start` (the mark, the
// content and the boot); room for the longest is there. The end of the note.
char* lay_out_note(char* at, char* end, std::string_view start, const note_numbers& numbers,
                   std::string_view path) {
  at = std::copy(start.begin(), start.end(), at);
  for (std::uint64_t number : numbers) {
    *at++ = ' ';
    at = std::to_chars(at, end, number).ptr;
  }
  *at++ = '\n';
  at = std::copy(path.begin(), path.end(), at);
  *at++ = '\n';
  return at;
}

}  // namespace

std::string progress_path(const std::string& network_folder, const std::string& digest) {
  return network_folder + std::string(PROGRESS_FILE_PREFIX) + digest + PROGRESS_SUFFIX;
}

namespace {

// A progress file without a note in it holds no work: it was left by a run
// killed between making it and writing its first note, which comes before
// any effect. Once no run holds it, it goes, so that such kills leave
// nothing behind.
void remove_if_abandoned(const std::string& path, int fd) {
  if (try_lock(fd) != lock_attempt::locked) return;
  std::string file = read_at(fd, 0, PROGRESS_FILE_SIZE);
  std::string_view rest;
  if (note_in(file, rest)) return;
  std::optional<file_identity> info = identity_of(fd);
  if (!info || info->links == 0) return;
  (void)remove_file(path);
}

}  // namespace

std::vector<progress_found> progress_files_below(const std::string& network_folder,
                                                 std::uint64_t below) {
  std::vector<progress_found> found;
  const std::string prefix(PROGRESS_FILE_PREFIX), suffix = PROGRESS_SUFFIX;
  (void)for_each_in_folder(network_folder, [&](std::string_view name) {
    if (name.size() != prefix.size() + DIGEST_TEXT_SIZE + suffix.size() ||
        name.substr(0, prefix.size()) != prefix ||
        name.substr(name.size() - suffix.size()) != suffix) {
      return true;
    }
    std::string digest(name.substr(prefix.size(), DIGEST_TEXT_SIZE));
    unique_fd file = open_file(network_folder + std::string(name), open_flags::read_only);
    if (!is_digest_text(digest) || !file.valid()) return true;
    std::string bytes = read_up_to(file.get(), PROGRESS_FILE_SIZE);
    std::string_view rest;
    std::optional<note_head> head = note_in(bytes, rest);
    if (!head) {
      remove_if_abandoned(network_folder + std::string(name), file.get());
    } else if (head->digest == digest && head->length < below) {
      found.push_back({digest, head->length});
    }
    return true;
  });
  return found;
}

bool holds_progress_note(const std::string& path) {
  unique_fd file = open_file(path, open_flags::read_only);
  if (!file.valid()) return false;
  const std::string bytes = read_up_to(file.get(), PROGRESS_FILE_SIZE);
  std::string_view rest;
  return note_in(bytes, rest).has_value();
}

std::string older_progress_note(std::string_view file) {
  std::string_view rest;
  std::optional<note_head> head = note_in(file, rest);
  if (!head || head->older) return {};
  std::optional<note_numbers> numbers = take_note_numbers(rest);
  if (!numbers || !take_char(rest, '\n') || rest.size() < (*numbers)[PATH_LENGTH_NUMBER]) {
    return {};
  }
  const std::string path(rest.substr(0, static_cast<std::size_t>((*numbers)[PATH_LENGTH_NUMBER])));
  const std::uint64_t offset = (*numbers)[TARGET_OFFSET_NUMBER],
                      length = (*numbers)[TARGET_LENGTH_NUMBER];
  unique_fd target = path.empty() ? unique_fd() : open_file(path, open_flags::read_only);
  if (target.valid()) {
    (*numbers)[CHECK_NUMBER] =
        older_entry_check(read_at(target.get(), offset, static_cast<std::size_t>(length)));
  }
  const std::string start = std::string(OLDER_NOTE_MARK) + " " + std::string(head->digest) + " " +
                            std::to_string(head->length) + " " + std::string(head->boot);
  std::string note(start.size() + NOTE_NUMBERS * (1 + LONGEST_NUMBER) + path.size() + 2, '\0');
  char* end = lay_out_note(note.data(), note.data() + note.size(), start, *numbers, path);
  note.resize(static_cast<std::size_t>(end - note.data()));
  return note;
}

std::string current_boot_id() {
  std::string text = system_boot_id(LONGEST_BOOT_ID + 1);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return is_word(text) ? text : "-";
}

receive_progress::receive_progress(const std::string& network_folder, std::string digest,
                                   std::uint64_t length)
    : path_(progress_path(network_folder, digest)),
      digest_(std::move(digest)),
      length_(length),
      boot_(current_boot_id()),
      note_start_(std::string(NOTE_MARK) + " " + digest_ + " " + std::to_string(length_) + " " +
                  boot_) {}

receive_progress::taking receive_progress::take(bool make) {
  file_ = open_file(path_, open_flags::read_write);
  if (!file_.valid() && errno == ENOENT && make) {
    file_ = open_file(path_, open_flags::read_write | open_flags::create, 0644);
    // Its name must survive a power cut once a flush has covered a note in
    // it: the folder's entry is flushed with the run's written files.
    if (file_.valid()) remember_written_file(path_, true);
  }
  if (!file_.valid()) return errno == ENOENT && !make ? taking::gone : taking::cannot_keep;
  if (lock_within_limit(file_.get(), path_) == lock_result::timed_out) {
    file_.close();
    return taking::timed_out;
  }
  // A run that finished the content removes its progress while another may
  // wait for its lock: the waiter then finds the name gone.
  std::optional<file_identity> info = identity_of(file_.get());
  if (!info || info->links == 0) {
    file_.close();
    return taking::gone;
  }
  const std::string file = read_up_to(file_.get(), PROGRESS_FILE_SIZE);
  std::string_view rest;
  if (std::optional<note_head> head = note_in(file, rest, &latest_slot_, &sequence_)) {
    // After an older build's note the first note goes to the slot at
    // PROGRESS_SLOT_SIZE, leaving the older note whole until it is stored.
    if (head->older) latest_slot_ = 0;
    if (head->digest == digest_) take_up(rest, head->boot, head->older);
  }
  // Notes are then stores into the file's pages: no call per note. A file
  // whose room cannot be had (a full disk, a size limit) or that cannot be
  // mapped takes each note by a write; a store into a page without its
  // block would end the run on a full disk.
  if (reserve_blocks(file_.get(), PROGRESS_FILE_SIZE)) {
    mapping_ = shared_mapping(file_.get(), PROGRESS_FILE_SIZE);
  }
  return taking::taken;
}

void receive_progress::take_up(std::string_view rest, std::string_view boot, bool older_check) {
  std::optional<note_numbers> read = take_note_numbers(rest);
  if (!read) return;
  const note_numbers& numbers = *read;
  noted_effect noted;
  noted.packet_offset = numbers[0];
  const std::uint64_t kind = numbers[1], done_before = numbers[2], outcome = numbers[3];
  noted.device = numbers[4];
  noted.inode = numbers[5];
  noted.offset = numbers[6];
  noted.length = numbers[7];
  noted.check = numbers[8];
  const std::uint64_t trusted_offset = numbers[9], trusted_kind = numbers[10],
                      trusted_outcome = numbers[11], path_length = numbers[12];
  if (!take_char(rest, '\n') || path_length > LONGEST_TARGET_PATH || rest.size() < path_length ||
      kind > static_cast<unsigned>(effect::damaged_rest) || done_before > kind ||
      trusted_kind > static_cast<unsigned>(effect::damaged_rest) ||
      outcome > static_cast<unsigned>(join_outcome::refused) ||
      trusted_outcome > static_cast<unsigned>(join_outcome::refused)) {
    return;
  }
  noted.path = std::string(rest.substr(0, path_length));
  noted.kind = static_cast<effect>(kind);
  noted.done_before = static_cast<effect>(done_before);
  noted.outcome = static_cast<join_outcome>(outcome);
  trusted_offset_ = trusted_offset;
  trusted_ = {static_cast<effect>(trusted_kind), static_cast<join_outcome>(trusted_outcome)};
  resuming_ = true;
  if (boot == boot_ && boot != "-") {
    bool complete = went_in(noted.path, noted.device, noted.inode, noted.offset, noted.length,
                            noted.check, noted.kind, older_check, &noted.check);
    resumed_offset_ = noted.packet_offset;
    resumed_.completed = complete ? noted.kind : noted.done_before;
    resumed_.outcome = noted.outcome;
    latest_ = noted;
  } else {
    // Written in another boot: only what its last flush covered is sure to
    // be on disk.
    resumed_offset_ = trusted_offset_;
    resumed_ = trusted_;
    latest_ = noted_effect{};
    latest_.packet_offset = trusted_offset_;
    latest_.kind = trusted_.completed;
    latest_.outcome = trusted_.outcome;
  }
  start_offset_ = resumed_offset_;
}

void receive_progress::begin_at(std::uint64_t offset) {
  resuming_ = false;
  resumed_ = {};
  start_offset_ = resumed_offset_ = trusted_offset_ = offset;
  trusted_ = {};
  latest_ = noted_effect{};
  latest_.packet_offset = offset;
  write_note(latest_);
}

resumed_packet receive_progress::resumed(std::uint64_t offset) const {
  if (!resuming_ || offset != resumed_offset_) return {};
  return resumed_;
}

void receive_progress::write_note(const noted_effect& noted) {
  if (!file_.valid() || noted.path.size() > LONGEST_TARGET_PATH) return;
  if (&noted != &latest_) latest_ = noted;
  // Made for every packet: laid out in place in one buffer kept for the
  // run, without a string per number.
  std::size_t most =
      note_start_.size() + NOTE_NUMBERS * (1 + LONGEST_NUMBER) + noted.path.size() + 2;
  if (note_bytes_.size() < most) note_bytes_.resize(most);
  const note_numbers numbers = {noted.packet_offset,
                                std::uint64_t{static_cast<unsigned>(noted.kind)},
                                std::uint64_t{static_cast<unsigned>(noted.done_before)},
                                std::uint64_t{static_cast<unsigned>(noted.outcome)},
                                noted.device,
                                noted.inode,
                                noted.offset,
                                noted.length,
                                noted.check,
                                trusted_offset_,
                                std::uint64_t{static_cast<unsigned>(trusted_.completed)},
                                std::uint64_t{static_cast<unsigned>(trusted_.outcome)},
                                std::uint64_t{noted.path.size()}};
  char* at = lay_out_note(note_bytes_.data(), note_bytes_.data() + note_bytes_.size(), note_start_,
                          numbers, noted.path);
  std::string_view text(note_bytes_.data(), static_cast<std::size_t>(at - note_bytes_.data()));
  if (text.size() > LONGEST_SLOT_NOTE) return;
  // Into the slot that does not hold the latest note, which stays whole
  // until this one is.
  lay_out_slot(slot_bytes_, ++sequence_, text);
  latest_slot_ = (latest_slot_ + 1) % PROGRESS_SLOTS;
  if (mapping_.valid()) {
    std::copy(slot_bytes_.begin(), slot_bytes_.end(), mapping_.bytes() + slot_offset(latest_slot_));
  } else {
    (void)write_in_full_at(file_.get(), slot_offset(latest_slot_), slot_bytes_);
  }
}

receive_progress::effect_note receive_progress::note(std::uint64_t offset, effect kind,
                                                     effect done_before, join_outcome outcome) {
  return {this, offset, kind, done_before, outcome};
}

void receive_progress::effect_note::operator()(const append_point& at,
                                               std::string_view entry) const {
  if (!progress->file_.valid() || at.path.size() > LONGEST_TARGET_PATH) return;
  // Noted for every packet: laid out in the run's latest note, whose path
  // keeps its memory from one packet to the next.
  noted_effect& noted = progress->latest_;
  noted.packet_offset = offset;
  noted.kind = kind;
  noted.done_before = done_before;
  noted.outcome = outcome;
  noted.device = at.device;
  noted.inode = at.inode;
  noted.offset = at.offset;
  noted.length = entry.size();
  noted.check = entry_check(entry);
  noted.path.assign(at.path);
  progress->write_note(noted);
}

void receive_progress::note_new_file(std::uint64_t offset, effect kind, const std::string& path) {
  noted_effect noted;
  noted.packet_offset = offset;
  noted.kind = kind;
  noted.path = path;
  write_note(noted);
}

bool receive_progress::covered_by_flush(std::uint64_t offset) {
  if (!file_.valid()) return false;
  trusted_offset_ = offset;
  trusted_ = {};
  if (latest_.packet_offset == offset) {
    // What the latest note shows complete is on disk now.
    bool complete = went_in(latest_.path, latest_.device, latest_.inode, latest_.offset,
                            latest_.length, latest_.check, latest_.kind);
    trusted_.completed = complete ? latest_.kind : latest_.done_before;
    trusted_.outcome = latest_.outcome;
  }
  write_note(latest_);
  return mapping_.valid() ? mapping_.flush() : flush_file_data(file_.get());
}

void receive_progress::finished() {
  if (!file_.valid()) return;
  // Unmapped first: Windows removes no file while a view of it is mapped.
  mapping_.unmap();
  (void)retry_while_busy(path_, [this] { return remove_file(path_); });
  file_.close();
}

}  // namespace tolvar
