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

// How far answering a request got before its notice.
enum class join_step {
  answered,      // answered (or ignored); no notice goes
  added,         // the node was added and answered as granted: its notice goes
  keep_request,  // the systems list could not be read: nothing was done
};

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

  // A cut-off run kept the request, or its notice, as undelivered: all of it
  // is done.
  bool kept_before() const { return done_.completed == effect::kept; }

  // Decides the request by `req_flags` (nothing when the game has no
  // registry entry), appends the reply to P1.NET and logs the outcome, in
  // that order; a granted node is added to the list before the reply goes
  // out.
  join_step answer(const std::optional<std::string>& req_flags, std::uint16_t this_node) {
    if (!req_flags) return join_step::answered;
    switch (meaning_of(*req_flags)) {
      case req_flags_meaning::closed_here:
        reply(REQ_FAILED, join_outcome::refused, effect::none);
        log_plain<plain_message::join_not_open>();
        return join_step::answered;
      case req_flags_meaning::not_here:
        reply(REQ_FAILED, join_outcome::refused, effect::none);
        log_plain<plain_message::join_not_hosted>();
        return join_step::answered;
      case req_flags_meaning::none:
        return join_step::answered;
      case req_flags_meaning::open_here:
        break;
    }
    // Node 0 is no node, and this node is in its own game already: listed,
    // either would get every later broadcast of the game.
    if (requesting_node_ == 0 || requesting_node_ == this_node) {
      reply(REQ_FAILED, join_outcome::refused, effect::none);
      log_message<message_code::RNN>(
          requesting_node_, requesting_node_ == 0 ? "node 0 is no node" : "it is this node itself");
      return join_step::answered;
    }
    switch (list_the_node()) {
      case listing::listed_already:
        reply(REQ_ALREADY_IN, join_outcome::listed_already, effect::none);
        log_plain<plain_message::join_already_listed>();
        return join_step::answered;
      case listing::not_added:
        reply(REQ_FAILED, join_outcome::not_added, effect::none);
        log_message<message_code::RNR>(requesting_node_);
        return join_step::answered;
      case listing::unreadable:
      case listing::locked_out:
        return join_step::keep_request;
      case listing::added:
        reply(REQ_ACCEPTED, join_outcome::added, effect::systems_list);
        log_plain<plain_message::join_granted>();
        return join_step::added;
    }
    return join_step::answered;
  }

  // Delivers the notice of the added node, unless a cut-off run did. A
  // notice that cannot be delivered is given back as the game data it is,
  // so that receiving it later delivers exactly this record: the join is
  // recorded and answered, and its game must still learn of it.
  join_result tell_the_game(const std::string& notice, const game_lookup& path) {
    join_result result;
    if (done_.completed >= effect::notice) return result;
    if (!path.unreadable &&
        deliver_to_game(notice, path.value,
                        progress_.note(packet_offset_, effect::notice, effect::reply,
                                       join_outcome::added)) == delivery::delivered) {
      return result;
    }
    result.fate = join_fate::keep_notice;
    result.notice_packet = notice_as_game_data(notice);
    return result;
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

  // The notice as a game-data packet in the inbound layout: from the node
  // that asked to this node, for the game as it arrived, the notice's text
  // as plain data.
  std::string notice_as_game_data(const std::string& notice) const {
    net_header header = header_;
    header.to_node = header_.from_node;
    header.from_node = requesting_node_;
    header.list_count = 0;
    header.reserved = 0;
    header.body_length = static_cast<std::uint32_t>(GAME_HEADER_SIZE + notice.size());
    game_header game = game_;
    game.request = REQ_NONE;
    game.encode_key = 0;
    return lay_out_packet(header, {}, game, notice);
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

join_result process_req(std::int16_t net_number, net_header header, game_header game,
                        std::uint64_t packet_offset, receive_progress& progress) {
  // The reply goes from this node back to the one that asked: the sender is
  // read before the header is stamped with this node's own number.
  const std::uint16_t requesting_node = header.from_node;
  const selected_network network = select_network(net_number);
  stamp_sender(header, network.this_node, network.selected_at);
  const game_header as_arrived = game;

  join_answer answer(as_arrived, header, network.directory, requesting_node, packet_offset,
                     progress);
  if (answer.kept_before()) return {join_fate::kept_already, {}};
  game_lookup req_flags = find_game(game.game_id, game.game_type, registry_field::req_flags);
  if (req_flags.unreadable) return {join_fate::keep_request, {}};
  switch (answer.answer(req_flags.value, network.this_node)) {
    case join_step::answered:
      return {};
    case join_step::keep_request:
      return {join_fate::keep_request, {}};
    case join_step::added:
      break;
  }

  return answer.tell_the_game(
      join_notice_text(requesting_node, net_number),
      find_game(game.game_id, game.game_type, registry_field::inbound_file));
}

}  // namespace tolvar
