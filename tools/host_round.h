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

#include <cstddef>
#include <ostream>
#include <string>

namespace tolvar::tools {

inline constexpr const char* INBOUND_FILE_NAME = "INBOUND.PKT";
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

}  // namespace tolvar::tools
