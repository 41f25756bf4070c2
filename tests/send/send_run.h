#pragma once
// Runs send mode end to end in a node directory and builds the packet bytes a
// run is expected to append, so tests compare P1.NET byte for byte.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/node_dir.h"
#include "support/output.h"
#include "support/run_program.h"
#include "support/test_codec.h"
#include "support/test_packet.h"

namespace tolvar::testing {

// A packet as a send run in a node_dir sends it, before its options set
// anything: from this node, network 0's node. The run's sent_time is filled
// in by send_run::expected_packets.
inline test_packet from_this_node() { return test_packet().from_node(node_dir::NODE); }

class send_run {
 public:
  explicit send_run(node_dir& node) : node_(node) {}

  // Writes each file (relative to the node root; names ending in ".EXE" get
  // the run bit), then runs "tolvar /S <args>" and notes the time around it.
  run_result send(const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& files = {},
                  const std::vector<std::string>& extra_env = {});

  // The bytes the packet file should hold after the run: the expected
  // packet with the sent_time the run wrote, after checking that it lies
  // within the run.
  std::string expected_packets(test_packet expected, const std::string& packet_file) const;

 private:
  node_dir& node_;
  std::uint32_t started_ = 0;
  std::uint32_t ended_ = 0;
};

}  // namespace tolvar::testing
