#pragma once
// The one way this program appends an entry (a packet, a record, a line) to a
// file that other programs read, so that no failure and no kill leaves half
// of one where they read, and no entry is written twice or over another.
//
// The protocol, for each entry:
//  1. The file is opened for appending (created when missing), without
//     waiting (a FIFO in its place would hold the open for ever), and must
//     be a regular file or a link to one; anything else (a FIFO, a device,
//     a directory) is refused at once, before a byte is written. It is locked
//     with an exclusive advisory lock, waiting at most the limit of
//     frame/locks.h. Every program that appends to the file, or takes its
//     contents away, holds the same lock while it does.
//  2. A tail that a killed run left unfinished is cut back (below).
//  3. The file's length is taken: it is where the entry begins.
//  4. When the entry spans more than one page of the file (on Windows: for
//     every entry), a note is written beside the file (<file>.appending):
//     where the entry begins, how long it is, and a check of each of its
//     prefixes that ends on a page boundary.
//  5. The whole entry is written with one full-write loop. If that fails or
//     falls short, the file is cut back to the length of step 3; should the
//     cut fail too, the note is left standing, so that the next append can
//     still cut the torn entry back when the file ends on a page boundary.
//  6. The note is cleared (one byte written in place), and the lock goes
//     with the file's closing. The file is remembered for the run's flush
//     (frame/run_files.h), and whether this open made it.
//  7. At the run's end (remove_settled_notes) the note beside each file the
//     run appended to is removed, once, under the file's lock taken without
//     a long wait, and only when it is cleared: a note is ours, and no game
//     and no host finds one in its folder after a run that ended normally.
//     Within the run the note stays, written in place for each long entry:
//     making and removing a file for every one changed the directory twice
//     each time, which cost more than all the rest of the append.
//
// Why the note: a fatal signal stops a write only between pages, so a run
// killed part way through a long entry leaves the file ending on a page
// boundary, inside its entry, and dies before it can cut back. The next
// program that takes the lock (the next run, or a game taking its records)
// finds the file's length on a page boundary, reads the note, and when the
// bytes from the entry's start up to the end match the note's check of that
// prefix, the tail is the dead run's torn entry: it is cut back, logged
// ("CUT") and every later entry lands where it belongs. A note that does not
// match (left by a run killed just before or just after its write) is
// cleared, and removed at the end of a run that appended to the file.
// Entries within one page cost no note at all, and a file whose length is
// not on a page boundary costs no look for one. The note's lines and the
// torn bytes are read piece by piece, so a repair takes the same memory
// whatever length a note claims.
//
// On Windows a run can be ended from outside (TerminateProcess) without a
// chance to act, anywhere inside a write: there every entry has its note,
// and the file's length is looked at wherever it ends. A tail shorter than
// the noted entry is its torn part wherever it ends: the bytes up to the
// last page boundary inside it must match the note's check of that prefix,
// and the less than a page after it are cut with them.

#include <cstdint>
#include <string>
#include <string_view>

#include "frame/files.h"
#include "frame/function_ref.h"
#include "frame/locks.h"

namespace tolvar {

enum class append_result {
  appended,
  open_failed,     // the file can be neither opened nor created
  not_regular,     // a FIFO, a device or a directory stands at its name
  lock_timed_out,  // another program held the file locked for the whole limit
  write_failed,    // the entry did not go in whole; the file is as it was
};

// Where an entry is about to go: the file, by its path and its identity, and
// the offset at which the entry will begin.
struct append_point {
  const std::string& path;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t offset = 0;
};

// Called under the lock before a byte of `entry` is written: a receive run
// notes there what it is about to do, so that a run that resumes its work
// after a kill can tell whether the entry went in. Called for every entry,
// so it refers to the caller's callable rather than holding a copy.
using before_append = function_ref<void(const append_point& at, std::string_view entry)>;

// A torn entry that was cut back: where it began, how much of it was there,
// and how long it was meant to be.
struct torn_entry {
  std::uint64_t start = 0;
  std::uint64_t found = 0;
  std::uint64_t length = 0;
};
// Told of a repair for the length of one call.
using repair_told = function_ref<void(const std::string& path, const torn_entry& cut)>;
// The same kept in a setup: a plain function, since a setup is made for
// every append and outlives the expression that made it.
using repair_report = void (*)(const std::string& path, const torn_entry& cut);

struct append_setup {
  // write_only, or read_write for a file the host opens so
  open_flags access = open_flags::write_only;
  bool create = true;  // a missing file is created
  repair_report on_repair = nullptr;
  // Who waits for the lock (frame/locks.h): the journal of events, which is
  // written for every message, waits without a word of its own.
  lock_waiter waiter = lock_waiter::run;
  // Remembered for the run's flush (frame/run_files.h). Not the journal of
  // events: like the log it is a record for people, not what the host
  // deletes on the run's word, and a flush of it would cost every run.
  bool flushed_at_run_end = true;
};

// The setup of the program's own appends: a torn entry that is cut back is
// logged ("CUT"). Tools, which stand outside a node's log, report their own.
append_setup logged_append();

// A file opened for appending and locked, for entries appended one by one
// under the one lock (a systems list is read and extended under it).
class locked_file {
 public:
  // Opens `path` for appending, takes its lock and repairs a torn tail.
  explicit locked_file(std::string path, const append_setup& setup = {});
  // The same for `file`, the file at `path`, which the caller has opened for
  // appending (with open_flags::append) in a way of its own; setup.access and
  // setup.create are not used.
  locked_file(std::string path, unique_fd file, const append_setup& setup = {});
  // The same as the first, for a `path` that the caller keeps for as long as
  // the locked_file lives (one append, as the program makes for each entry):
  // it is referred to, not copied.
  static locked_file borrowing(const std::string& path, const append_setup& setup = {});
  locked_file(locked_file&& other) noexcept;
  locked_file& operator=(locked_file&&) = delete;

  // appended when the file is open and locked; otherwise why it is not.
  append_result state() const { return state_; }
  // The system's reason when it could not be opened, or what it is when it
  // is no regular file.
  const std::string& reason() const { return reason_; }
  // The system's error number of a failed open or write, or 0.
  int error_number() const { return error_number_; }
  const std::string& path() const { return *path_; }
  int fd() const { return file_.get(); }
  // The file's length, where the next entry begins.
  std::uint64_t length() const { return length_; }
  std::uint64_t device() const { return device_; }
  std::uint64_t inode() const { return inode_; }

  // Appends `entry` whole by the protocol above.
  append_result append(std::string_view entry, const before_append& before = {});

 private:
  struct borrowed {};
  locked_file(borrowed, const std::string& path, const append_setup& setup);
  void open(const append_setup& setup);
  void take_lock(const append_setup& setup);

  std::string owned_path_;  // the path when it is not borrowed
  const std::string* path_;
  unique_fd file_;
  append_result state_ = append_result::open_failed;
  std::string reason_;
  int error_number_ = 0;
  std::uint64_t length_ = 0;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
  bool made_new_ = false;  // this open made the file
  bool flushed_at_run_end_ = true;
};

// Opens, locks, appends `entry` and closes: one whole entry. A failed open or
// write leaves the system's error number in `*error_number` when given.
append_result append_whole(const std::string& path, std::string_view entry,
                           const append_setup& setup = {}, const before_append& before = {},
                           int* error_number = nullptr);

// For a program that holds the lock on `fd` (the file at `path`) to take the
// file's contents away: cuts back a tail that a killed run left unfinished
// (step 2 of the protocol), telling `on_repair`. Gives the file's length
// afterwards; the file's position is left where it was.
std::uint64_t repair_torn_tail(int fd, const std::string& path, repair_told on_repair = {});

// At the end of a run: removes the note beside each file the run appended
// to, once, when it stands for no entry (the run's own long entries are
// done; a torn one found was settled), under the file's lock taken without
// a long wait. A note of a file that another program holds locked at that
// moment is left for it; one left active by a killed run is left for the
// next appender to settle.
void remove_settled_notes();

// Where the note of a long entry lies beside `path`.
std::string append_note_path(const std::string& path);

// Whether the note beside `path` stands for an entry still being written, or
// left unfinished by a run that was killed and not yet looked at.
bool holds_unfinished_note(const std::string& path);

// A 64-bit check of an entry's bytes (XXH3, 64 bits, seed 0): enough to tell
// whether bytes found in a file are that entry, never a guard against intent.
std::uint64_t entry_check(std::string_view bytes);

// The entry check of builds before this one (FNV-1a, 64 bits), which notes
// they left still hold: read only to settle such a note after an upgrade,
// never written.
std::uint64_t older_entry_check(std::string_view bytes);

}  // namespace tolvar
