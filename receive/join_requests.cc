#include "receive/join_requests.h"

#include "frame/event_log.h"
#include "frame/network_selection.h"
#include "frame/numbers.h"
#include "games/game_registry.h"
#include "games/systems_list.h"
#include "packets/packet_writer.h"
#include "receive/game_delivery.h"

namespace tolvar {
namespace {

void reply(std::uint16_t code, game_header game, const net_header& header,
           const std::string& network_dir, const char* log_line) {
  game.request = code;
  append_short_packet(game, header, network_dir);
  log_event("", log_line, LOG_ECHO);
}

// Decides the request by `req_flags` (nothing when the game has no registry
// entry), appends the reply to P1.NET in `network_dir` and logs the outcome,
// in that order; a granted node is added to the list before the reply goes
// out. `header` is the request's network header stamped as this node's; the
// reply goes to `requesting_node`. True when the node was added to the
// systems list.
bool handle_req(const std::optional<std::string>& req_flags, game_header game, net_header header,
                const std::string& network_dir, std::uint16_t requesting_node) {
  // from_node already names this node: the selection of the network set it.
  header.to_node = requesting_node;
  if (!req_flags) return false;
  switch (meaning_of(*req_flags)) {
    case req_flags_meaning::closed_here:
      reply(REQ_FAILED, game, header, network_dir, "REQ denied(Not REQable)...\r\n");
      return false;
    case req_flags_meaning::not_here:
      reply(REQ_FAILED, game, header, network_dir, "REQ denied(Not Hosted)...\r\n");
      return false;
    case req_flags_meaning::none:
      return false;
    case req_flags_meaning::open_here:
      break;
  }

  // The list is named by the type as it arrived, in its own case.
  std::string game_type = field_string(game.game_type);
  if (add_unless_listed(requesting_node, game_type, network_dir) == listing::listed_already) {
    reply(REQ_ALREADY_IN, game, header, network_dir, "REQ Failed alreadyin...\r\n");
    return false;
  }
  reply(REQ_ACCEPTED, game, header, network_dir, "REQ accepted...\r\n");
  return true;
}

}  // namespace

void process_req(std::int16_t net_number, net_header header, game_header game) {
  // The reply goes from this node back to the one that asked: the sender is
  // read before the header is stamped with this node's own number.
  const std::uint16_t requesting_node = header.from_node;
  const selected_network network = select_network(net_number);
  stamp_sender(header, network);
  const std::string& network_dir = network.directory;
  const game_header as_arrived = game;

  std::optional<std::string> req_flags =
      find_game(game.game_id, game.game_type, registry_field::req_flags);
  if (!handle_req(req_flags, as_arrived, header, network_dir, requesting_node)) return;

  std::string notice =
      "Added: " + signed16_decimal(requesting_node) + "-" + std::to_string(net_number) + "\r\n";
  deliver_to_game(notice, find_game(game.game_id, game.game_type, registry_field::inbound_file));
}

}  // namespace tolvar
