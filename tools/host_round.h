#pragma once
// The host stand-in of a sandbox network: it collects every node's P1.NET,
// carries each packet to its destination node's inbound file, and starts
// receive mode there, round after round until no P1.NET holds a packet.
//
// Files it keeps beside the node folders:
//   <sandbox>/host/            packets taken from a P1.NET, until they are carried
//   <sandbox>/dead-letter.pkt  packets for nodes that do not exist (inbound layout)
//   <sandbox>/bad/             inbound files whose receive run failed, and the
//                              damaged rest of a P1.NET
//   <sandbox>/rounds.rec       what each round carried and what became of it
//                              (tools/round_record.h), for tolvar-net picture
//
// What a node's receive runs could not deliver stays in the node's data
// directory (UNDELIV0.PKT), for replay_undelivered.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace tolvar::tools {

inline constexpr const char* INBOUND_FILE_NAME = "INBOUND.PKT";
inline constexpr const char* REPLAY_FILE_NAME = "REPLAY.PKT";
inline constexpr int DEFAULT_ROUND_LIMIT = 10;

struct host_report {
  int rounds = 0;
  std::size_t packets_moved = 0;
  std::size_t dead_letters = 0;
  std::size_t failed_runs = 0;  // receive runs that ended with a status other than 0
  std::size_t damaged_files = 0;
  bool settled = false;  // no P1.NET held a packet when the host stopped
  bool clean() const {
    return settled && dead_letters == 0 && failed_runs == 0 && damaged_files == 0;
  }
};

// Runs rounds until nothing moves, or `round_limit` rounds have run. What
// moved where, and what each receive run printed, goes to `story`.
host_report run_host(const std::string& sandbox, const std::string& tolvar, int round_limit,
                     std::ostream& story);

std::string describe(const host_report& report);

// Feeds each node's undelivered packets (UNDELIV0.PKT in the folder
// TOLVAR/NET0/ of its data directory) back through receive mode, as a sysop would once the cause is
// mended: the file is moved aside into the node's folder as REPLAY.PKT,
// received there, and removed after status 0 (kept in <sandbox>/bad/
// otherwise). What cannot be delivered yet is kept anew. Only the nodes in
// `numbers` take part, or every node when it is empty.
struct replay_report {
  std::size_t nodes = 0;    // nodes that had undelivered packets
  std::size_t packets = 0;  // packets fed back
  std::size_t kept_again = 0;
  std::size_t failed_runs = 0;
  bool clean() const { return failed_runs == 0; }
};

replay_report replay_undelivered(const std::string& sandbox, const std::string& tolvar,
                                 const std::vector<std::uint16_t>& numbers, std::ostream& story);

std::string describe(const replay_report& report);

// The outbound half of a host for a node that runs on a machine of its own,
// with a folder that both machines share standing in for the host's
// transport: the packets of the node's P1.NET (its first network) are taken
// under the lock that the program appends with, as `run` takes them, and
// each destination node gets them, addressed to it (a broadcast split per
// node), in a file of its own in <shared>/node<N>/. Each file is written
// under a name beginning with '.' and renamed when whole, so that the
// receiving side never takes one half written. A damaged rest of P1.NET is
// kept in <shared>/damaged-from-node<N>.pkt.
struct post_report {
  std::size_t packets = 0;  // packets carried, a broadcast counted once per node
  std::size_t files = 0;    // files put in the shared folder
  std::size_t damaged = 0;  // damaged rests kept
  bool clean() const { return damaged == 0; }
};

post_report post_outbound(const std::string& node_folder, const std::string& shared,
                          std::ostream& story);

std::string describe(const post_report& report);

}  // namespace tolvar::tools
