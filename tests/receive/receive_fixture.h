#pragma once
// A node directory that receives inbound files: packets are laid out in the
// test, written as <root>/in.pkt and handed to the built program in receive
// mode on network 0.

#include <string>
#include <string_view>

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
inline std::string chess_entry(const node_dir& node, std::string_view flags = "11") {
  return lay_out_registry_record("Chess", "Board", flags, node.games_dir() + "chess.in");
}

// A packet from REQUESTER to this node. Its to_user, minor_type and reserved
// fields hold values that a reply must copy from the request it answers.
inline test_packet from_requester() {
  return test_packet().from_node(REQUESTER).to_user(3).minor_type(9).reserved(5);
}

inline run_result receive(const node_dir& node, std::string_view inbound,
                          std::string_view net_argument = ".0") {
  write_file(node.path("in.pkt"), inbound);
  return run_tolvar(node.root(), {"in.pkt", std::string(net_argument)});
}

}  // namespace tolvar::testing::inbound
