/*
 * Makes a repeatable stream of inbound packets together with a record of what receiving them
 * should leave, then holds a node against that record. The packets are joins, moves and ones
 * expected in the undelivered file, and each adds to the bytes and to its own expectation in the
 * same order. effects_not_once adds a clause for each effect that differs, so an empty text means
 * that they all match.
 */
#include "support/mixed_inbound.h"

#include <map>
#include <optional>

#include "games/systems_list.h"
#include "support/appended_files.h"
#include "support/files.h"
#include "support/receive_fixture.h"
#include "support/test_packet.h"

namespace tolvar::testing {

mixed_inbound make_mixed_inbound(int packets, int first_join_node) {
  mixed_inbound made;
  for (int i = 0; i < packets; ++i) {
    // The join test comes first and wins where both match: 6 and 13 are joins, 12 and 25 are kept,
    // and 90, which fits both, is a join.
    if (i % 7 == 6) {
      // Each join comes from a node of its own, which the count of answered nodes relies on;
      // first_join_node + i must therefore stay within 16 bits.
      std::uint16_t from = static_cast<std::uint16_t>(first_join_node + i);
      made.bytes += test_packet().request(REQ_ASK).from_node(from).bytes();
      made.records.push_back("Added: " + std::to_string(from) + "-0\r\n");
      ++made.joins;
    } else if (i % 13 == 12) {
      std::string kept = test_packet().game_id("Go").text("kept " + std::to_string(i)).bytes();
      made.bytes += kept;
      made.kept.push_back(kept);
    } else {
      // The padding varies the record length between 0 and 2999 dots: packet 1 gets 37 and packet
      // 100 gets 700.
      std::string text = "move " + std::to_string(i) + std::string(i * 37 % 3000, '.');
      made.bytes += test_packet().text(text).bytes();
      made.records.push_back(text);
    }
  }
  return made;
}

void register_chess(const node_layout& node) { node.write_registry(inbound::chess_entry(node)); }

std::string effects_not_once(const node_layout& node, const mixed_inbound& inbound) {
  std::string wrong;
  std::optional<std::vector<std::string>> records =
      records_of(read_file(node.games_dir() + "chess.in"));
  if (!records) {
    wrong += "the game inbound file is not whole records; ";
  } else if (*records != inbound.records) {
    // Contents and order are compared too, so the two counts in this message can be equal.
    wrong += "the game inbound file holds " + std::to_string(records->size()) + " records for " +
             std::to_string(inbound.records.size()) + "; ";
  }
  std::optional<std::vector<packet>> replies = packets_of(node.packets());
  std::map<std::uint16_t, int> answered;
  if (!replies) {
    wrong += "P1.NET is not whole packets; ";
  } else {
    for (const packet& reply : *replies) ++answered[reply.net.to_node];
    // Both counts are needed: three replies to nodes 5, 5 and 6 match three joins in number, but
    // only two nodes were answered.
    if (replies->size() != inbound.joins || answered.size() != inbound.joins) {
      wrong += std::to_string(replies->size()) + " replies to " + std::to_string(answered.size()) +
               " nodes for " + std::to_string(inbound.joins) + " join requests; ";
    }
  }
  std::vector<std::uint16_t> listed = systems_list_nodes(read_file(node.net_dir() + "GBoard.NET"));
  if (listed.size() != inbound.joins) {
    wrong += std::to_string(listed.size()) + " nodes listed for " + std::to_string(inbound.joins) +
             " join requests; ";
  }
  std::string kept;
  for (const std::string& packet : inbound.kept) kept += packet;
  // Joining the packets makes order, repeats and stray bytes count. An absent file reads as empty,
  // which matches when nothing was to be kept.
  if (read_file(node.undelivered_path()) != kept) {
    wrong += "the undelivered file does not hold each kept packet once; ";
  }
  return wrong;
}

}  // namespace tolvar::testing
