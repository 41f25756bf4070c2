#pragma once
// Join requests: a node that wants to take part in a game asks the game's
// host node with a packet carrying REQ_ASK. The game's REQ flags in the
// registry decide the answer:
//
//   "11"          granted: REQ_ALREADY_IN for a listed node, otherwise the
//                 node is added to the systems list and gets REQ_ACCEPTED
//   "01"          refused, not open to requests: REQ_FAILED
//   "00", "10"    refused, not hosted here: REQ_FAILED
//   anything else ignored: no reply, nothing logged
//
// The request concerns the node that sent it: that node is tested, added and
// named in the notice, and it is the one the reply goes to. A node that
// cannot be added is answered REQ_FAILED.

#include <cstdint>
#include <optional>
#include <string>

#include "packets/packet_format.h"
#include "receive/receive_progress.h"

namespace tolvar {

enum class join_fate {
  kept_already,  // a cut-off run kept the request, or its notice: nothing is left
  answered,      // answered or ignored as the REQ flags say, its notice delivered
  keep_request,  // Games.xtr or the systems list could not be read ("LFR"), or
                 // the list stayed locked past the limit ("LCK"): nothing was
                 // done, and the caller keeps the request as undelivered
  keep_notice,   // granted, listed and answered, but its notice could not be
                 // delivered: the caller keeps `notice_packet` as undelivered
};

struct join_result {
  join_fate fate = join_fate::answered;
  // For keep_notice: the notice as a game-data packet in the inbound layout,
  // from the node that asked to this node, for the game as the request named
  // it, the notice's text as plain data; received later, it delivers exactly
  // the notice's record.
  std::string notice_packet;
};

// Answers the join request at `packet_offset` of the inbound file, which
// arrived on network `net_number` with these headers. A granted request also
// leaves "Added: <node>-<net>" as a record in the game inbound file, or,
// when that record cannot be written, gives it back as a packet to keep. A
// request whose node cannot be written to the systems list is answered
// REQ_FAILED and logged as not recorded ("RNR"), with no notice: the
// requester is never told it joined a list it is not in. A request from
// node 0 or from this node is refused ("RNN"), with nothing listed and no
// notice. Each effect is noted in `progress` first, and what a cut-off run
// completed of this very packet is not done again.
join_result process_req(std::int16_t net_number, net_header header, game_header game,
                        std::uint64_t packet_offset, receive_progress& progress);

}  // namespace tolvar
