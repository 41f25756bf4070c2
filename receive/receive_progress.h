#pragma once
// How far a receive run has got through its inbound file, kept so that a run
// cut off part way (killed, the machine stopped, the memory ran out) is taken
// up where it stopped by the next run of the same file, and nothing it did is
// done twice.
//
// The progress lies in the data directory, one small file per inbound file
// being worked through: RECEIVE-<device>-<inode>.PRG. It names the inbound
// file by device, inode, size and modification time (the same name with
// other contents is another file), and before every effect of a packet (a
// record, a reply, a systems-list line, a kept packet) it notes, in one write
// to the already open file, the packet's offset, which effect is about to
// happen, and where its bytes will go: the target's path and identity, the
// offset, the length and a check of the bytes. A run that finds a note for
// its file looks at the target: when the bytes are there, that effect is
// complete; when they are not, it was not made. Either way the run goes on
// from that packet, doing only what is left of it. When the file has been
// worked through to its end, the progress is removed, so that a deliberate
// second run handles the file whole.
//
// What the note cannot tell: an entry that the killed run wrote and that was
// then taken away before the file was run again (P1.NET collected by the
// host, records taken by the game) is made a second time; a record that the
// killed run had noted but not yet written is taken as written when another
// run has since appended one of exactly the same bytes at exactly that
// offset.

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "frame/append.h"
#include "frame/posix_file.h"

namespace tolvar {

// The progress file's name begins so: RECEIVE-<device>-<inode>.PRG.
inline constexpr std::string_view PROGRESS_FILE_PREFIX = "RECEIVE-";

// The effects of a packet, in the order in which a packet has them.
enum class effect : std::uint8_t {
  none = 0,
  systems_list = 1,  // a granted join request's node appended to the list
  reply = 2,         // the reply to a join request appended to P1.NET
  notice = 3,        // the notice "Added: ..." delivered to the game
  record = 4,        // game data delivered to the game inbound file
  kept = 5,          // a packet kept in the undelivered file
  damaged_rest = 6,  // the damaged rest of the file kept in a file of its own
};

// What a join request came to, noted with each of its effects.
enum class join_outcome : std::uint8_t { none, added, listed_already, not_added, refused };

// What a run that was cut off had done of the packet it was handling.
struct resumed_packet {
  effect completed = effect::none;  // the last of its effects that is complete
  join_outcome outcome = join_outcome::none;
};

class receive_progress {
 public:
  // Takes up the progress of the inbound file at `inbound_path`, whose
  // identity is `inbound`, in `data_dir`. Another run working through the
  // same file ends this one ("RIP") once the lock limit has passed.
  receive_progress(const std::string& data_dir, const std::string& inbound_path,
                   const struct stat& inbound);

  // Where this run begins: 0, or the packet at which a cut-off run stopped.
  std::uint64_t start_offset() const { return start_offset_; }

  // What the cut-off run completed of the packet at `offset`; nothing done
  // for every other packet.
  resumed_packet resumed(std::uint64_t offset) const;

  // The note to make under the target's lock before the bytes of effect
  // `kind` of the packet at `offset` are written. `done_before` is the last
  // effect of the packet already complete, `outcome` what a join request has
  // come to so far.
  before_append note(std::uint64_t offset, effect kind, effect done_before, join_outcome outcome);

  // The same for an effect that is a whole new file at `path` (made by a
  // rename, so that it is there whole or not at all).
  void note_new_file(std::uint64_t offset, effect kind, const std::string& path);

  // The inbound file has been worked through to its end: the progress goes.
  void finished();

 private:
  struct noted_effect;
  // The note of `noted`, whose bytes go to the file at `path`.
  void write_note(const noted_effect& noted, std::string_view path);
  void take_up(const std::string& text, const std::string& inbound_path);

  std::string path_;
  unique_fd file_;
  std::string identity_;    // device, inode, size and time of the inbound file
  std::string note_start_;  // the mark and the identity, with which every note begins
  std::string note_bytes_;  // where each note is laid out, kept for the run
  std::uint64_t start_offset_ = 0;
  bool resuming_ = false;
  std::uint64_t resumed_offset_ = 0;
  resumed_packet resumed_;
};

}  // namespace tolvar
