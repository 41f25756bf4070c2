#pragma once
// The journal of what a node has received on one network: a text file,
// RECEIVED.JNL in the network's own folder (frame/node_folder.h), to which a
// receive run appends one line per event through the one append protocol
// (frame/append.h). Every line is ASCII, its fields apart by one space, and
// ends in a line feed; its first word is its kind:
//
//   finished <content> <length> <packets end> <time>
//       an inbound file whose content has the SHA-256 <content> (64 hex
//       digits) and <length> bytes was worked through to its end; its whole
//       packets end at <packets end> (the length, or where a damaged rest
//       began that was kept apart). Noted only after everything the run
//       wrote is on disk.
//   kept <packet> <packet length> <origin> <origin offset> <device> <inode> <kept offset> <time>
//       a game-data packet with the SHA-256 <packet> over its bytes as they
//       arrived was kept in the undelivered file of this network, whose
//       identity was <device> and <inode>, at <kept offset>; it first
//       arrived at <origin offset> of the content <origin>. A packet kept
//       again keeps its origin: its latest kept line says where it lies.
//   delivered <packet> <packet length> <origin> <origin offset> <time>
//       the kept packet of that origin was delivered after all.
//
// <time> is UTC, YYYY-MM-DDTHH:MM:SSZ. A kept packet with no delivered line
// after it is outstanding. A packet that arrives with the bytes of a kept
// packet from another content is that packet: delivered when it waits,
// passed over when it was delivered already, so that a packet handed again
// in another file (a replay, a host that sends it twice) is delivered once. Lines of another kind,
// or that do not read, are passed over, so that a later version can add kinds.
//
// The journal stays bounded: once it holds more than twice JOURNAL_KEPT_LINES
// lines, a run rewrites it whole under its lock, keeping the newest
// JOURNAL_KEPT_LINES lines and every outstanding kept packet. A file handed
// again after that many later events is worked through again.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace tolvar {

inline constexpr const char* RECEIVED_JOURNAL_NAME = "RECEIVED.JNL";
inline constexpr std::size_t JOURNAL_KEPT_LINES = 10000;
// No line this program writes is longer; a longer one was not written by it.
inline constexpr std::size_t JOURNAL_LONGEST_LINE = 512;

inline constexpr std::string_view JOURNAL_FINISHED = "finished";
inline constexpr std::string_view JOURNAL_KEPT = "kept";
inline constexpr std::string_view JOURNAL_DELIVERED = "delivered";

// "<network folder>RECEIVED.JNL".
std::string journal_path(const std::string& network_folder);

struct finished_content {
  std::string digest;
  std::uint64_t length = 0;
  std::uint64_t packets_end = 0;
  std::string time;
};

// Where a kept packet first arrived.
struct packet_origin {
  std::string content;
  std::uint64_t offset = 0;
  bool operator<(const packet_origin& other) const {
    return std::tie(content, offset) < std::tie(other.content, other.offset);
  }
  bool operator==(const packet_origin& other) const {
    return content == other.content && offset == other.offset;
  }
};

struct kept_packet {
  std::string digest;
  std::uint64_t length = 0;
  packet_origin origin;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t kept_offset = 0;
  std::string time;
};

// One line of the journal as read.
struct received_line {
  std::string kind;  // empty for a line that does not read
  finished_content finished;
  kept_packet kept;  // a kept or a delivered line (no place then)
  std::string text;  // the line as it stands, without its line feed
};

// The lines laid out, each with its line feed.
std::string finished_line(const finished_content& finished);
std::string kept_line(const kept_packet& kept);
std::string delivered_line(const kept_packet& kept, const std::string& time);

// The time of `seconds` since 1970 in the journal's form.
std::string journal_time(std::uint32_t seconds);

// Reads one line (without its line feed).
received_line read_received_line(std::string_view text);

// Reads the journal at `path` line by line, holding one line at a time;
// `each` is given every line. A missing journal has no lines; false when it
// exists and cannot be read.
bool read_received_lines(const std::string& path,
                         const std::function<void(const received_line&)>& each);

// What a run needs of the journal: the contents worked through, and the kept
// packets still outstanding.
class journal_state {
 public:
  // Reads the journal at `path`; a missing journal is an empty one. False
  // when it exists and cannot be read.
  bool load(const std::string& path);

  const finished_content* finished(const std::string& digest) const;
  // The lengths of the contents worked through, shorter than `below`.
  std::vector<std::uint64_t> finished_lengths_below(std::uint64_t below) const;
  std::size_t lines() const { return lines_; }

  // How many kept packets are outstanding.
  std::size_t outstanding() const { return outstanding_.size(); }
  // Whether any kept packet is outstanding.
  bool any_kept() const { return !outstanding_.empty(); }
  // Whether an outstanding kept packet has this length (so a packet of
  // another length need not be digested at all).
  bool kept_length(std::uint64_t length) const;
  // A kept packet with these bytes, not yet claimed in this run, for the
  // packet at `offset` of a content that is one of `own`: a kept packet that
  // came from one of them is this packet only when it came from this very
  // offset (two packets of one file are never one), one from any other
  // content is. An outstanding one is preferred to one delivered already.
  // The packet claimed is not given again.
  struct claimed {
    kept_packet kept;
    bool delivered = false;  // delivered after it was kept: nothing is left to do
  };
  std::optional<claimed> claim(std::uint64_t length, const std::string& digest,
                               const std::set<std::string>& own, std::uint64_t offset);

 private:
  std::map<std::string, finished_content> finished_;
  std::map<packet_origin, kept_packet> outstanding_;
  using by_bytes = std::map<std::pair<std::uint64_t, std::string>, std::vector<packet_origin>>;
  by_bytes outstanding_by_bytes_;
  std::map<packet_origin, kept_packet> delivered_;
  by_bytes delivered_by_bytes_;
  std::size_t lines_ = 0;
};

// Appends `line` to the journal at `path` whole, and remembers it among the
// run's written files. False when it could not be appended.
bool append_received_line(const std::string& path, std::string_view line);

// Rewrites the journal at `path` whole under its lock when it has grown past
// its bound: the newest JOURNAL_KEPT_LINES lines and every outstanding kept
// packet stay. False when it should have been and could not be.
bool compact_journal(const std::string& path);

// Removes the finished lines of the content `digest` from the journal at
// `path`, under its lock, so that the content is worked through again when
// it is handed over next. Gives how many lines went, or nothing when the
// journal could not be rewritten.
std::optional<std::size_t> forget_content(const std::string& path, const std::string& digest);

}  // namespace tolvar
