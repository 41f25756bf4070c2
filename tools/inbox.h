#pragma once
// tolvar-inbox's walk through a node's inbound folder: every packet file the
// host has put there is handed to one receive run at a time, and what the
// run's exit status says is done with it:
//
//   0             everything was delivered, answered, logged or kept by the
//                 node itself: the file is removed
//   anything else (1, 2, or a run ended by a signal): the file is kept, and
//                 handing it again later is safe, since a run takes up where
//                 one before it stopped and a packet's effect happens once;
//                 it moves to the retry folder as <name>.failed-<count>
//   the last allowed failure: it moves to the failed folder instead, for a
//                 person to look at, and is handed no more
//
// Files in the retry folder are handed first, each once a walk; then the
// inbound folder's, oldest first, until it holds none. Names beginning with
// '.' are passed over, so a host that writes a file under such a name and
// renames it when it is whole never has a file handed half written. One walk
// at a time per inbound folder: the folder itself is locked, and a second
// walk started meanwhile leaves at once.

#include <ostream>
#include <string>

namespace tolvar::tools {

// What the name of a kept file carries behind its own: ".failed-<count>".
inline constexpr const char* FAILED_RUNS_MARK = ".failed-";
inline constexpr unsigned DEFAULT_ATTEMPTS = 5;
inline constexpr unsigned MAX_ATTEMPTS = 1000;

struct inbox_setup {
  std::string node;     // the node's folder, where tolvar runs (ends in '/')
  std::string inbound;  // the folder the host puts packet files in (ends in '/')
  std::string retry;    // kept files waiting to be handed again (ends in '/')
  std::string failed;   // files that failed `attempts` times (ends in '/')
  std::string tolvar;   // the program
  unsigned net = 0;
  unsigned attempts = DEFAULT_ATTEMPTS;
};

struct inbox_counts {
  unsigned removed = 0;
  unsigned kept = 0;
  unsigned failed = 0;
  bool busy = false;  // another walk held the folder
};

// The name a file had when the host put it in, and how many runs failed
// on it since.
struct kept_name {
  std::string original;
  unsigned failures = 0;
};
kept_name read_kept_name(const std::string& name);

// Walks the inbound folder as above, telling each file's fate on `report`,
// one line each. Throws tool_failure when a folder cannot be read or made or a
// file cannot be moved or removed (the walk stops there: the file stays
// where it lies).
inbox_counts walk_inbox(const inbox_setup& setup, std::ostream& report);

}  // namespace tolvar::tools
