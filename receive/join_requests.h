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
// named in the notice, and it is the one the reply goes to.

#include <cstdint>
#include <optional>
#include <string>

#include "packets/packet_format.h"

namespace tolvar {

// Answers the join request that arrived on network `net_number` with these
// headers. A granted request also leaves "Added: <node>-<net>" as a record in
// the game inbound file.
void process_req(std::int16_t net_number, net_header header, game_header game);

}  // namespace tolvar
