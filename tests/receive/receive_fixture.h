#pragma once
// A node directory that receives inbound files: packets are laid out in the
// test, written as <root>/in.pkt and handed to the built program in receive
// mode on network 0.

#include <string>
#include <string_view>

#include "packets/packet_format.h"
#include "support/node_dir.h"
#include "support/run_program.h"

namespace tolvar::testing::inbound {

inline const std::string BANNER = "Tolvar v1.00\r\n";
inline constexpr std::uint16_t REQUESTER = 20;

// A registry entry for Chess/Board with the given REQ flags, delivering to
// <games>/chess.in.
inline std::string chess_entry(const node_dir& node, std::string_view flags = "11") {
  return "Chess\r\nBoard\r\n" + std::string(flags) + "\r\n" + node.games_dir() + "chess.in\r\n";
}

inline game_header game_named(std::string_view id, std::string_view type, std::uint16_t request,
                              std::uint16_t key = 0) {
  game_header game;
  set_field_string(game.game_id, id);
  set_field_string(game.game_type, type);
  game.encode_key = key;
  game.request = request;
  return game;
}

inline net_header inbound_header(std::size_t text_length) {
  net_header header;
  header.to_node = node_dir::NODE;
  header.to_user = 3;
  header.from_node = REQUESTER;
  header.message_type = 27;
  header.minor_type = 9;
  header.sent_time = 1700000000;
  header.body_length = static_cast<std::uint32_t>(GAME_HEADER_SIZE + text_length);
  header.reserved = 5;
  return header;
}

// One inbound packet from REQUESTER for `id`/`type`.
inline std::string inbound_packet(std::uint16_t request, std::string_view text = "",
                                  std::string_view id = "Chess", std::string_view type = "Board",
                                  std::uint16_t key = 0) {
  return lay_out_packet(inbound_header(text.size()), {}, game_named(id, type, request, key), text);
}

// What the log holds after the last run's separator and start line.
inline std::string log_after_start(const node_dir& node) {
  std::string log = node.log();
  std::size_t start = log.rfind("#Tolvarix: ");
  if (start == std::string::npos) return log;
  return log.substr(log.find("\r\n", start) + 2);
}

inline run_result receive(const node_dir& node, std::string_view inbound,
                          std::string_view net_argument = ".0") {
  write_file(node.path("in.pkt"), inbound);
  return run_tolvar(node.root(), {"in.pkt", std::string(net_argument)});
}

}  // namespace tolvar::testing::inbound
