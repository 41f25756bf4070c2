#pragma once
// A node directory that receives inbound files: packets are laid out in the
// test, written as <root>/in.pkt and handed to the built program in receive
// mode on network 0.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "games/game_registry.h"
#include "support/node_dir.h"
#include "support/output.h"
#include "support/run_program.h"
#include "support/test_codec.h"
#include "support/test_packet.h"

namespace tolvar::testing::inbound {

inline constexpr std::uint16_t REQUESTER = 20;

// A registry entry for Chess/Board with the given REQ flags, delivering to
// <games>/chess.in.
inline std::string chess_entry(const node_layout& node, std::string_view flags = "11") {
  return lay_out_registry_record("Chess", "Board", flags, node.games_dir() + "chess.in");
}

// A packet from REQUESTER to this node. Its to_user, minor_type and reserved
// fields hold values that a reply must copy from the request it answers.
inline test_packet from_requester() {
  return test_packet().from_node(REQUESTER).to_user(3).minor_type(9).reserved(5);
}

// Writes `inbound` as <root>/in.pkt and runs `program` (the built program,
// unless a test names another) on it for `net_argument`, with `extra_env`
// added to its environment.
inline run_result receive(const node_dir& node, std::string_view inbound,
                          std::string_view net_argument = ".0",
                          const std::string& program = built_tolvar(),
                          const std::vector<std::string>& extra_env = {}) {
  write_file(node.path("in.pkt"), inbound);
  return run_in(node.root(), program, {"in.pkt", std::string(net_argument)}, extra_env);
}

}  // namespace tolvar::testing::inbound
