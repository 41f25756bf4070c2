#pragma once
// How far a receive run has got through its inbound file, kept so that a run
// cut off part way (killed, the machine stopped, the memory ran out, a
// status 1 or 2 that the host answers by handing the file again) is taken up
// where it stopped by the next run of the same content, under any name, and
// nothing it did is done twice.
//
// The progress belongs to the content, not to a file: it lies in the
// network's own folder (frame/node_folder.h), one small file per content
// being worked through, RECEIVE-<SHA-256 of the content>.PRG, which records
// the content's length too, so that a longer file whose first bytes are that
// content finds it. Before every effect of a packet (a record, a reply, a
// systems-list line, a kept packet) the run notes, in one store into a
// shared mapping of the already open file (one write where it cannot be
// mapped) and in the slot that does not hold the latest note
// (receive/progress_slots.h), the packet's offset, which effect is about to
// happen, and where its bytes will go: the target's path and identity, the
// offset, the length and a check of the bytes. A run that finds a note looks
// at the target: when the bytes are there, that effect is complete; when
// they are not, it was not made. Either way the run goes on from that
// packet, doing only what is left of it.
//
// Notes are not flushed, and after a power cut their order against the
// records they stand for is not kept: a note is trusted only by a run of the
// same boot (frame/clock.h's system_boot_id, recorded with every note).
// Whenever the run flushes what it wrote (frame/run_files.h), the note also
// records that point, and is flushed itself (msync of the mapping); a run of a later boot goes on
// from the last such point, so that what the cut run did after it may come
// again once, but nothing is skipped.
//
// What the note cannot tell: an entry that the killed run wrote and that was
// then taken away before the file was run again (P1.NET collected by the
// host, records taken by the game) is made a second time; a record that the
// killed run had noted but not yet written is taken as written when another
// run has since appended one of exactly the same bytes at exactly that
// offset.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/append.h"
#include "frame/files.h"

namespace tolvar {

// The progress file's name begins so: RECEIVE-<digest>.PRG.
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

// "<network folder>RECEIVE-<digest>.PRG".
std::string progress_path(const std::string& network_folder, const std::string& digest);

// A progress file found in a network folder: the content it belongs to.
struct progress_found {
  std::string digest;
  std::uint64_t length = 0;
};

// The progress files in `network_folder` whose contents are shorter than
// `below` bytes, read from their first line.
std::vector<progress_found> progress_files_below(const std::string& network_folder,
                                                 std::uint64_t below);

// Whether the progress file at `path` holds a note that a run takes up: its
// latest slot's, or where no slot is whole the note that a build before the
// slots wrote at its start; not when its note is of a version older still,
// or when it holds none (left by a run killed before its first note).
bool holds_progress_note(const std::string& path);

// The note that a build before the slots would have written, at the start
// of the file and in one write, for the latest note in `file` (the first
// bytes of a progress file of this build): its mark, and its check by
// older_entry_check of the bytes the note points at. Empty when `file`
// holds no note of this build. Used to show that such a note is taken up.
std::string older_progress_note(std::string_view file);

// The boot this run belongs to, or "-" when it cannot be told.
std::string current_boot_id();

class receive_progress {
 public:
  enum class taking {
    taken,
    gone,         // a run that finished the content removed the file meanwhile
    timed_out,    // another run holds it for the whole lock limit
    cannot_keep,  // the file can be neither opened nor made
  };

  // The progress file of the content `digest` of `length` bytes in
  // `network_folder`.
  receive_progress(const std::string& network_folder, std::string digest, std::uint64_t length);

  // Opens the file (making it when `make` and it is missing) and takes its
  // lock, within the lock limit. A file that exists is read.
  taking take(bool make);

  const std::string& path() const { return path_; }
  const std::string& digest() const { return digest_; }
  std::uint64_t length() const { return length_; }
  // Whether the file held a note to go on from.
  bool holds_note() const { return resuming_; }
  // Where a run that takes up this progress begins.
  std::uint64_t start_offset() const { return start_offset_; }

  // Begins the progress anew at `offset` (0, or where the whole packets of
  // a content worked through before ended), trusted from there on.
  void begin_at(std::uint64_t offset);

  // What the cut-off run completed of the packet at `offset`; nothing done
  // for every other packet.
  resumed_packet resumed(std::uint64_t offset) const;

  // The note to make under the target's lock before the bytes of effect
  // `kind` of the packet at `offset` are written. `done_before` is the last
  // effect of the packet already complete, `outcome` what a join request has
  // come to so far. The note is a small value that refers to this progress
  // and is handed to the append as its hook (frame/append.h).
  struct effect_note {
    receive_progress* progress;
    std::uint64_t offset;
    effect kind;
    effect done_before;
    join_outcome outcome;
    void operator()(const append_point& at, std::string_view entry) const;
  };
  effect_note note(std::uint64_t offset, effect kind, effect done_before, join_outcome outcome);

  // The same for an effect that is a whole new file at `path` (made by a
  // link, so that it is there whole or not at all).
  void note_new_file(std::uint64_t offset, effect kind, const std::string& path);

  // Everything the run wrote is on disk: the note records that the packet
  // at `offset` is where a run of another boot may go on from (whatever of
  // it the latest note shows complete), and is flushed. False when the
  // progress could not be flushed.
  bool covered_by_flush(std::uint64_t offset);

  // The content has been worked through to its end and noted in the
  // journal: the progress goes.
  void finished();

 private:
  // One note: the packet, the effect about to happen, and where its bytes go.
  struct noted_effect {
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
  void write_note(const noted_effect& noted);
  // Takes up the rest of a note after its head, written in `boot`; with
  // `older_check` by a build before the slots.
  void take_up(std::string_view rest, std::string_view boot, bool older_check);

  std::string path_;
  std::string digest_;
  std::uint64_t length_;
  std::string boot_;
  unique_fd file_;
  shared_mapping mapping_;       // the file's slots, when they could be mapped
  std::string note_start_;       // the mark, the content and the boot, with which every note begins
  std::string note_bytes_;       // where each note is laid out, kept for the run
  std::string slot_bytes_;       // and the slot that holds it
  std::uint64_t sequence_ = 0;   // the latest note's
  std::size_t latest_slot_ = 1;  // the slot that holds it; the first note goes to slot 0
  std::uint64_t start_offset_ = 0;
  bool resuming_ = false;
  std::uint64_t resumed_offset_ = 0;
  resumed_packet resumed_;
  // The latest note, and the point that the last flush covered.
  noted_effect latest_;
  std::uint64_t trusted_offset_ = 0;
  resumed_packet trusted_;
};

}  // namespace tolvar
