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
// cannot be added is answered REQ_FAILED. A request whose systems list
// another program holds locked past the limit is not answered at all: it is
// kept for a later run, as game data that cannot be delivered is.

#include <cstdint>
#include <optional>
#include <string>

#include "packets/packet_format.h"
#include "receive/receive_progress.h"

namespace tolvar {

// Answers the join request at `packet_offset` of the inbound file, which
// arrived on network `net_number` with these headers. A granted request also
// leaves "Added: <node>-<net>" as a record in the game inbound file. A
// request whose node cannot be written to the systems list is answered
// REQ_FAILED and logged as not recorded ("RNR"), with no notice: the
// requester is never told it joined a list it is not in. Each effect is
// noted in `progress` first, and what a cut-off run completed of this very
// packet is not done again. Gives what became of it.
enum class join_decision {
  answered,   // refused, already listed, ignored or not recorded
  added,      // the node was added, answered and the game told
  undecided,  // the systems list stayed locked: nothing done, the caller
              // keeps the request for a later run
};

join_decision process_req(std::int16_t net_number, net_header header, game_header game,
                          std::uint64_t packet_offset, receive_progress& progress);

}  // namespace tolvar
