#include "receive/receive_progress.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <sstream>

#include "frame/locks.h"
#include "frame/messages.h"

namespace tolvar {

// One note: the packet, the effect about to happen, and where its bytes go.
struct receive_progress::noted_effect {
  std::uint64_t packet_offset = 0;
  effect kind = effect::none;
  effect done_before = effect::none;
  join_outcome outcome = join_outcome::none;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::uint64_t check = 0;
  std::string path;
};

namespace {

constexpr const char* NOTE_MARK = "tolvar-progress 1";
// A note is written with one write within a page, so that a kill never
// leaves half of one; a target path too long for that is not noted, and the
// packet is then handled whole again by a run that takes the file up.
constexpr std::size_t LONGEST_NOTE = 4096;
constexpr std::size_t LONGEST_TARGET_PATH = 3500;

std::string identity_of(const struct stat& inbound) {
  return std::to_string(inbound.st_dev) + " " + std::to_string(inbound.st_ino) + " " +
         std::to_string(inbound.st_size) + " " + std::to_string(inbound.st_mtim.tv_sec) + " " +
         std::to_string(inbound.st_mtim.tv_nsec);
}

// Whether the bytes of the noted effect are where the note says.
bool went_in(const std::string& path, std::uint64_t device, std::uint64_t inode,
             std::uint64_t offset, std::uint64_t length, std::uint64_t check, effect kind) {
  struct stat info;
  if (kind == effect::damaged_rest) return ::stat(path.c_str(), &info) == 0;
  unique_fd target = open_file(path, O_RDONLY);
  if (!target.valid() || ::fstat(target.get(), &info) != 0) return false;
  if (static_cast<std::uint64_t>(info.st_dev) != device ||
      static_cast<std::uint64_t>(info.st_ino) != inode ||
      static_cast<std::uint64_t>(info.st_size) < offset + length) {
    return false;
  }
  std::string bytes = read_at(target.get(), offset, static_cast<std::size_t>(length));
  return bytes.size() == length && entry_check(bytes) == check;
}

}  // namespace

receive_progress::receive_progress(const std::string& data_dir, const std::string& inbound_path,
                                   const struct stat& inbound)
    : path_(data_dir + "RECEIVE-" + std::to_string(inbound.st_dev) + "-" +
            std::to_string(inbound.st_ino) + ".PRG"),
      identity_(identity_of(inbound)),
      note_start_(std::string(NOTE_MARK) + " " + identity_) {
  // A run that finished the file removes its progress while another may
  // wait for its lock: the waiter then finds the name gone and starts anew.
  for (int attempt = 0; attempt < 3; ++attempt) {
    file_ = open_file(path_, O_RDWR | O_CREAT, 0644);
    // Without a place for its progress the run works as it did before there
    // was one: a run cut off part way is then handled whole again.
    if (!file_.valid()) return;
    if (lock_within_limit(file_.get(), path_) == lock_result::timed_out) {
      log_fatal<message_code::RIP>(inbound_path);
    }
    struct stat info;
    if (::fstat(file_.get(), &info) == 0 && info.st_nlink > 0) break;
    file_.close();
  }
  if (!file_.valid()) return;
  take_up(read_up_to(file_.get(), LONGEST_NOTE), inbound_path);
}

void receive_progress::take_up(const std::string& text, const std::string& inbound_path) {
  std::istringstream in(text);
  std::string mark_word, mark_version;
  std::uint64_t device, inode, size, seconds, nanoseconds;
  noted_effect noted;
  unsigned kind, done_before, outcome;
  std::size_t path_length;
  if (!(in >> mark_word >> mark_version >> device >> inode >> size >> seconds >> nanoseconds >>
        noted.packet_offset >> kind >> done_before >> outcome >> noted.device >> noted.inode >>
        noted.offset >> noted.length >> noted.check >> path_length) ||
      mark_word + " " + mark_version != NOTE_MARK || path_length > LONGEST_TARGET_PATH ||
      kind > static_cast<unsigned>(effect::damaged_rest)) {
    return;
  }
  std::string identity = std::to_string(device) + " " + std::to_string(inode) + " " +
                         std::to_string(size) + " " + std::to_string(seconds) + " " +
                         std::to_string(nanoseconds);
  in.get();
  noted.path.resize(path_length);
  if (identity != identity_ ||
      !in.read(noted.path.data(), static_cast<std::streamsize>(path_length))) {
    return;
  }
  noted.kind = static_cast<effect>(kind);
  bool complete = went_in(noted.path, noted.device, noted.inode, noted.offset, noted.length,
                          noted.check, noted.kind);
  resuming_ = true;
  resumed_offset_ = noted.packet_offset;
  resumed_.completed = complete ? noted.kind : static_cast<effect>(done_before);
  resumed_.outcome = static_cast<join_outcome>(outcome);
  start_offset_ = noted.packet_offset;
  log_plain<plain_message::resuming>(inbound_path, start_offset_);
}

resumed_packet receive_progress::resumed(std::uint64_t offset) const {
  if (!resuming_ || offset != resumed_offset_) return {};
  return resumed_;
}

void receive_progress::write_note(const noted_effect& noted, std::string_view path) {
  if (!file_.valid() || path.size() > LONGEST_TARGET_PATH) return;
  // Made for every packet: laid out in place in one buffer kept for the
  // run, without a string per number.
  std::size_t most = note_start_.size() + 10 * 21 + path.size() + 2;
  if (note_bytes_.size() < most) note_bytes_.resize(most);
  char* at = note_bytes_.data();
  at = std::copy(note_start_.begin(), note_start_.end(), at);
  char* const end = note_bytes_.data() + note_bytes_.size();
  for (std::uint64_t number :
       {noted.packet_offset, std::uint64_t{static_cast<unsigned>(noted.kind)},
        std::uint64_t{static_cast<unsigned>(noted.done_before)},
        std::uint64_t{static_cast<unsigned>(noted.outcome)}, noted.device, noted.inode,
        noted.offset, noted.length, noted.check, std::uint64_t{path.size()}}) {
    *at++ = ' ';
    at = std::to_chars(at, end, number).ptr;
  }
  *at++ = '\n';
  at = std::copy(path.begin(), path.end(), at);
  *at++ = '\n';
  std::string_view bytes(note_bytes_.data(), static_cast<std::size_t>(at - note_bytes_.data()));
  // One write at the start of the file: what stands behind a shorter note is
  // never read, since the note gives the length of its path.
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::pwrite(file_.get(), bytes.data() + written, bytes.size() - written,
                         static_cast<off_t>(written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

before_append receive_progress::note(std::uint64_t offset, effect kind, effect done_before,
                                     join_outcome outcome) {
  return
      [this, offset, kind, done_before, outcome](const append_point& at, std::string_view entry) {
        noted_effect noted;
        noted.packet_offset = offset;
        noted.kind = kind;
        noted.done_before = done_before;
        noted.outcome = outcome;
        noted.device = at.device;
        noted.inode = at.inode;
        noted.offset = at.offset;
        noted.length = entry.size();
        noted.check = entry_check(entry);
        write_note(noted, at.path);
      };
}

void receive_progress::note_new_file(std::uint64_t offset, effect kind, const std::string& path) {
  noted_effect noted;
  noted.packet_offset = offset;
  noted.kind = kind;
  write_note(noted, path);
}

void receive_progress::finished() {
  if (!file_.valid()) return;
  ::unlink(path_.c_str());
  file_.close();
}

}  // namespace tolvar
