#include "receive/join_requests.h"

#include "frame/messages.h"
#include "frame/network_selection.h"
#include "frame/numbers.h"
#include "games/game_registry.h"
#include "games/join_notice.h"
#include "games/systems_list.h"
#include "packets/packet_writer.h"
#include "receive/game_delivery.h"

namespace tolvar {
namespace {

// One join request being answered.
class join_answer {
 public:
  join_answer(const game_header& game, const net_header& header, const std::string& network_dir,
              std::uint16_t requesting_node, std::uint64_t packet_offset,
              receive_progress& progress)
      : game_(game),
        header_(header),
        network_dir_(network_dir),
        requesting_node_(requesting_node),
        packet_offset_(packet_offset),
        progress_(progress),
        done_(progress.resumed(packet_offset)) {
    // from_node already names this node: the header was stamped as its.
    header_.to_node = requesting_node;
  }

  // Decides the request by `req_flags` (nothing when the game has no
  // registry entry), appends the reply to P1.NET and logs the outcome, in
  // that order; a granted node is added to the list before the reply goes
  // out.
  join_decision answer(const std::optional<std::string>& req_flags) {
    if (!req_flags) return join_decision::answered;
    switch (meaning_of(*req_flags)) {
      case req_flags_meaning::closed_here:
        reply(REQ_FAILED, join_outcome::refused, effect::none);
        log_plain<plain_message::join_not_open>();
        return join_decision::answered;
      case req_flags_meaning::not_here:
        reply(REQ_FAILED, join_outcome::refused, effect::none);
        log_plain<plain_message::join_not_hosted>();
        return join_decision::answered;
      case req_flags_meaning::none:
        return join_decision::answered;
      case req_flags_meaning::open_here:
        break;
    }
    switch (list_the_node()) {
      case listing::listed_already:
        reply(REQ_ALREADY_IN, join_outcome::listed_already, effect::none);
        log_plain<plain_message::join_already_listed>();
        return join_decision::answered;
      case listing::not_added:
        reply(REQ_FAILED, join_outcome::not_added, effect::none);
        log_message<message_code::RNR>(signed16_decimal(requesting_node_));
        return join_decision::answered;
      case listing::undecided:
        // Nothing is answered: the request is kept, and a later run that
        // receives it again decides it.
        return join_decision::undecided;
      case listing::added:
        reply(REQ_ACCEPTED, join_outcome::added, effect::systems_list);
        log_plain<plain_message::join_granted>();
        return join_decision::added;
    }
    return join_decision::answered;
  }

  // Delivers the notice of the added node, unless a cut-off run did.
  void tell_the_game(const std::string& notice, const std::optional<std::string>& path) {
    if (done_.completed >= effect::notice) return;
    deliver_to_game(
        notice, path,
        progress_.note(packet_offset_, effect::notice, effect::reply, join_outcome::added));
  }

 private:
  listing list_the_node() {
    // The list was extended, or found to hold the node, by a cut-off run.
    if (done_.completed >= effect::systems_list) {
      if (done_.outcome == join_outcome::listed_already) return listing::listed_already;
      if (done_.outcome == join_outcome::not_added) return listing::not_added;
      return listing::added;
    }
    // The list is named by the type as it arrived, in its own case.
    return add_unless_listed(
        requesting_node_, field_string(game_.game_type), network_dir_,
        progress_.note(packet_offset_, effect::systems_list, effect::none, join_outcome::added));
  }

  void reply(std::uint16_t code, join_outcome outcome, effect done_before) {
    if (done_.completed >= effect::reply) return;
    game_header answer = game_;
    answer.request = code;
    append_short_packet(answer, header_, network_dir_,
                        progress_.note(packet_offset_, effect::reply, done_before, outcome));
  }

  const game_header game_;
  net_header header_;
  const std::string& network_dir_;
  const std::uint16_t requesting_node_;
  const std::uint64_t packet_offset_;
  receive_progress& progress_;
  const resumed_packet done_;
};

}  // namespace

join_decision process_req(std::int16_t net_number, net_header header, game_header game,
                          std::uint64_t packet_offset, receive_progress& progress) {
  // The reply goes from this node back to the one that asked: the sender is
  // read before the header is stamped with this node's own number.
  const std::uint16_t requesting_node = header.from_node;
  const selected_network network = select_network(net_number);
  stamp_sender(header, network.this_node, network.selected_at);
  const game_header as_arrived = game;

  std::optional<std::string> req_flags =
      find_game(game.game_id, game.game_type, registry_field::req_flags);
  join_answer answer(as_arrived, header, network.directory, requesting_node, packet_offset,
                     progress);
  join_decision decision = answer.answer(req_flags);
  if (decision != join_decision::added) return decision;

  answer.tell_the_game(join_notice_text(requesting_node, net_number),
                       find_game(game.game_id, game.game_type, registry_field::inbound_file));
  return decision;
}

}  // namespace tolvar
