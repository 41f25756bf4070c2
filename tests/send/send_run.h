#pragma once
// Runs send mode end to end in a node directory and builds the packet bytes a
// run is expected to append, so tests compare P1.NET byte for byte.

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "packets/packet_format.h"
#include "support/node_dir.h"
#include "support/run_program.h"

namespace tolvar::testing {

inline const std::string BANNER = "Tolvar v1.00\r\n";

// Test codecs: shell scripts that check they were given exactly the one
// argument "P1.XXX" and otherwise leave the work file as it is.
std::string codec_script(const std::string& body);
extern const std::string UPPER_CASE_CODEC;

// The fields of a packet that send mode builds; the rest is fixed: to_user 0,
// message_type 27, reserved 0, from_node of the selected network.
struct packet_fields {
  std::uint16_t to_node = 0;
  std::uint16_t minor_type = 1;
  std::vector<std::uint16_t> node_list;
  std::uint16_t encode_key = 0;
  std::uint16_t request = REQ_NONE;
  std::string text;
  std::string game_id = "Chess";
  std::string game_type = "Board";
  std::uint16_t from_node = node_dir::NODE;
};

std::string packet_bytes(const packet_fields& fields, std::uint32_t sent_time);

// The log's entries after the run's separator and start line.
std::string log_after_start(const node_dir& node);

class send_run {
 public:
  explicit send_run(node_dir& node) : node_(node) {}

  // Writes each file (relative to the node root; names ending in ".EXE" get
  // the run bit), then runs "tolvar /S <args>" and notes the time around it.
  run_result send(const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& files = {},
                  const std::vector<std::string>& extra_env = {});

  // The bytes P1.NET in `net_dir` should hold after the run: the expected
  // packet with the sent_time the run wrote, after checking that it lies
  // within the run.
  std::string expected_packets(const packet_fields& fields, const std::string& packet_file) const;

 private:
  node_dir& node_;
  std::uint32_t started_ = 0;
  std::uint32_t ended_ = 0;
};

}  // namespace tolvar::testing
